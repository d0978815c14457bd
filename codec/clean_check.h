// The clean check: which of many words are codewords as they stand, and the
// 23 syndromes of each, many words at once with XORs in place of most field
// multiplications.  A word is clean exactly when rs_decode would return 0 for
// it without erasures; the syndromes are those rs_decode forms.
#ifndef FDRECOVER_CODEC_CLEAN_CHECK_H
#define FDRECOVER_CODEC_CLEAN_CHECK_H

#include <cstddef>

#include "codec/kernel_dispatch.h"
#include "codec/rs_field.h"

namespace fd {

enum class CleanCheckKernel { portable, ssse3, avx2 };

using CheckCodewordsFn = void (*)(const unsigned char* words, std::ptrdiff_t stride, std::size_t count, bool* clean,
                                  unsigned char* syndromes);

// The clean check's kernels; CLEAN_CHECK_KERNELS.best() is the one to use.
extern const KernelFamily<CleanCheckKernel, CheckCodewordsFn, 3> CLEAN_CHECK_KERNELS;

// Checks count words at words, words + stride, words + 2*stride, ...:
// symbol t of word i is words[i*stride + t], t = 0 .. 254.  The kernels read
// 256 bytes at each word (the last is not part of it and changes nothing), so
// stride >= 256.
//
// clean[i] = whether word i is a codeword.  syndromes, unless null, receives
// RS_CHECK bytes per word: syndromes[i*RS_CHECK + j - 1] = S_j = c_i(alpha^j)
// for j = 1 .. 23 (all zero exactly when the word is clean).  Runs kernel k,
// which this processor must be able to run; every kernel gives the same
// answers.  Allocates nothing.
void check_codewords(const unsigned char* words, std::ptrdiff_t stride, std::size_t count, bool* clean,
                     unsigned char* syndromes, CleanCheckKernel k = CLEAN_CHECK_KERNELS.best());

}  // namespace fd

#endif
