// The arithmetic of the clean check, written once for any lane type V (a
// 64-bit word of 8 lanes, or a 16- or 32-byte vector; V needs only ^ and ^=)
// and instantiated by each kernel inside its own instruction set.
//
// Lanes: element t of the lane array holds symbol t of every word checked
// at once, one word per byte lane.
//
// The generator's roots alpha^1 .. alpha^23 fall into 12 cyclotomic cosets
// under doubling mod 255.  The minimal polynomial m(x) of a coset has binary
// coefficients, so the residue R(x) = c(x) mod m(x) needs only XORs of whole
// lanes; and since m(alpha^i) = 0 for every root of the coset, c(alpha^i) =
// R(alpha^i): the 23 syndromes follow from the 92 residue symbols with 157
// multiplications by constants instead of 23 x 254.
//
// The residue itself is worked out in two cheap steps:
// - c(x) is first reduced modulo a factor of x^255 - 1 that m(x) divides,
//   one XOR per symbol folded: x^85 - 1 (roots of order 85, and from there
//   x^17 - 1 for order 17), or its cofactor x^170 + x^85 + 1 (every other
//   root; then x^51 - 1 for order 51, x^15 - 1 for order 15);
// - then Horner's rule modulo a sparse binary multiple M(x) of m(x) (degree
//   at most 15, three or four terms), the state in registers: a step costs
//   one XOR per lower term of M; the short remainder is reduced modulo m(x)
//   at the end.
#ifndef FDRECOVER_CODEC_COSET_RESIDUES_H
#define FDRECOVER_CODEC_COSET_RESIDUES_H

#include <cstddef>
#include <utility>

#include "codec/rs_field.h"

#define FDRECOVER_ALWAYS_INLINE inline __attribute__((always_inline))

namespace fd {
namespace coset {

constexpr int COSET_COUNT = 12;   // one per odd j = 1, 3, .., 23, index (j - 1) / 2
constexpr int MAX_DEGREE = 8;     // of a minimal polynomial
constexpr int LANE_COUNT = 256;   // elements of a lane array: symbols 0 .. 254 and byte 255

// Binary polynomials as bit masks: bit k is the coefficient of x^k.
constexpr int degree(unsigned p) {
    int d = -1;
    for (; p != 0; p >>= 1) d++;
    return d;
}

constexpr unsigned binary_mod(unsigned a, unsigned m) {
    while (degree(a) >= degree(m)) a ^= m << (degree(a) - degree(m));
    return a;
}

// The coset of root i (1 .. 23): that of i's odd part.
constexpr int coset_of_root(int i) {
    while (i % 2 == 0) i /= 2;
    return (i - 1) / 2;
}

constexpr int coset_degree(int coset) { return coset == (17 - 1) / 2 ? 4 : 8; }

// p(x) at the field element x = v, for p with binary coefficients.
constexpr unsigned binary_poly_at(unsigned p, unsigned v) {
    unsigned r = 0;
    for (int k = degree(p); k >= 0; k--)
        r = static_cast<unsigned>(gf_mul(static_cast<int>(r), static_cast<int>(v))) ^ ((p >> k) & 1u);
    return r;
}

constexpr unsigned alpha_power(int e) { return static_cast<unsigned>(gf_exp[e % 255]); }

// The size of the coset of j: the least n with j * 2^n = j (mod 255).
constexpr int coset_size(int j) {
    int n = 1;
    for (int e = j * 2 % 255; e != j; e = e * 2 % 255) n++;
    return n;
}

// out[k] = in[k] ^ in[k + O] ^ in[k + 2*O] ^ ..., k < O: the N symbols folded
// modulo x^O - 1.
template <class V, int O, int N>
FDRECOVER_ALWAYS_INLINE void fold(const V* in, V* out) {
    static_assert(N >= O, "a fold makes the word shorter");
    for (int k = 0; k < O; k++) {
        V a = in[k];
        for (int t = k + O; t < N; t += O) a ^= in[t];
        out[k] = a;
    }
}

// Whether alpha^j is a root of x^O - 1 (its order divides O), or of
// x^170 + x^85 + 1 (the other factor of x^255 - 1 = (x^85 - 1)(x^170 + x^85 + 1)):
// then c(x) may be reduced modulo that polynomial before modulo m_j(x).
constexpr bool root_of_period(int j, int o) { return alpha_power(j * o % 255) == 1; }
constexpr bool root_of_t170(int j) { return (alpha_power(j * 170 % 255) ^ alpha_power(j * 85 % 255) ^ 1u) == 0; }

// Horner's rule modulo M(x) = x^D + (lower terms), the remainder kept in D
// slots used as a ring: a step multiplies by x, which moves every
// coefficient up one slot and brings the top one, x^D = lower terms, back
// at x^0 in the slot it leaves; so only the lower terms cost work.
template <class V, unsigned M>
struct HornerRing {
    static constexpr int D = degree(M);
    static_assert((M & 1u) != 0, "M(x) is not divisible by x");
    V s[D];

    template <int H, std::size_t... A>
    FDRECOVER_ALWAYS_INLINE void feed_back(const V& top, std::index_sequence<A...>) {
        (((M >> (A + 1)) & 1u ? (void)(s[(H + A + 1) % D] ^= top) : (void)0), ...);
    }

    // R <- R*x + c, with the top coefficient of R in slot H
    template <int H>
    FDRECOVER_ALWAYS_INLINE void step(const V& c) {
        const V top = s[H];
        feed_back<H>(top, std::make_index_sequence<D - 1>{});
        s[H] ^= c;
    }

