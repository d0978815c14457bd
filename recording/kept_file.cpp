/*
 * Tallies a walk over the blocks; block_decoded must come before the same block's payload, which
 * reads the last_lost_ it sets.
 */
#include "recording/kept_file.h"

#include <algorithm>

namespace fd {

void KeptFile::block_decoded(std::int32_t k, const BlockOutcome& outcome) {
    last_lost_ = outcome.result < 0;
    if (last_lost_) {
        if (k == 0) header_lost_ = true;
        lost_.push_back(k);
    } else if (!outcome.verified) {
        unverified_.push_back(k);
    }
}

// A zero block in mid-file still counts once a later decoded nonzero block moves data_end_ past
// it.
void KeptFile::payload(std::int32_t k, const unsigned char* bytes, std::int32_t n) {
    handed_on_ += n;
    // block 0's payload is always there, even as read
    if (k == 0 || (!last_lost_ && std::any_of(bytes, bytes + n, [](unsigned char b) { return b != 0; })))
        data_end_ = handed_on_;
}

}  // namespace fd
