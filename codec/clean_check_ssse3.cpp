// The clean check on 16 byte lanes of SSSE3: the residues with whole-register
// XORs, the products by constants with byte shuffles (two 16-entry tables).
#include "codec/clean_check_kernels.h"

#ifdef FDRECOVER_X86

#include "codec/byte_tiles.h"
#include "codec/coset_residues.h"

namespace fd {

__attribute__((target("ssse3"))) std::uint32_t check_group_ssse3(const unsigned char* words, unsigned char* syn) {
    using namespace coset;
    // lane t: byte l is symbol t of word l
    __m128i lane[LANE_COUNT];
    unsigned char* lane_bytes = reinterpret_cast<unsigned char*>(lane);
    for (int t = 0; t < LANE_COUNT; t += 16)
        tile16x16_sse2(words + t, SLOT, 16, lane_bytes + t * SSSE3_LANES, SSSE3_LANES);

    __m128i r[COSET_COUNT][MAX_DEGREE];
    coset_residues(lane, r);

    // S_i = R(alpha^i) by Horner's rule, R the residue of i's coset
    const __m128i nibble = _mm_set1_epi8(0x0F);
    __m128i any = _mm_setzero_si128();
    for (int i = 1; i <= RS_CHECK; i++) {
        const int c = coset_of_root(i);
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ROOT_PRODUCTS.low[i]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ROOT_PRODUCTS.high[i]));
        __m128i s = r[c][coset_degree(c) - 1];
        for (int k = coset_degree(c) - 2; k >= 0; k--) {
            const __m128i product = _mm_xor_si128(_mm_shuffle_epi8(low, _mm_and_si128(s, nibble)),
                                                  _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(s, 4), nibble)));
            s = _mm_xor_si128(product, r[c][k]);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(syn + (i - 1) * SSSE3_LANES), s);
        any = _mm_or_si128(any, s);
    }
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())));
}

}  // namespace fd

#endif
