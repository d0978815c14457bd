// The clean check's kernels, each for one group of words: as many as its
// lanes.  Internal to codec/; check_codewords chooses one and feeds it.
#ifndef FDRECOVER_CODEC_CLEAN_CHECK_KERNELS_H
#define FDRECOVER_CODEC_CLEAN_CHECK_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "codec/cpu_features.h"

namespace fd {

constexpr int PORTABLE_LANES = 8;
constexpr int SSSE3_LANES = 16;
constexpr int AVX2_LANES = 32;
constexpr int MAX_LANES = AVX2_LANES;

// Checks the LANES words at words, words + stride, .. (256 bytes read at
// each).  syn receives the syndromes lane by lane: syn[(j - 1) * LANES + l]
// = S_j of word l.  Returns bit l set when word l is a codeword.
std::uint32_t check_group_portable(const unsigned char* words, std::ptrdiff_t stride, unsigned char* syn);
#ifdef FDRECOVER_X86
std::uint32_t check_group_ssse3(const unsigned char* words, std::ptrdiff_t stride, unsigned char* syn);
std::uint32_t check_group_avx2(const unsigned char* words, std::ptrdiff_t stride, unsigned char* syn);
#endif

}  // namespace fd

#endif
