// Decoding one block of the recording, with the erasure retry: a block that
// does not decode on its own is decoded again from the bytes as read, with
// its symbols in unreadable rows passed as erasures.
#ifndef FDRECOVER_RECORDING_BLOCK_DECODING_H
#define FDRECOVER_RECORDING_BLOCK_DECODING_H

#include <cstdint>

#include "codec/rs_decoder.h"
#include "recording/failed_chunks.h"

namespace fd {

// The positions t (0 .. 254) of block k that lie in failed rows, in rising
// order, into positions; returns how many there are (a block holds at most
// one symbol of any row, so at most 255).
int failed_positions(std::int32_t k, const FailedChunks& failed, int positions[RS_N]);

// Puts block k of logical back as the physical image holds it.
void reload_block(const unsigned char* physical, unsigned char* logical, std::int32_t k);

// Check symbols an erasure retry must leave unused for its result to count
// as verified.  With e erasures and v errors corrected the retry uses
// e + 2v of the 23; a word beyond the code's reach is taken for a wrong
// codeword with a chance of about (255^v * C(255-e, v)) / 256^(23-e).  With
// four to spare that is below 3e-10, as for the decode without erasures at
// its full reach of 11 errors; with none to spare (23 erasures) any word at
// all decodes, and a wrong one cannot be told from a right one.
constexpr int RETRY_SPARE_CHECKS = 4;

struct BlockOutcome {
    int result;     // rs_decode's result: symbols corrected, or -1 beyond correction
    bool retried;   // the result is that of the erasure retry
    int erasures;   // positions of the block in failed rows
    int errors;     // symbols corrected outside them (when result >= 0)
    bool verified;  // decoded, and with check symbols to spare (always so without the retry)
};

// Decodes block k of logical in place.  First as the block stands, without
// erasures; only when that gives -1 and failed lists chunks that touch the
// block (at most RS_CHECK of its positions), the block is reloaded from
// physical and decoded with those positions as erasures.  A retry that
// leaves fewer than RETRY_SPARE_CHECKS check symbols unused decodes but is
// not verified.  failed may be nullptr: no chunk failed.
BlockOutcome decode_block(const unsigned char* physical, unsigned char* logical, std::int32_t k,
                          const FailedChunks* failed);

}  // namespace fd

#endif
