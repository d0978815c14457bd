// Decoding one block of the recording, with the erasure retry: a block that
// does not decode on its own is decoded again from the bytes as read, with
// its symbols in unreadable sectors passed as erasures, and, when that
// leaves it uncorrected or unverified, with its symbols in failed chunks.
#ifndef FDRECOVER_RECORDING_BLOCK_DECODING_H
#define FDRECOVER_RECORDING_BLOCK_DECODING_H

#include <cstdint>

#include "codec/clean_check.h"
#include "codec/rs_decoder.h"
#include "recording/diskette_layout.h"
#include "recording/unreadable_map.h"

namespace fd {

// The views of what could not be read: the unreadable sectors, or the
// whole chunks whose reads failed.  A wrong symbol in a readable sector of a
// failed chunk costs the sector view an error (two check symbols) and the
// chunk view an erasure (one); everywhere else the sector view is cheaper.
// The third view adds the suspect sectors (read as a fill) to the
// unreadable ones.
enum class ErasureView { sectors, chunks, sectors_and_suspects };

// The positions t (0 .. 254) of block k that lie in unreadable sectors (or
// failed chunks), in rising order, into positions; returns how many there
// are (a block holds at most one symbol of any chunk, so at most 255).
int erasure_positions(std::int32_t k, const UnreadableMap& map, ErasureView view, int positions[RS_N]);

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

// What a decode of block k cost in one view: its symbols there as erasures
// and the symbols corrected elsewhere as errors.
struct ErasureCost {
    int erasures = 0;
    int errors = 0;
    // Check symbols left unused: how many more unreadable sectors (or
    // chunks) the block can take, each costing it at most one erasure.
    int margin() const { return RS_CHECK - erasures - 2 * errors; }
};

// The cost of the decode that turned as_read into corrected (RS_N bytes each).
ErasureCost erasure_cost(std::int32_t k, const unsigned char* as_read, const unsigned char* corrected,
                         const UnreadableMap& map, ErasureView view);

// Which blocks of a logical image are codewords as they stand, found by the
// clean check many blocks at a time, and the syndromes of the others;
// decode_block takes a block found clean as rs_decode would, with result 0,
// without looking at it again, and decodes any other checked block from
// the syndromes the check formed.
class CleanBlocks {
public:
    // Checks blocks first .. first + count - 1 of logical (within the image)
    // with the given kernel; blocks not checked count as not clean.
    void check(const unsigned char* logical, std::int32_t first, std::int32_t count,
               CleanCheckKernel kernel = CLEAN_CHECK_KERNELS.best());
    bool clean(std::int32_t k) const { return bit(bits_, k); }

    // What rs_decode(block, nullptr, 0) gives, block being block k as it was
    // checked: 0 for a clean block, the decode from the check's syndromes
    // for another checked block, rs_decode itself for a block not checked.
    int decode(unsigned char* block, std::int32_t k) const;

private:
    static bool bit(const std::uint32_t* bits, std::int32_t k) { return ((bits[k / 32] >> (k % 32)) & 1u) != 0; }

    std::uint32_t bits_[BLOCK_COUNT / 32] = {};
    std::uint32_t checked_[BLOCK_COUNT / 32] = {};
    // syndromes_[k], S_1 .. S_23, for each block k checked and not clean
    // (130 KiB in all); written only for those, so that a clean image
    // touches none of its pages
    unsigned char syndromes_[BLOCK_COUNT][RS_CHECK];
};

struct BlockOutcome {
    int result;     // rs_decode's result: symbols corrected, or -1 beyond correction
    bool retried;   // the result is that of an erasure retry
    // The block's symbols counted as erasures against the check symbols of
    // the result, in the view the result came from: for a result of an
    // erasure retry, its symbols in that retry's view; for the decode on its
    // own, and for a block beyond correction, its symbols in unreadable
    // sectors.
    int erasures;
    int errors;     // symbols corrected outside them (when result >= 0)
    bool verified;  // decoded, and with check symbols to spare (always so without the retry)
};

// Decodes block k of logical in place.  First as the block stands, without
// erasures.  That decode is trusted only as far as the bytes read carry it:
// its symbols in unreadable sectors count as erasures against its check
// symbols (a failed read leaves zeros, and the zero word is a codeword), so
// it is verified only while it leaves RETRY_SPARE_CHECKS of them unused.
// When it gives -1 or is not verified, and map has symbols of the block
// unreadable, the block is reloaded from physical and decoded with its
// symbols in unreadable sectors as erasures, then, unless that is verified,
// with its symbols in failed chunks, then, unless one of those is verified
// and where map has suspect sectors in the block, with its symbols in
// unreadable and suspect sectors.  A verified result wins; else the decoded
// one with more check symbols to spare, the earlier on a tie.  Suspect
// sectors change nothing for a block that is verified without them.  A retry with more than
// RS_CHECK erasures is not tried; one that leaves fewer than
// RETRY_SPARE_CHECKS check symbols unused decodes but is not verified.  map
// may be nullptr: nothing was unreadable.  A block beyond correction is left
// as read.  clean, when given, holds blocks already known to be codewords
// since the de-interleave: their first decode is skipped.
BlockOutcome decode_block(const unsigned char* physical, unsigned char* logical, std::int32_t k,
                          const UnreadableMap* map, const CleanBlocks* clean = nullptr);

}  // namespace fd

#endif
