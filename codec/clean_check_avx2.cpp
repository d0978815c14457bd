// The clean check on 32 byte lanes of AVX2: the residues with whole-register
// XORs, the products by constants with byte shuffles (two 16-entry tables in
// each half of the register).
#include "codec/clean_check_kernels.h"

#ifdef FDRECOVER_X86

#include "codec/byte_tiles.h"
#include "codec/coset_residues.h"

namespace fd {

__attribute__((target("avx2"))) std::uint32_t check_group_avx2(const unsigned char* words, unsigned char* syn) {
    using namespace coset;
    // lane t: byte l is symbol t of word l; words 0 .. 15 fill the low
    // half, words 16 .. 31 the high half
    __m256i lane[LANE_COUNT];
    unsigned char* lane_bytes = reinterpret_cast<unsigned char*>(lane);
    for (int t = 0; t < LANE_COUNT; t += 16) tile32x16_avx2(words + t, SLOT, lane_bytes + t * AVX2_LANES, AVX2_LANES);

    __m256i r[COSET_COUNT][MAX_DEGREE];
    coset_residues(lane, r);

    // S_i = R(alpha^i) by Horner's rule, R the residue of i's coset
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i any = _mm256_setzero_si256();
    for (int i = 1; i <= RS_CHECK; i++) {
        const int c = coset_of_root(i);
        const __m256i low =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ROOT_PRODUCTS.low[i])));
        const __m256i high =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ROOT_PRODUCTS.high[i])));
        __m256i s = r[c][coset_degree(c) - 1];
        for (int k = coset_degree(c) - 2; k >= 0; k--) {
            const __m256i product =
                _mm256_xor_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(s, nibble)),
                                 _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(s, 4), nibble)));
            s = _mm256_xor_si256(product, r[c][k]);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(syn + (i - 1) * AVX2_LANES), s);
        any = _mm256_or_si256(any, s);
    }
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(any, _mm256_setzero_si256())));
}

}  // namespace fd

#endif
