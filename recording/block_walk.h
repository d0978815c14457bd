// The walk over the blocks of the stored file, shared by the recovery run
// and the inspection: de-interleave, decode block 0 and read the header,
// then decode the file's blocks one after another, each with the erasure
// retry and the verified rule of block decoding.
#ifndef FDRECOVER_RECORDING_BLOCK_WALK_H
#define FDRECOVER_RECORDING_BLOCK_WALK_H

#include <cstdint>

#include "recording/block_decoding.h"
#include "recording/diskette_layout.h"
#include "recording/unreadable_map.h"

namespace fd {

// Told of every block as the walk decodes it, in order.
class BlockVisitor {
public:
    virtual ~BlockVisitor() = default;

    // Block k was decoded (outcome.result < 0: beyond correction, left as
    // read).  as_read is the block before the decode, block after it.
    virtual void block_decoded(std::int32_t k, const BlockOutcome& outcome, const unsigned char* as_read,
                               const unsigned char* block) = 0;

    // The n payload bytes of the file that block k carries, just after the
    // block was decoded.
    virtual void payload(std::int32_t k, const unsigned char* bytes, std::int32_t n) = 0;
};

struct WalkResult {
    bool header_lost = false;   // block 0 is beyond correction
    bool no_recording = false;  // block 0 decoded, but its header describes no file
    FileHeader header{};        // valid unless header_lost or no_recording
    std::int32_t blocks = 1;    // blocks the stored file occupies (1 when no header; with
                                // hand_on_all and the header lost, every block of the image)
    std::int32_t lost = 0;      // blocks beyond correction
    std::int32_t unverified = 0;  // blocks decoded without check symbols to spare

    // The run would leave the file behind: some block of it beyond
    // correction or unverified.
    bool loses_the_file() const { return header_lost || lost > 0 || unverified > 0; }
};

enum class AtLostBlock { stop, go_on, hand_on_all };

// The kernels a walk runs: the best this processor has, unless a test or a
// benchmark names others.
struct WalkKernels {
    TransposeKernel transpose = TRANSPOSE_KERNELS.best();
    CleanCheckKernel clean_check = CLEAN_CHECK_KERNELS.best();
};

// Fills logical (IMAGE_SIZE bytes) from physical and walks the stored file's
// blocks, correcting each in place.  map tells what could not be read
// (nullptr: nothing).  With AtLostBlock::stop the walk ends at the first
// block beyond correction, as the recovery run does; with go_on it decodes
// every block of the file (no payload is handed on past a lost block); with
// hand_on_all it also hands on every payload, a lost block's as read with
// its bytes in unreadable sectors zero, and when block 0 itself is lost (the
// length unknown) it walks every block of the image: block 0's 212 payload
// bytes, then 232 of every later block.
WalkResult walk_blocks(const unsigned char* physical, unsigned char* logical, const UnreadableMap* map,
                       BlockVisitor& visitor, AtLostBlock at_lost, const WalkKernels& kernels = WalkKernels());

}  // namespace fd

#endif
