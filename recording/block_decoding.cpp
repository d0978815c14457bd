#include "recording/block_decoding.h"

#include <cstring>

#include "recording/diskette_layout.h"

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
        block[t] = physical[(i % CHUNK_COUNT) * CHUNK_SIZE + i / CHUNK_COUNT];
    }
}

BlockOutcome decode_block(const unsigned char* physical, unsigned char* logical, std::int32_t k,
                          const FailedChunks* failed) {
    unsigned char* block = block_at(logical, k);
    BlockOutcome outcome{rs_decode(block, nullptr, 0), false, 0, 0, true};
    if (outcome.result >= 0) outcome.errors = outcome.result;  // without erasures every correction is an error
    if (failed == nullptr || failed->count == 0) {
        outcome.verified = outcome.result >= 0;
        return outcome;
    }
    int positions[RS_N];
    outcome.erasures = failed_positions(k, *failed, positions);
    if (outcome.result >= 0 || outcome.erasures == 0 || outcome.erasures > RS_CHECK) {
        outcome.verified = outcome.result >= 0;
        return outcome;
    }

    reload_block(physical, logical, k);
    unsigned char as_read[RS_N];
    std::memcpy(as_read, block, sizeof as_read);
    outcome.result = rs_decode(block, positions, outcome.erasures);
    outcome.retried = true;
    if (outcome.result < 0) {
        outcome.verified = false;
        return outcome;
    }
    outcome.errors = 0;
    for (int t = 0; t < RS_N; t++) {
        if (as_read[t] != block[t] && !failed->failed[row_of(k, t)]) outcome.errors++;
    }
    outcome.verified = outcome.erasures + 2 * outcome.errors <= RS_CHECK - RETRY_SPARE_CHECKS;
    return outcome;
}

}  // namespace fd
