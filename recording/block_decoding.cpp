#include "recording/block_decoding.h"

#include <cstring>

#include "codec/clean_check.h"
#include "recording/diskette_layout.h"

namespace fd {

namespace {

bool in_view(const UnreadableMap& map, std::int32_t k, int t, ErasureView view) {
    switch (view) {
    case ErasureView::sectors:
        return map.symbol_in_unreadable_sector(k, t);
    case ErasureView::chunks:
        return map.symbol_in_failed_chunk(k, t);
    case ErasureView::sectors_and_suspects:
        return map.symbol_in_unreadable_sector(k, t) || map.symbol_in_suspect_sector(k, t);
    }
    return false;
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

// Whether block k, decoded in logical, decodes to another word when
// reloaded with its symbols in suspect sectors as erasures; the block is
// left as it was decoded.
bool fill_tells_otherwise(const unsigned char* physical, unsigned char* logical, std::int32_t k,
                          const UnreadableMap& map, const int* positions, int count) {
    unsigned char* block = block_at(logical, k);
    unsigned char decoded[BLOCK_SIZE];
    std::memcpy(decoded, block, sizeof decoded);
    const Retry r = retry(physical, logical, k, map, ErasureView::sectors_and_suspects, positions, count);
    const bool otherwise = r.result >= 0 && std::memcmp(decoded, block, RS_N) != 0;
    std::memcpy(block, decoded, sizeof decoded);
    return otherwise;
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
    if (map == nullptr || (map->empty() && map->suspect_sectors() == 0)) return outcome;

    int sector_positions[RS_N], chunk_positions[RS_N], suspect_positions[RS_N];
    const int sectors = erasure_positions(k, *map, ErasureView::sectors, sector_positions);
    const int chunks = erasure_positions(k, *map, ErasureView::chunks, chunk_positions);
    const int with_suspects =
        map->suspect_sectors() == 0 ? sectors
                                    : erasure_positions(k, *map, ErasureView::sectors_and_suspects, suspect_positions);
    outcome.erasures = sectors;

    // A failed read leaves zeros, and the all-zero word is a codeword: a
    // decode is trusted only as far as the bytes that were read carry it.
    // The block's symbols in unreadable sectors count as erasures against
    // its check symbols whatever they hold, so a block that decoded on its
    // own with too little to spare goes on to the retry, its decode kept
    // as the fallback.
    Retry best;
    ErasureView best_view = ErasureView::sectors;
    if (outcome.result >= 0) {
        // A fill stands for bytes that may not have been read, as a failed
        // read's zeros do: where the decode corrected symbols and the block
        // decodes to another word with its symbols in suspect sectors as
        // erasures, the fill may be what brought it near the word it
        // decoded to (the zero word, for a nearly empty block), and its
        // symbols there count against the decode's check symbols too.
        const bool doubted = outcome.result > 0 && with_suspects != sectors && with_suspects <= RS_CHECK &&
                             fill_tells_otherwise(physical, logical, k, *map, suspect_positions, with_suspects);
        if (sectors == 0 && !doubted) return outcome;
        if (doubted) best_view = ErasureView::sectors_and_suspects;
        best.result = outcome.result;
        best.cost.erasures = doubted ? with_suspects : sectors;
        for (int t = 0; t < RS_N; t++) {
            if (!in_view(*map, k, t, best_view) && block[t] != physical[symbol_offset(k, t)]) best.cost.errors++;
        }
        if (doubted) outcome.erasures = with_suspects;
        outcome.verified = best.verified();
        if (outcome.verified) return outcome;
    }

    // One retry in one view; it replaces the block only with more check
    // symbols to spare than the best so far, which it otherwise leaves.
    const auto try_view = [&](ErasureView view, const int* positions, int count) {
        unsigned char kept[RS_N];
        std::memcpy(kept, block, sizeof kept);
        const Retry r = retry(physical, logical, k, *map, view, positions, count);
        outcome.retried = true;
        if (r.result >= 0 && (best.result < 0 || r.cost.margin() > best.cost.margin())) {
            best = r;
            best_view = view;
        } else if (best.result >= 0) {
            std::memcpy(block, kept, sizeof kept);
        }
    };
    // every unreadable sector lies in a failed chunk: sectors <= chunks; a
    // further view is tried only while none so far is verified
    if (sectors > 0 && sectors <= RS_CHECK) try_view(ErasureView::sectors, sector_positions, sectors);
    if (!best.verified() && chunks != sectors && chunks <= RS_CHECK)
        try_view(ErasureView::chunks, chunk_positions, chunks);
    if (!best.verified() && with_suspects != sectors && with_suspects <= RS_CHECK)
        try_view(ErasureView::sectors_and_suspects, suspect_positions, with_suspects);
    if (!outcome.retried) return outcome;
    outcome.result = best.result;
    outcome.verified = best.verified();
    if (best.result >= 0) {
        outcome.erasures = best_view == ErasureView::sectors ? sectors
                           : best_view == ErasureView::chunks ? chunks
                                                               : with_suspects;
        outcome.errors = best.cost.errors;
    }
    return outcome;
}

}  // namespace fd
