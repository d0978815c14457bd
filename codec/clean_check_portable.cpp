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

    // S_i = R(alpha^i) by Horner's rule, R the residue of i's coset; two
    // roots side by side, so that the table lookups of one chain fill the
    // waits of the other
    std::uint64_t any = 0;
    for (int i = 1; i <= RS_CHECK; i += 2) {
        const int j = i < RS_CHECK ? i + 1 : i;
        const int ci = coset_of_root(i), cj = coset_of_root(j);
        const int di = coset_degree(ci), dj = coset_degree(cj);
        const unsigned char* times_i = ROOT_PRODUCTS.full[i];
        const unsigned char* times_j = ROOT_PRODUCTS.full[j];
        std::uint64_t si = r[ci][di - 1], sj = r[cj][dj - 1];
        for (int k = (di > dj ? di : dj) - 2; k >= 0; k--) {
            if (k <= di - 2) si = multiply(si, times_i) ^ r[ci][k];
            if (k <= dj - 2) sj = multiply(sj, times_j) ^ r[cj][k];
        }
        store_le64(syn + (i - 1) * PORTABLE_LANES, si);
        store_le64(syn + (j - 1) * PORTABLE_LANES, sj);
        any |= si | sj;
    }
    std::uint32_t clean = 0;
    for (int l = 0; l < PORTABLE_LANES; l++) clean |= static_cast<std::uint32_t>(((any >> (8 * l)) & 0xFF) == 0) << l;
    return clean;
}

}  // namespace fd
