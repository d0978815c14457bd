// The clean check on 8 lanes of a 64-bit word: plain C++ for any processor.
#include "codec/byte_tiles.h"
#include "codec/clean_check_kernels.h"
#include "codec/coset_residues.h"

namespace fd {

namespace {

// Every byte of x times the constant whose products table holds.
inline std::uint64_t multiply(std::uint64_t x, const unsigned char* table) {
    std::uint64_t p = 0;
    for (int l = 0; l < 8; l++) p |= static_cast<std::uint64_t>(table[(x >> (8 * l)) & 0xFF]) << (8 * l);
    return p;
}

}  // namespace

std::uint32_t check_group_portable(const unsigned char* words, unsigned char* syn) {
    using namespace coset;
    // lane t: byte l is symbol t of word l
    std::uint64_t lane[LANE_COUNT];
    for (int t = 0; t < LANE_COUNT; t += 8) {
        std::uint64_t w[8];
        for (int l = 0; l < 8; l++) w[l] = load_le64(words + l * SLOT + t);
        transpose8x8(w);
        for (int i = 0; i < 8; i++) lane[t + i] = w[i];
    }

    std::uint64_t r[COSET_COUNT][MAX_DEGREE];
    coset_residues(lane, r);

    // S_i = R(alpha^i) by Horner's rule, R the residue of i's coset
    std::uint64_t any = 0;
    for (int i = 1; i <= RS_CHECK; i++) {
        const int c = coset_of_root(i);
        const unsigned char* times = ROOT_PRODUCTS.full[i];
        std::uint64_t s = r[c][coset_degree(c) - 1];
        for (int k = coset_degree(c) - 2; k >= 0; k--) s = multiply(s, times) ^ r[c][k];
        store_le64(syn + (i - 1) * PORTABLE_LANES, s);
        any |= s;
    }
    std::uint32_t clean = 0;
    for (int l = 0; l < PORTABLE_LANES; l++) clean |= static_cast<std::uint32_t>(((any >> (8 * l)) & 0xFF) == 0) << l;
    return clean;
}

}  // namespace fd
