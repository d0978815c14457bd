#include "recording/block_walk.h"

#include <cstring>

namespace fd {

namespace {

// Decodes block k and tells the visitor; true when it decoded.
bool decode_and_tell(const unsigned char* physical, unsigned char* logical, std::int32_t k, const UnreadableMap* map,
                     const CleanBlocks* clean, BlockVisitor& visitor, WalkResult& result) {
    // a block the clean check passed is left as it is: no copy of it needed
    unsigned char copy[BLOCK_SIZE];
    const bool known_clean = clean != nullptr && clean->clean(k);
    const unsigned char* as_read = known_clean ? block_at(logical, k) : copy;
    if (!known_clean) std::memcpy(copy, block_at(logical, k), sizeof copy);
    BlockOutcome outcome = decode_block(physical, logical, k, map, clean);
    // Block 0 decoded without check symbols to spare into a header that
    // describes no recording is no proof that the diskette holds none (a
    // diskette most of whose chunks failed leaves block 0 near the zero
    // word): the header is beyond what the reads carry, and the block is
    // taken as beyond correction, left as read.
    if (k == 0 && outcome.result >= 0 && !outcome.verified && !read_file_header(block_at(logical, 0)).valid()) {
        reload_block(physical, logical, 0);
        outcome.result = -1;
    }
    if (outcome.result < 0)
        result.lost++;
    else if (!outcome.verified)
        result.unverified++;
    visitor.block_decoded(k, outcome, as_read, block_at(logical, k));
    return outcome.result >= 0;
}

// A lost block's bytes that could not be read are zero, not whatever the
// reading left there.
void zero_unreadable(unsigned char* logical, std::int32_t k, const UnreadableMap* map) {
    for (std::int32_t t = 0; map != nullptr && t < BLOCK_PAYLOAD; t++) {
        if (map->symbol_in_unreadable_sector(k, t)) block_at(logical, k)[t] = 0;
    }
}

}  // namespace

WalkResult walk_blocks(const unsigned char* physical, unsigned char* logical, const UnreadableMap* map,
                       BlockVisitor& visitor, AtLostBlock at_lost, const WalkKernels& kernels) {
    WalkResult result;
    deinterleave_image(physical, logical, kernels.transpose);

    // block 0: the header and the first 212 payload bytes
    const bool all = at_lost == AtLostBlock::hand_on_all;
    if (!decode_and_tell(physical, logical, 0, map, nullptr, visitor, result)) {
        result.header_lost = true;
        if (!all) return result;
        zero_unreadable(logical, 0, map);
    } else {
        result.header = read_file_header(block_at(logical, 0));
        if (!result.header.valid()) {
            result.no_recording = true;
            return result;
        }
    }
    const std::int32_t length = result.header_lost ? MAX_FILE_LENGTH : result.header.length;
    result.blocks = blocks_for_length(length);
    CleanBlocks clean;  // the file's blocks after block 0, checked at once
    clean.check(logical, 1, result.blocks - 1, kernels.clean_check);
    const std::int32_t first = length < FIRST_PAYLOAD ? length : FIRST_PAYLOAD;
    visitor.payload(0, block_at(logical, 0) + HEADER_SIZE, first);

    // each block is decoded just before its payload is handed on
    std::int32_t remaining = length - first;
    for (std::int32_t k = 1; k < result.blocks; k++) {
        const bool decoded = decode_and_tell(physical, logical, k, map, &clean, visitor, result);
        if (!decoded && at_lost == AtLostBlock::stop) return result;
        if (!decoded && all) zero_unreadable(logical, k, map);
        const std::int32_t n = remaining < BLOCK_PAYLOAD ? remaining : BLOCK_PAYLOAD;
        remaining -= n;
        if ((decoded && result.lost == 0) || all) visitor.payload(k, block_at(logical, k), n);
    }
    return result;
}

}  // namespace fd
