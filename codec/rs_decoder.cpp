#include "codec/rs_decoder.h"

#include <cstdint>
#include <cstring>

#include "codec/byte_tiles.h"

namespace fd {

namespace {

// a0 in the textbook: the power form of zero.
constexpr int A0 = LOG_ZERO;

// The decoder's own tables, derived from the field's while compiling.
//
// The Chien search evaluates lambda at eight points per step.  For the
// register of term j holding v = lambda_j * alpha^(i*j), lanes[j][v] packs
// v * alpha^(j*l) for l = 0 .. 7 into byte l: the term's values at
// alpha^i .. alpha^(i+7).  step[j][v] = v * alpha^(8j) moves the register on
// to alpha^(i+8).
struct ChienTables {
    std::uint64_t lanes[RS_CHECK + 1][256];
    unsigned char step[RS_CHECK + 1][256];
};

constexpr ChienTables build_chien_tables() {
    ChienTables t{};
    for (int j = 0; j <= RS_CHECK; j++) {
        for (int v = 0; v < 256; v++) {
            t.step[j][v] = static_cast<unsigned char>(gf_mul(v, gf_exp[(8 * j) % 255]));
            std::uint64_t lanes = 0;
            for (int l = 0; l < 8; l++)
                lanes |= static_cast<std::uint64_t>(gf_mul(v, gf_exp[(j * l) % 255])) << (8 * l);
            t.lanes[j][v] = lanes;
        }
    }
    return t;
}

constexpr ChienTables CHIEN = build_chien_tables();

// EXP_EXT[e] = alpha^(e mod 255) for 0 <= e < 765: a sum of two or three
// exponents in 0 .. 254 indexes it directly, with no reduction.
struct ExtendedExp {
    int at[3 * 255];
    constexpr int operator[](int e) const { return at[e]; }
};

constexpr ExtendedExp build_extended_exp() {
    ExtendedExp t{};
    for (int e = 0; e < 3 * 255; e++) t.at[e] = gf_exp[e % 255];
    return t;
}

constexpr ExtendedExp EXP_EXT = build_extended_exp();

// x mod 255 for 0 <= x < 510, without a branch to mispredict.
inline int reduce_once(int x) { return x - (255 & -static_cast<int>(x >= 255)); }

// The clean test divides c(x) by the generator g(x) eight symbols at a
// time: the remainder R(x) (degree < 23) is kept in three 64-bit words,
// coefficient k in byte k%8 of word k/8.  Multiplying R by x^8 pushes
// coefficients 15 .. 22 past x^22; coefficient 15+j comes back as itself
// times (x^(23+j) mod g), which fold[j] holds for every byte value as three
// words.  c(x) is a codeword exactly when R = 0, and then its syndromes
// S_i = c(alpha^i) = R(alpha^i) are all zero.
struct FoldTables {
    std::uint64_t fold[8][256][3];
};

constexpr FoldTables build_fold_tables() {
    FoldTables t{};
    const int* g = GENERATOR.coef;
    // x^23 mod g is g's lower part; each further power is x times the last, reduced
    int power[RS_CHECK] = {};
    for (int k = 0; k < RS_CHECK; k++) power[k] = g[k];
    for (int j = 0; j < 8; j++) {
        for (int v = 0; v < 256; v++) {
            std::uint64_t w[3] = {0, 0, 0};
            for (int k = 0; k < RS_CHECK; k++)
                w[k / 8] |= static_cast<std::uint64_t>(gf_mul(v, power[k])) << (8 * (k % 8));
            for (int i = 0; i < 3; i++) t.fold[j][v][i] = w[i];
        }
        const int top = power[RS_CHECK - 1];
        for (int k = RS_CHECK - 1; k > 0; k--) power[k] = power[k - 1] ^ gf_mul(top, g[k]);
        power[0] = gf_mul(top, g[0]);
    }
    return t;
}

constexpr FoldTables FOLD = build_fold_tables();

constexpr std::uint64_t LOW7 = 0x00FFFFFFFFFFFFFFull;

// The remainder of c(x) modulo g(x), by Horner's rule from c_254 down.
void remainder(const unsigned char* codeword, std::uint64_t r[3]) {
    // c_254 .. c_232 make up the first remainder as they stand: degree < 23
    unsigned char top[24] = {};
    std::memcpy(top, codeword + RS_K, RS_CHECK);
    std::uint64_t w0 = load_le64(top), w1 = load_le64(top + 8), w2 = load_le64(top + 16);
    // then eight symbols a step: R <- R*x^8 + c_(t) x^7 + ... + c_(t-7), t = 231, 223, .., 7
    for (int t = RS_K - 8; t >= 0; t -= 8) {
        const std::uint64_t over = w2;  // coefficients 16 .. 22
        const unsigned o15 = static_cast<unsigned>(w1 >> 56);
        w2 = w1 & LOW7;
        w1 = w0;
        w0 = load_le64(codeword + t);
        const std::uint64_t* f0 = FOLD.fold[0][o15];
        const std::uint64_t* f1 = FOLD.fold[1][over & 0xFF];
        const std::uint64_t* f2 = FOLD.fold[2][(over >> 8) & 0xFF];
        const std::uint64_t* f3 = FOLD.fold[3][(over >> 16) & 0xFF];
        const std::uint64_t* f4 = FOLD.fold[4][(over >> 24) & 0xFF];
        const std::uint64_t* f5 = FOLD.fold[5][(over >> 32) & 0xFF];
        const std::uint64_t* f6 = FOLD.fold[6][(over >> 40) & 0xFF];
        const std::uint64_t* f7 = FOLD.fold[7][(over >> 48) & 0xFF];
        w0 ^= (f0[0] ^ f1[0]) ^ (f2[0] ^ f3[0]) ^ (f4[0] ^ f5[0]) ^ (f6[0] ^ f7[0]);
        w1 ^= (f0[1] ^ f1[1]) ^ (f2[1] ^ f3[1]) ^ (f4[1] ^ f5[1]) ^ (f6[1] ^ f7[1]);
        w2 ^= (f0[2] ^ f1[2]) ^ (f2[2] ^ f3[2]) ^ (f4[2] ^ f5[2]) ^ (f6[2] ^ f7[2]);
    }
    r[0] = w0;
    r[1] = w1;
    r[2] = w2;
}

// Erasure lists are checked against this before any work is done.
bool erasures_valid(const int* erasures, int count) {
    if (count == 0) return true;
    if (count < 0 || count > RS_CHECK || erasures == nullptr) return false;
    bool seen[RS_N] = {};
    for (int i = 0; i < count; i++) {
        const int u = erasures[i];
        if (u < 0 || u >= RS_N || seen[u]) return false;
        seen[u] = true;
    }
    return true;
}

// The 23 syndromes of the received word.
struct Syndromes {
    int value[RS_CHECK + 1];  // S_i in value form, index 1 .. 23
    int log[RS_CHECK + 1];    // s_i = log S_i, index 1 .. 23
};

// Form the syndromes: S_i = c(alpha^i) = R(alpha^i), i = 1 .. 23, by
// Horner's rule over the 23 coefficients of R = c mod g(x).  A codeword
// leaves no remainder, and then every syndrome is zero: false, and s is not
// filled.
bool form_syndromes(const unsigned char* codeword, Syndromes& s) {
    std::uint64_t rem[3];
    remainder(codeword, rem);
    if ((rem[0] | rem[1] | rem[2]) == 0) return false;
    unsigned char rem_coef[RS_CHECK];
    for (int k = 0; k < RS_CHECK; k++) rem_coef[k] = static_cast<unsigned char>(rem[k / 8] >> (8 * (k % 8)));
    for (int i = 1; i <= RS_CHECK; i++) {
        const unsigned char* times_alpha_i = ROOT_PRODUCTS.full[i];
        unsigned syn = 0;
        for (int k = RS_CHECK - 1; k >= 0; k--) syn = times_alpha_i[syn] ^ rem_coef[k];
        s.value[i] = static_cast<int>(syn);
        s.log[i] = gf_log[syn];
    }
    return true;
}

// The syndromes as given, syn[i - 1] = S_i; false when all are zero.
bool take_syndromes(const unsigned char* syn, Syndromes& s) {
    int any = 0;
    for (int i = 1; i <= RS_CHECK; i++) {
        s.value[i] = syn[i - 1];
        s.log[i] = gf_log[syn[i - 1]];
        any |= syn[i - 1];
    }
    return any != 0;
}

// lambda(x) <- the erasure locator prod (1 + alpha^u x) over the erasures u,
// value form.
void erasure_locator(const int* erasures, int count, int lambda[RS_CHECK + 1]) {
    lambda[0] = 1;
    for (int i = 1; i <= RS_CHECK; i++) lambda[i] = 0;
    if (count == 0) return;
    lambda[1] = gf_exp[erasures[0]];
    for (int i = 1; i < count; i++) {
        const int u = erasures[i];
        for (int j = i + 1; j > 0; j--) {
            if (lambda[j - 1] != 0) lambda[j] ^= EXP_EXT[u + gf_log[lambda[j - 1]]];
        }
    }
}

// B(x) <- x*B(x)
void shift_up(int b[RS_CHECK + 1]) {
    for (int i = RS_CHECK; i > 0; i--) b[i] = b[i - 1];
    b[0] = A0;
}

// Berlekamp-Massey: lambda(x), the erasure locator of count erasures on
// entry, becomes the error+erasure locator (value form).
void berlekamp_massey(const Syndromes& s, int count, int lambda[RS_CHECK + 1]) {
    const int* syn = s.log;
    int b[RS_CHECK + 1];
    for (int i = 0; i <= RS_CHECK; i++) b[i] = gf_log[lambda[i]];
    int el = count;
    for (int r = count + 1; r <= RS_CHECK; r++) {
        // discrepancy at step r, in power form
        int discr_r = 0;
        for (int i = 0; i < r; i++) {
            if (lambda[i] != 0 && syn[r - i] != A0) discr_r ^= EXP_EXT[gf_log[lambda[i]] + syn[r - i]];
        }
        discr_r = gf_log[discr_r];
        if (discr_r == A0) {
            shift_up(b);
            continue;
        }
        // T(x) <- lambda(x) - discr_r*x*B(x)
        int t_poly[RS_CHECK + 1];
        t_poly[0] = lambda[0];
        for (int i = 0; i < RS_CHECK; i++) {
            if (b[i] != A0)
                t_poly[i + 1] = lambda[i + 1] ^ EXP_EXT[discr_r + b[i]];
            else
                t_poly[i + 1] = lambda[i + 1];
        }
        if (2 * el <= r + count - 1) {
            el = r + count - el;
            // B(x) <- inv(discr_r) * lambda(x)
            for (int i = 0; i <= RS_CHECK; i++)
                b[i] = (lambda[i] == 0) ? A0 : reduce_once(gf_log[lambda[i]] - discr_r + 255);
        } else {
            shift_up(b);
        }
        for (int i = 0; i <= RS_CHECK; i++) lambda[i] = t_poly[i];
    }
}

// deg(lambda), lambda in value form (0 when lambda is a constant).
int degree(const int lambda[RS_CHECK + 1]) {
    int deg_lambda = 0;
    for (int i = 0; i <= RS_CHECK; i++) {
        if (lambda[i] != 0) deg_lambda = i;
    }
    return deg_lambda;
}

// Chien search: the roots alpha^i of lambda(x) (value form) for i = 1 ..
// 255, eight points a step.  Returns how many there are; root[] holds them
// rising, loc[] their positions 255 - i, falling.
int chien_search(const int lambda[RS_CHECK + 1], int deg_lambda, int root[RS_CHECK], int loc[RS_CHECK]) {
    // reg_j = lambda_j * alpha^(i*j) at the step's first point i
    unsigned char reg[RS_CHECK + 1];
    for (int j = 1; j <= deg_lambda; j++) reg[j] = ROOT_PRODUCTS.full[j][lambda[j]];
    int count_roots = 0;
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    for (int i = 1; i <= RS_N; i += 8) {
        std::uint64_t q = ONES;  // lambda_0 = 1 at every point
        for (int j = 1; j <= deg_lambda; j++) {
            q ^= CHIEN.lanes[j][reg[j]];
            reg[j] = CHIEN.step[j][reg[j]];
        }
        // any zero byte? (exact: no false negatives; lanes are checked one by one)
        if (((q - ONES) & ~q & HIGHS) == 0) continue;
        for (int l = 0; l < 8 && i + l <= RS_N; l++) {
            if (((q >> (8 * l)) & 0xFF) != 0) continue;
            // a polynomial of degree deg_lambda <= 23 has at most that many roots
            root[count_roots] = i + l;
            loc[count_roots] = RS_N - (i + l);
            count_roots++;
        }
    }
    return count_roots;
}

// The code reaches only 2*errors + erasures <= 23, the errors being the
// located positions that are not erasures; a wider pattern is a guess.
bool within_reach(const int* loc, int count_roots, const int* erasures, int count) {
    int errors = 0;
    for (int j = 0; j < count_roots; j++) {
        bool erased = false;
        for (int i = 0; i < count; i++) erased = erased || erasures[i] == loc[j];
        if (!erased) errors++;
    }
    return 2 * errors + count <= RS_CHECK;
}

// omega(x) = S(x)*lambda(x) mod x^23, in power form, lambda in power form.
// Returns deg(omega) (0 when omega is zero).
int error_evaluator(const Syndromes& s, const int lambda[RS_CHECK + 1], int deg_lambda, int omega[RS_CHECK + 1]) {
    const int* syn = s.log;
    int deg_omega = 0;
    for (int i = 0; i < RS_CHECK; i++) {
        int tmp = 0;
        for (int j = (deg_lambda < i) ? deg_lambda : i; j >= 0; j--) {
            if (syn[i + 1 - j] != A0 && lambda[j] != A0) tmp ^= EXP_EXT[syn[i + 1 - j] + lambda[j]];
        }
        if (tmp != 0) deg_omega = i;
        omega[i] = gf_log[tmp];
    }
    omega[RS_CHECK] = A0;
    return deg_omega;
}

// Forney: the error value at each root, value = omega(alpha^root) /
// lambda'(alpha^root), lambda in power form; the textbook's factor
// alpha^(root*(1-1)) is 1, the first root of g(x) being alpha^1.  false when
// lambda' vanishes at a root: no correction can be found.
bool forney(const Syndromes& s, const int lambda[RS_CHECK + 1], int deg_lambda, const int root[RS_CHECK],
            int count_roots, int value[RS_CHECK]) {
    int omega[RS_CHECK + 1];
    const int deg_omega = error_evaluator(s, lambda, deg_lambda, omega);
    for (int j = count_roots - 1; j >= 0; j--) {
        // powers of alpha^root kept reduced step by step: i*root mod 255
        const int rho = root[j] == RS_N ? 0 : root[j];
        int num = 0;
        for (int i = 0, e = 0; i <= deg_omega; i++, e = reduce_once(e + rho)) {
            if (omega[i] != A0) num ^= EXP_EXT[omega[i] + e];
        }
        int den = 0;
        // lambda'(x) holds only the odd terms of lambda(x)
        const int two_rho = reduce_once(2 * rho);
        const int top = ((deg_lambda < RS_CHECK - 1) ? deg_lambda : RS_CHECK - 1) & ~1;
        for (int i = 0, e = 0; i <= top; i += 2, e = reduce_once(e + two_rho)) {
            if (lambda[i + 1] != A0) den ^= EXP_EXT[lambda[i + 1] + e];
        }
        if (den == 0) return false;
        value[j] = (num == 0) ? 0 : EXP_EXT[gf_log[num] + 255 - gf_log[den]];
    }
    return true;
}

// Check: the corrections must cancel every syndrome, E(alpha^i) == S_i for
// i = 1 .. 23, E(x) the sum of value_j x^loc_j.
bool corrections_cancel(const Syndromes& s, const int value[RS_CHECK], const int loc[RS_CHECK], int count_roots) {
    int term[RS_CHECK];  // log of value_j * alpha^(i*loc_j), or A0
    for (int j = 0; j < count_roots; j++) term[j] = value[j] == 0 ? A0 : gf_log[value[j]];
    for (int i = 1; i <= RS_CHECK; i++) {
        int e = 0;
        for (int j = 0; j < count_roots; j++) {
            if (term[j] == A0) continue;
            term[j] = reduce_once(term[j] + loc[j]);
            e ^= gf_exp[term[j]];
        }
        if (e != s.value[i]) return false;
    }
    return true;
}

// The decode of a word that is not a codeword, from its syndromes.  The
// values are found first and applied only once they make a codeword.
int correct(unsigned char* codeword, const Syndromes& s, const int* erasures, int count) {
    int lambda[RS_CHECK + 1];
    erasure_locator(erasures, count, lambda);
    berlekamp_massey(s, count, lambda);
    const int deg_lambda = degree(lambda);

    int root[RS_CHECK];
    int loc[RS_CHECK];
    const int count_roots = chien_search(lambda, deg_lambda, root, loc);
    // deg(lambda) != number of roots => uncorrectable
    if (count_roots != deg_lambda) return -1;
    if (!within_reach(loc, count_roots, erasures, count)) return -1;

    for (int i = 0; i <= RS_CHECK; i++) lambda[i] = gf_log[lambda[i]];
    int value[RS_CHECK];
    if (!forney(s, lambda, deg_lambda, root, count_roots, value)) return -1;
    if (!corrections_cancel(s, value, loc, count_roots)) return -1;

    for (int j = 0; j < count_roots; j++) codeword[loc[j]] ^= static_cast<unsigned char>(value[j]);
    return count_roots;
}

}  // namespace

int rs_decode(unsigned char* codeword, const int* erasures, int erasure_count) {
    if (!erasures_valid(erasures, erasure_count)) return -1;
    Syndromes s;
    if (!form_syndromes(codeword, s)) return 0;
    return correct(codeword, s, erasures, erasure_count);
}

int rs_decode_with_syndromes(unsigned char* codeword, const unsigned char* syndromes, const int* erasures,
                             int erasure_count) {
    if (!erasures_valid(erasures, erasure_count)) return -1;
    Syndromes s;
    if (!take_syndromes(syndromes, s)) return 0;
    return correct(codeword, s, erasures, erasure_count);
}

}  // namespace fd
