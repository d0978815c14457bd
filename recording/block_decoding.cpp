#include "recording/block_decoding.h"

#include <cstring>

#include "codec/clean_check.h"
#include "recording/diskette_layout.h"

namespace fd {

namespace {

bool in_view(const UnreadableMap& map, std::int32_t k, int t, ErasureView view) {
    return view == ErasureView::sectors ? map.symbol_in_unreadable_sector(k, t) : map.symbol_in_failed_chunk(k, t);
}

// One erasure retry of block k in one view: the block reloaded as read and
// decoded with the view's positions as erasures.
struct Retry {
    int result = -1;
    ErasureCost cost;
    bool verified() const { return result >= 0 && cost.margin() >= RETRY_SPARE_CHECKS; }
};

Retry retry(const unsigned char* physical, unsigned char* logical, std::int32_t k, const UnreadableMap& map,
            ErasureView view, const int* positions, int count) {
    reload_block(physical, logical, k);
    unsigned char* block = block_at(logical, k);
    unsigned char as_read[RS_N];
    std::memcpy(as_read, block, sizeof as_read);
    Retry r;
    r.result = rs_decode(block, positions, count);
    if (r.result >= 0) r.cost = erasure_cost(k, as_read, block, map, view);
    return r;
}

}  // namespace

int erasure_positions(std::int32_t k, const UnreadableMap& map, ErasureView view, int positions[RS_N]) {
    int count = 0;
    for (int t = 0; t < RS_N; t++) {
        if (in_view(map, k, t, view)) positions[count++] = t;
    }
    return count;
}

void reload_block(const unsigned char* physical, unsigned char* logical, std::int32_t k) {
    unsigned char* block = block_at(logical, k);
    for (std::int32_t t = 0; t < BLOCK_SIZE; t++) block[t] = physical[symbol_offset(k, t)];
}

ErasureCost erasure_cost(std::int32_t k, const unsigned char* as_read, const unsigned char* corrected,
                         const UnreadableMap& map, ErasureView view) {
    ErasureCost cost;
    for (int t = 0; t < RS_N; t++) {
        if (in_view(map, k, t, view))
            cost.erasures++;
        else if (as_read[t] != corrected[t])
            cost.errors++;
    }
    return cost;
}

void CleanBlocks::check(const unsigned char* logical, std::int32_t first, std::int32_t count, CleanCheckKernel kernel) {
    // a few hundred blocks at a time, the answers packed into bits
    constexpr std::int32_t STEP = 256;
    bool found[STEP];
    unsigned char syndromes[STEP * RS_CHECK];
    for (std::int32_t k = first; k < first + count; k += STEP) {
        const std::int32_t n = first + count - k < STEP ? first + count - k : STEP;
        check_codewords(block_at(logical, k), BLOCK_SIZE, static_cast<std::size_t>(n), found, syndromes, kernel);
        for (std::int32_t i = 0; i < n; i++) {
            const std::uint32_t bit = 1u << ((k + i) % 32);
            bits_[(k + i) / 32] = found[i] ? bits_[(k + i) / 32] | bit : bits_[(k + i) / 32] & ~bit;
            checked_[(k + i) / 32] |= bit;
            if (!found[i]) std::memcpy(syndromes_[k + i], syndromes + i * RS_CHECK, RS_CHECK);
        }
    }
}

int CleanBlocks::decode(unsigned char* block, std::int32_t k) const {
    if (!bit(checked_, k)) return rs_decode(block, nullptr, 0);
    return clean(k) ? 0 : rs_decode_with_syndromes(block, syndromes_[k], nullptr, 0);
}

BlockOutcome decode_block(const unsigned char* physical, unsigned char* logical, std::int32_t k,
                          const UnreadableMap* map, const CleanBlocks* clean) {
    unsigned char* block = block_at(logical, k);
    const int result = clean != nullptr ? clean->decode(block, k) : rs_decode(block, nullptr, 0);
    // without erasures every correction is an error
    BlockOutcome outcome{result, false, 0, result >= 0 ? result : 0, result >= 0};
    if (map == nullptr || map->empty()) return outcome;

    int sector_positions[RS_N], chunk_positions[RS_N];
    const int sectors = erasure_positions(k, *map, ErasureView::sectors, sector_positions);
    const int chunks = erasure_positions(k, *map, ErasureView::chunks, chunk_positions);
    outcome.erasures = sectors;
    if (outcome.result >= 0) return outcome;

    // every unreadable sector lies in a failed chunk: sectors <= chunks
    Retry best;
    ErasureView best_view = ErasureView::sectors;
    if (sectors > 0 && sectors <= RS_CHECK) {
        best = retry(physical, logical, k, *map, ErasureView::sectors, sector_positions, sectors);
        outcome.retried = true;
    }
    if (!best.verified() && chunks != sectors && chunks <= RS_CHECK) {
        unsigned char kept[RS_N];
        std::memcpy(kept, block, sizeof kept);
        const Retry by_chunks = retry(physical, logical, k, *map, ErasureView::chunks, chunk_positions, chunks);
        outcome.retried = true;
        const bool better = by_chunks.result >= 0 && (best.result < 0 || by_chunks.cost.margin() > best.cost.margin());
        if (better) {
            best = by_chunks;
            best_view = ErasureView::chunks;
        } else if (best.result >= 0) {
            std::memcpy(block, kept, sizeof kept);
        }
    }
    if (!outcome.retried) return outcome;
    outcome.result = best.result;
    outcome.verified = best.verified();
    if (best.result >= 0) {
        outcome.erasures = best_view == ErasureView::sectors ? sectors : chunks;
        outcome.errors = best.cost.errors;
    }
    return outcome;
}

}  // namespace fd
