// Byte-matrix transposes of small tiles, the building blocks of the image
// transpose (the interleave) and of the clean check's lane transpose: the
// portable 8x8 on 64-bit words, and 16x16 (SSE2) and 16x32 (AVX2) tiles,
// each compiled for its instruction set by a function attribute so that it
// is used only where the processor has been asked.
#ifndef FDRECOVER_CODEC_BYTE_TILES_H
#define FDRECOVER_CODEC_BYTE_TILES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/cpu_features.h"

#ifdef FDRECOVER_X86
#include <immintrin.h>
#endif

namespace fd {

// Eight bytes as a word, byte i in bits 8i .. 8i+7, in one load or store.
inline std::uint64_t load_le64(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}

inline void store_le64(unsigned char* p, std::uint64_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    std::memcpy(p, &w, sizeof w);
}

// Exchanges the bits of a selected by mask<<shift with the bits of b selected by mask.
inline void swap_bits(std::uint64_t& a, std::uint64_t& b, int shift, std::uint64_t mask) {
    const std::uint64_t t = ((a >> shift) ^ b) & mask;
    a ^= t << shift;
    b ^= t;
}

// Transposes the 8x8 bytes held in w[0..7] (byte j of w[i] is element i, j):
// afterwards byte j of w[i] is element j, i.  Three rounds of swapping
// blocks: 4x4, then 2x2, then single bytes.
inline void transpose8x8(std::uint64_t w[8]) {
    constexpr std::uint64_t M32 = 0x00000000FFFFFFFFull, M16 = 0x0000FFFF0000FFFFull, M8 = 0x00FF00FF00FF00FFull;
    for (int i = 0; i < 4; i++) swap_bits(w[i], w[i + 4], 32, M32);
    for (int i = 0; i < 8; i += 4) {
        swap_bits(w[i], w[i + 2], 16, M16);
        swap_bits(w[i + 1], w[i + 3], 16, M16);
    }
    for (int i = 0; i < 8; i += 2) swap_bits(w[i], w[i + 1], 8, M8);
}

// dst row c (c < 8) = column c of the 8 rows at src: 8 bytes each.
inline void tile8x8(const unsigned char* src, std::ptrdiff_t src_stride, unsigned char* dst, std::ptrdiff_t dst_stride) {
    std::uint64_t w[8];
    for (int i = 0; i < 8; i++) w[i] = load_le64(src + i * src_stride);
    transpose8x8(w);
    for (int i = 0; i < 8; i++) store_le64(dst + i * dst_stride, w[i]);
}

#ifdef FDRECOVER_X86

// The 16x16 network: four rounds of interleaving register k with register
// k + 8.  Element (register r, byte p) moves to (register r', byte p') where
// the 8 bits r'p' are the bits rp rotated left by one; four rounds swap the
// halves: byte p of register r ends as byte r of register p.  On 256-bit
// registers the unpacks work on each 128-bit half on its own, so one pass
// transposes two 16x16 tiles side by side.
__attribute__((target("sse2"), always_inline)) inline void transpose16x16_sse2(__m128i a[16]) {
    for (int round = 0; round < 4; round++) {
        __m128i b[16];
        for (int k = 0; k < 8; k++) {
            b[2 * k] = _mm_unpacklo_epi8(a[k], a[k + 8]);
            b[2 * k + 1] = _mm_unpackhi_epi8(a[k], a[k + 8]);
        }
        for (int k = 0; k < 16; k++) a[k] = b[k];
    }
}

__attribute__((target("avx2"), always_inline)) inline void transpose16x16_avx2(__m256i a[16]) {
    for (int round = 0; round < 4; round++) {
        __m256i b[16];
        for (int k = 0; k < 8; k++) {
            b[2 * k] = _mm256_unpacklo_epi8(a[k], a[k + 8]);
            b[2 * k + 1] = _mm256_unpackhi_epi8(a[k], a[k + 8]);
        }
        for (int k = 0; k < 16; k++) a[k] = b[k];
    }
}

// dst row c (c < 16) = column c of `rows` rows at src (16 or 8): rows bytes each.
__attribute__((target("sse2"))) inline void tile16x16_sse2(const unsigned char* src, std::ptrdiff_t src_stride, int rows,
                                                         unsigned char* dst, std::ptrdiff_t dst_stride) {
    __m128i a[16];
    for (int i = 0; i < 16; i++)
        a[i] = i < rows ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * src_stride)) : _mm_setzero_si128();
    transpose16x16_sse2(a);
    for (int c = 0; c < 16; c++) {
        if (rows == 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + c * dst_stride), a[c]);
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + c * dst_stride), a[c]);
    }
}

// dst row c (c < 32) = column c of `rows` rows at src (16 or 8): rows bytes each.
__attribute__((target("avx2"))) inline void tile16x32_avx2(const unsigned char* src, std::ptrdiff_t src_stride, int rows,
                                                         unsigned char* dst, std::ptrdiff_t dst_stride) {
    __m256i a[16];
    for (int i = 0; i < 16; i++)
        a[i] = i < rows ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * src_stride))
                        : _mm256_setzero_si256();
    transpose16x16_avx2(a);
    for (int c = 0; c < 16; c++) {
        const __m128i low = _mm256_castsi256_si128(a[c]), high = _mm256_extracti128_si256(a[c], 1);
        if (rows == 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + c * dst_stride), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (c + 16) * dst_stride), high);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + c * dst_stride), low);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (c + 16) * dst_stride), high);
        }
    }
}

// Two 16x16 tiles at once, rows i and i + 16 in the halves of register i:
// dst row c (c < 16) = column c of the 32 rows at src, 32 bytes each.
__attribute__((target("avx2"), always_inline)) inline void tile32x16_avx2(const unsigned char* src, std::ptrdiff_t src_stride,
                                                         unsigned char* dst, std::ptrdiff_t dst_stride) {
    __m256i a[16];
    for (int i = 0; i < 16; i++)
        a[i] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + (i + 16) * src_stride),
                                   reinterpret_cast<const __m128i*>(src + i * src_stride));
    transpose16x16_avx2(a);
    for (int c = 0; c < 16; c++) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + c * dst_stride), a[c]);
}

#endif

}  // namespace fd

#endif
