// The clean check: which of many words are codewords as they stand, and the
// 23 syndromes of each, many words at once with XORs in place of most field
// multiplications.  A word is clean exactly when rs_decode would return 0 for
// it without erasures; the syndromes are those rs_decode forms.
#ifndef FDRECOVER_CODEC_CLEAN_CHECK_H
#define FDRECOVER_CODEC_CLEAN_CHECK_H

#include <cstddef>

#include "codec/rs_decoder.h"

namespace fd {

enum class CleanCheckKernel { portable, ssse3, avx2 };

// Checks count words at words, words + stride, words + 2*stride, ...:
// symbol t of word i is words[i*stride + t], t = 0 .. 254.  The kernels read
// 256 bytes at each word (the last is not part of it and changes nothing), so
// stride >= 256.
//
// clean[i] = whether word i is a codeword.  syndromes, unless null, receives
// RS_CHECK bytes per word: syndromes[i*RS_CHECK + j - 1] = S_j = c_i(alpha^j)
// for j = 1 .. 23 (all zero exactly when the word is clean).  Allocates
// nothing.
void check_codewords(const unsigned char* words, std::ptrdiff_t stride, std::size_t count, bool* clean,
                     unsigned char* syndromes);

// The kernel check_codewords uses: the best this processor has.
CleanCheckKernel clean_check_kernel();

// For tests and benchmarks: check_codewords uses k from now on.  Returns
// false, and changes nothing, when this processor cannot run k.
bool use_clean_check_kernel(CleanCheckKernel k);

const char* clean_check_kernel_name(CleanCheckKernel k);

}  // namespace fd

#endif