    // Steps U = 0, 1, .. take in[0], in[-1], ..; a round starts with the top
    // coefficient in slot D - 1 and, after D steps, ends so again.
    template <std::size_t... U>
    FDRECOVER_ALWAYS_INLINE void round(const V* in, std::index_sequence<U...>) {
        (void)in;  // a round of no steps
        (step<static_cast<int>(D - 1 - U)>(in[-static_cast<std::ptrdiff_t>(U)]), ...);
    }

    template <std::size_t... K>
    FDRECOVER_ALWAYS_INLINE void load(const V* in, std::index_sequence<K...>) {
        ((s[K] = in[K]), ...);
    }
};

// r[(J - 1) / 2][0 .. deg m - 1] = (in[0] + in[1] x + .. + in[N-1] x^(N-1))
// mod m(x), where m(x) is the minimal polynomial of alpha^J, by Horner's rule
// modulo M(x), a multiple of m(x).
template <class V, int J, int N, unsigned M, unsigned MINPOLY>
FDRECOVER_ALWAYS_INLINE void residue(const V* in, V (&r)[COSET_COUNT][MAX_DEGREE]) {
    using Ring = HornerRing<V, M>;
    constexpr int D = Ring::D;
    constexpr int DM = degree(MINPOLY);
    static_assert(binary_poly_at(MINPOLY, alpha_power(J)) == 0 && DM == coset_size(J),
                  "m(x) is the minimal polynomial of alpha^J");
    static_assert(DM == coset_degree((J - 1) / 2), "the coset's degree as the syndromes take it");
    static_assert(binary_mod(M, MINPOLY) == 0, "M(x) is a multiple of m(x)");
    static_assert(N >= D, "the top D symbols start the remainder");

    // the top D symbols are their own remainder; then one step per symbol below
    Ring ring;
    ring.load(in + N - D, std::make_index_sequence<D>{});
    constexpr int STEPS = N - D;
    const V* next = in + (N - D - 1);
    for (int n = 0; n < STEPS / D; n++, next -= D) ring.round(next, std::make_index_sequence<D>{});
    ring.round(next, std::make_index_sequence<STEPS % D>{});

    // after STEPS steps coefficient k sits in slot (k - STEPS) mod D
    V c[D];
    for (int k = 0; k < D; k++) c[k] = ring.s[(k + D - STEPS % D) % D];
    // the remainder modulo M(x) reduced modulo m(x)
    for (int k = D - 1; k >= DM; k--) {
        for (int b = 0; b < DM; b++) {
            if ((MINPOLY >> b) & 1u) c[k - DM + b] ^= c[k];
        }
    }
    for (int k = 0; k < DM; k++) r[(J - 1) / 2][k] = c[k];
}

// The residues of the word in every coset: r[(j - 1) / 2] = c(x) mod m_j(x)
// for odd j = 1 .. 23, lowest coefficient first.  word: symbols 0 .. 254.
template <class V>
FDRECOVER_ALWAYS_INLINE void coset_residues(const V* word, V (&r)[COSET_COUNT][MAX_DEGREE]) {
    // c(x) = A(x) + x^85 B(x) + x^170 C(x), each part 85 symbols long:
    // modulo x^170 + x^85 + 1, x^170 = x^85 + 1, so c(x) = (A + C) + x^85 (B + C);
    // modulo x^85 - 1 it is A + B + C
    V by170[170], by85[85], by51[51], by17[17], by15[15];
    for (int k = 0; k < 85; k++) {
        by170[k] = word[k] ^ word[k + 170];
        by170[k + 85] = word[k + 85] ^ word[k + 170];
        by85[k] = by170[k] ^ word[k + 85];
    }
    fold<V, 51, 170>(by170, by51);  // alpha^5: order 51
    fold<V, 17, 85>(by85, by17);    // alpha^15: order 17
    fold<V, 15, 170>(by170, by15);  // alpha^17: order 15

    static_assert(root_of_t170(1) && root_of_t170(7) && root_of_t170(11) && root_of_t170(13) && root_of_t170(19) &&
                      root_of_t170(23) && root_of_t170(5) && root_of_t170(17),
                  "these roots are roots of x^170 + x^85 + 1");
    static_assert(root_of_period(3, 85) && root_of_period(9, 85) && root_of_period(21, 85) &&
                      root_of_period(5, 51) && root_of_period(15, 17) && root_of_period(17, 15),
                  "these roots have the orders the folds take");

    //         j  input  M(x)                  m_j(x)
    residue<V, 1, 170, 0b100000000010011u, PRIM_POLY>(by170, r);  // m_1(x) = p(x)
    residue<V, 3, 85, 0b100000100001u, 0x177u>(by85, r);
    residue<V, 5, 51, 0b1000010101u, 0x1F3u>(by51, r);
    residue<V, 7, 170, 0b101000100001u, 0x169u>(by170, r);
    residue<V, 9, 85, 0b10000000100101u, 0x1BDu>(by85, r);
    residue<V, 11, 170, 0b1000101001u, 0x1E7u>(by170, r);
    residue<V, 13, 170, 0b11000000000001u, 0x12Bu>(by170, r);
    residue<V, 15, 17, 0b10100100101u, 0x1D7u>(by17, r);
    residue<V, 17, 15, 0b1000000000000001u, 0x13u>(by15, r);
    residue<V, 19, 170, 0b100001000000011u, 0x165u>(by170, r);
    residue<V, 21, 85, 0b1110000000001u, 0x18Bu>(by85, r);
    residue<V, 23, 170, 0b1000000011001u, 0x163u>(by170, r);
}

}  // namespace coset
}  // namespace fd

#endif
