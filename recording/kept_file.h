// What a walk that goes on past blocks beyond correction (AtLostBlock::
// hand_on_all) gives back of the stored file: which of its blocks are lost
// or unverified, and how long the file that comes back is.  The recovery
// run and the inspection's map of the recovered file both keep it.
#ifndef FDRECOVER_RECORDING_KEPT_FILE_H
#define FDRECOVER_RECORDING_KEPT_FILE_H

#include <cstdint>
#include <vector>

#include "recording/block_decoding.h"
#include "recording/file_ranges.h"

namespace fd {

class KeptFile {
public:
    // Told by the visitor of the walk, from its block_decoded and payload.
    void block_decoded(std::int32_t k, const BlockOutcome& outcome);
    void payload(std::int32_t k, const unsigned char* bytes, std::int32_t n);

    bool header_lost() const { return header_lost_; }

    // The bytes that come back: with the header, all payload handed on (the
    // stored length); without it, block 0's payload and every later one up
    // to the last block that decodes to anything but zeros (a writer fills
    // the blocks after the file with zero blocks).
    std::int32_t length() const { return header_lost_ ? data_end_ : handed_on_; }

    // The ranges of those bytes that blocks beyond correction hold, and
    // those of blocks decoded without check symbols to spare.
    std::vector<FileRange> lost() const { return block_ranges(lost_, length()); }
    std::vector<FileRange> unverified() const { return block_ranges(unverified_, length()); }

private:
    bool last_lost_ = false;  // the block last told of is beyond correction
    bool header_lost_ = false;
    std::int32_t handed_on_ = 0;
    std::int32_t data_end_ = 0;  // the end of the last decoded payload that is not all zero
    std::vector<std::int32_t> lost_, unverified_;
};

}  // namespace fd

#endif
