// The clean check's kernels, each for one group of words: as many as its
// lanes.  Internal to codec/; check_codewords runs one over its words.
#ifndef FDRECOVER_CODEC_CLEAN_CHECK_KERNELS_H
#define FDRECOVER_CODEC_CLEAN_CHECK_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "codec/cpu_features.h"

namespace fd {

constexpr int PORTABLE_LANES = 8;
constexpr int SSSE3_LANES = 16;
constexpr int AVX2_LANES = 32;

// A group's words lie one after another in slots of this many bytes; a
// fixed stride keeps every load address a constant offset from one register.
constexpr std::ptrdiff_t SLOT = 256;

// Checks the LANES words at words, words + SLOT, .. (each slot read whole).
// syn receives the syndromes lane by lane: syn[(j - 1) * LANES + l] = S_j
// of word l.  Returns bit l set when word l is a codeword.
std::uint32_t check_group_portable(const unsigned char* words, unsigned char* syn);
#ifdef FDRECOVER_X86
std::uint32_t check_group_ssse3(const unsigned char* words, unsigned char* syn);
std::uint32_t check_group_avx2(const unsigned char* words, unsigned char* syn);
#endif

}  // namespace fd

#endif
