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

// exp_ext[e] = alpha^(e mod 255) for 0 <= e < 765: a sum of two or three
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

constexpr ExtendedExp exp_ext = build_extended_exp();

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

}  // namespace

int rs_decode(unsigned char* codeword, const int* erasures, int erasure_count) {
    if (!erasures_valid(erasures, erasure_count)) return -1;
    const int count = erasure_count;

    // a codeword leaves no remainder modulo g(x): then every syndrome is zero
    std::uint64_t rem[3];
    remainder(codeword, rem);
    if ((rem[0] | rem[1] | rem[2]) == 0) return 0;

    // form the syndromes: S_i = c(alpha^i) = R(alpha^i), i = 1 .. 23, by
    // Horner's rule over the 23 remainder coefficients
    unsigned char rem_coef[RS_CHECK];
    for (int k = 0; k < RS_CHECK; k++) rem_coef[k] = static_cast<unsigned char>(rem[k / 8] >> (8 * (k % 8)));
    int syn_value[RS_CHECK + 1] = {};  // S_i in value form, index 1 .. 23
    int syn[RS_CHECK + 1];             // s_i = log S_i
    for (int i = 1; i <= RS_CHECK; i++) {
        const unsigned char* times_alpha_i = ROOT_PRODUCTS.full[i];
        unsigned s = 0;
        for (int k = RS_CHECK - 1; k >= 0; k--) s = times_alpha_i[s] ^ rem_coef[k];
        syn_value[i] = static_cast<int>(s);
        syn[i] = gf_log[s];
    }

    // lambda(x) starts as the erasure locator: prod (1 + alpha^u x)
    int lambda[RS_CHECK + 1] = {1};
    if (count > 0) {
        lambda[1] = gf_exp[erasures[0]];
        for (int i = 1; i < count; i++) {
            const int u = erasures[i];
            for (int j = i + 1; j > 0; j--) {
                if (lambda[j - 1] != 0) lambda[j] ^= exp_ext[u + gf_log[lambda[j - 1]]];
            }
        }
    }
    int b[RS_CHECK + 1];
    for (int i = 0; i <= RS_CHECK; i++) b[i] = gf_log[lambda[i]];

    // Berlekamp-Massey: find the error+erasure locator lambda(x)
    int el = count;
    for (int r = count + 1; r <= RS_CHECK; r++) {
        // discrepancy at step r, in power form
        int discr_r = 0;
        for (int i = 0; i < r; i++) {
            if (lambda[i] != 0 && syn[r - i] != A0) discr_r ^= exp_ext[gf_log[lambda[i]] + syn[r - i]];
        }
        discr_r = gf_log[discr_r];
        if (discr_r == A0) {
            // B(x) <- x*B(x)
            for (int i = RS_CHECK; i > 0; i--) b[i] = b[i - 1];
            b[0] = A0;
            continue;
        }
        // T(x) <- lambda(x) - discr_r*x*B(x)
        int t_poly[RS_CHECK + 1];
        t_poly[0] = lambda[0];
        for (int i = 0; i < RS_CHECK; i++) {
            if (b[i] != A0)
                t_poly[i + 1] = lambda[i + 1] ^ exp_ext[discr_r + b[i]];
            else
                t_poly[i + 1] = lambda[i + 1];
        }
        if (2 * el <= r + count - 1) {
            el = r + count - el;
            // B(x) <- inv(discr_r) * lambda(x)
            for (int i = 0; i <= RS_CHECK; i++)
                b[i] = (lambda[i] == 0) ? A0 : reduce_once(gf_log[lambda[i]] - discr_r + 255);
        } else {
            // B(x) <- x*B(x)
            for (int i = RS_CHECK; i > 0; i--) b[i] = b[i - 1];
            b[0] = A0;
        }
        for (int i = 0; i <= RS_CHECK; i++) lambda[i] = t_poly[i];
    }

    // deg(lambda); lambda in power form for Forney
    int deg_lambda = 0;
    for (int i = 0; i <= RS_CHECK; i++) {
        if (lambda[i] != 0) deg_lambda = i;
    }

    // Chien search: lambda(alpha^i) for i = 1 .. 255, eight points a step;
    // reg_j = lambda_j * alpha^(i*j) at the step's first point i
    unsigned char reg[RS_CHECK + 1];
    for (int j = 1; j <= deg_lambda; j++) reg[j] = ROOT_PRODUCTS.full[j][lambda[j]];
    int root[RS_CHECK];
    int loc[RS_CHECK];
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

    // deg(lambda) != number of roots => uncorrectable
    if (count_roots != deg_lambda) return -1;

    // the code reaches only 2*errors + erasures <= 23; a wider pattern is a guess
    {
        int errors = 0;
        for (int j = 0; j < count_roots; j++) {
            bool erased = false;
            for (int i = 0; i < count; i++) erased = erased || erasures[i] == loc[j];
            if (!erased) errors++;
        }
        if (2 * errors + count > RS_CHECK) return -1;
    }

    for (int i = 0; i <= RS_CHECK; i++) lambda[i] = gf_log[lambda[i]];

    // omega(x) = S(x)*lambda(x) mod x^23, in power form
    int omega[RS_CHECK + 1];
    int deg_omega = 0;
    for (int i = 0; i < RS_CHECK; i++) {
        int tmp = 0;
        for (int j = (deg_lambda < i) ? deg_lambda : i; j >= 0; j--) {
            if (syn[i + 1 - j] != A0 && lambda[j] != A0) tmp ^= exp_ext[syn[i + 1 - j] + lambda[j]];
        }
        if (tmp != 0) deg_omega = i;
        omega[i] = gf_log[tmp];
    }
    omega[RS_CHECK] = A0;

    // Forney: error value at loc = alpha^(root*(1-1)) * omega(alpha^root) / lambda'(alpha^root).
    // The values are found first and applied only once they make a codeword.
    int value[RS_CHECK];
    for (int j = count_roots - 1; j >= 0; j--) {
        // powers of alpha^root kept reduced step by step: i*root mod 255
        const int rho = root[j] == RS_N ? 0 : root[j];
        int num1 = 0;
        for (int i = 0, e = 0; i <= deg_omega; i++, e = reduce_once(e + rho)) {
            if (omega[i] != A0) num1 ^= exp_ext[omega[i] + e];
        }
        const int num2 = gf_exp[0];
        int den = 0;
        // lambda'(x) holds only the odd terms of lambda(x)
        const int two_rho = reduce_once(2 * rho);
        const int top = ((deg_lambda < RS_CHECK - 1) ? deg_lambda : RS_CHECK - 1) & ~1;
        for (int i = 0, e = 0; i <= top; i += 2, e = reduce_once(e + two_rho)) {
            if (lambda[i + 1] != A0) den ^= exp_ext[lambda[i + 1] + e];
        }
        if (den == 0) return -1;
        value[j] = (num1 == 0) ? 0 : exp_ext[gf_log[num1] + gf_log[num2] + 255 - gf_log[den]];
    }

    // the corrections must cancel every syndrome: E(alpha^i) == S_i for i = 1 .. 23
    int term[RS_CHECK];  // log of value_j * alpha^(i*loc_j), or A0
    for (int j = 0; j < count_roots; j++) term[j] = value[j] == 0 ? A0 : gf_log[value[j]];
    for (int i = 1; i <= RS_CHECK; i++) {
        int e = 0;
        for (int j = 0; j < count_roots; j++) {
            if (term[j] == A0) continue;
            term[j] = reduce_once(term[j] + loc[j]);
            e ^= gf_exp[term[j]];
        }
        if (e != syn_value[i]) return -1;
    }

    for (int j = 0; j < count_roots; j++) codeword[loc[j]] ^= static_cast<unsigned char>(value[j]);
    return count_roots;
}

}  // namespace fd
