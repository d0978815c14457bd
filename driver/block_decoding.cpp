/*
 * Decodes one block of the logical image in place, first with no erasures. If that fails and
 * between 1 and 23 of its positions lie in failed chunks, the block is loaded afresh from the
 * physical image and decoded again with those positions as erasures.
 */
#include "driver/block_decoding.h"

#include "driver/diskette_layout.h"

namespace fd {

int failed_positions(std::int32_t k, const FailedChunks& failed, int positions[RS_N]) {
    int count = 0;
    for (int t = 0; t < RS_N; t++) {
        if (failed.failed[row_of(k, t)]) positions[count++] = t;
    }
    return count;
}

void reload_block(const unsigned char* physical, unsigned char* logical, std::int32_t k) {
    unsigned char* block = block_at(logical, k);
    for (std::int32_t t = 0; t < BLOCK_SIZE; t++) {
        const std::int32_t i = BLOCK_SIZE * k + t;
        // Byte i of the logical image lies in chunk i % 360 at offset i / 360: i = 361 gives chunk
        // 1, offset 1, physical byte 4097.
        block[t] = physical[(i % CHUNK_COUNT) * CHUNK_SIZE + i / CHUNK_COUNT];
    }
}

BlockOutcome decode_block(const unsigned char* physical, unsigned char* logical, std::int32_t k,
                          const FailedChunks* failed) {
    BlockOutcome outcome{rs_decode(block_at(logical, k), nullptr, 0), false, 0};
    if (failed == nullptr || failed->count == 0) return outcome;
    int positions[RS_N];
    outcome.erasures = failed_positions(k, *failed, positions);
    // More than 23 erasures would be refused and none would repeat the first attempt;
    // outcome.erasures keeps the count even when no retry follows.
    if (outcome.result >= 0 || outcome.erasures == 0 || outcome.erasures > RS_CHECK) return outcome;
    reload_block(physical, logical, k);
    outcome.result = rs_decode(block_at(logical, k), positions, outcome.erasures);
    outcome.retried = true;
    return outcome;
}

}  // namespace fd
