// The textbook errors-and-erasures decoder, step by step as it is defined:
// syndromes by direct evaluation, Berlekamp-Massey, Chien search over all 255
// steps, Forney, with the same refusals as rs_decode.  Slow and plain; the
// fast decoder must give the same result and the same bytes for every word.
#include "tests/support/textbook_rs_decoder.h"

#include "codec/rs_decoder.h"

namespace fdtest {

using fd::gf_exp;
using fd::gf_log;
using fd::gf_mod255;
using fd::LOG_ZERO;
using fd::RS_CHECK;
using fd::RS_N;

namespace {

constexpr int A0 = LOG_ZERO;

// Erasure lists are checked against this before any work is done.
bool erasures_valid(const int* erasures, int count) {
    if (count < 0 || count > RS_CHECK) return false;
    if (count > 0 && erasures == nullptr) return false;
    bool seen[RS_N] = {};
    for (int i = 0; i < count; i++) {
        const int u = erasures[i];
        if (u < 0 || u >= RS_N || seen[u]) return false;
        seen[u] = true;
    }
    return true;
}

}  // namespace

int textbook_rs_decode(unsigned char* codeword, const int* erasures, int erasure_count) {
    if (!erasures_valid(erasures, erasure_count)) return -1;
    const int count = erasure_count;

    // received word in power form
    int w[RS_N];
    for (int t = RS_N - 1; t >= 0; t--) w[t] = gf_log[codeword[t]];

    // form the syndromes: evaluate c(x) at alpha^1 .. alpha^23
    int syn_value[RS_CHECK + 1] = {};  // S_i in value form, index 1 .. 23
    int syn[RS_CHECK + 1];             // s_i = log S_i
    int syn_or = 0;
    for (int i = 1; i <= RS_CHECK; i++) {
        int s = 0;
        int it = 0;  // i*t, accumulated
        for (int t = 0; t < RS_N; t++, it += i) {
            if (w[t] != A0) s ^= gf_exp[gf_mod255(w[t] + it)];
        }
        syn_value[i] = s;
        syn_or |= s;
        syn[i] = gf_log[s];
    }
    if (syn_or == 0) return 0;

    // lambda(x) starts as the erasure locator: prod (1 + alpha^u x)
    int lambda[RS_CHECK + 1] = {1};
    if (count > 0) {
        lambda[1] = gf_exp[erasures[0]];
        for (int i = 1; i < count; i++) {
            const int u = erasures[i];
            for (int j = i + 1; j > 0; j--) {
                if (lambda[j - 1] != 0) lambda[j] ^= gf_exp[gf_mod255(u + gf_log[lambda[j - 1]])];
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
            if (lambda[i] != 0 && syn[r - i] != A0)
                discr_r ^= gf_exp[gf_mod255(gf_log[lambda[i]] + syn[r - i])];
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
                t_poly[i + 1] = lambda[i + 1] ^ gf_exp[gf_mod255(discr_r + b[i])];
            else
                t_poly[i + 1] = lambda[i + 1];
        }
        if (2 * el <= r + count - 1) {
            el = r + count - el;
            // B(x) <- inv(discr_r) * lambda(x)
            for (int i = 0; i <= RS_CHECK; i++)
                b[i] = (lambda[i] == 0) ? A0 : gf_mod255(gf_log[lambda[i]] - discr_r + 255);
        } else {
            // B(x) <- x*B(x)
            for (int i = RS_CHECK; i > 0; i--) b[i] = b[i - 1];
            b[0] = A0;
        }
        for (int i = 0; i <= RS_CHECK; i++) lambda[i] = t_poly[i];
    }

    // lambda to power form; find deg(lambda)
    int deg_lambda = 0;
    for (int i = 0; i <= RS_CHECK; i++) {
        lambda[i] = gf_log[lambda[i]];
        if (lambda[i] != A0) deg_lambda = i;
    }

    // Chien search: find the roots of lambda(x) by trying alpha^1 .. alpha^255
    int reg[RS_CHECK + 1];
    for (int j = 1; j <= RS_CHECK; j++) reg[j] = lambda[j];
    int root[RS_CHECK];
    int loc[RS_CHECK];
    int count_roots = 0;
    for (int i = 1; i <= RS_N; i++) {
        int q = 1;  // lambda_0 is always 1
        for (int j = deg_lambda; j > 0; j--) {
            if (reg[j] != A0) {
                reg[j] = gf_mod255(reg[j] + j);
                q ^= gf_exp[reg[j]];
            }
        }
        if (q != 0) continue;
        // a polynomial of degree deg_lambda <= 23 has at most that many roots
        root[count_roots] = i;
        loc[count_roots] = RS_N - i;
        count_roots++;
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

    // omega(x) = S(x)*lambda(x) mod x^23, in power form
    int omega[RS_CHECK + 1];
    int deg_omega = 0;
    for (int i = 0; i < RS_CHECK; i++) {
        int tmp = 0;
        for (int j = (deg_lambda < i) ? deg_lambda : i; j >= 0; j--) {
            if (syn[i + 1 - j] != A0 && lambda[j] != A0)
                tmp ^= gf_exp[gf_mod255(syn[i + 1 - j] + lambda[j])];
        }
        if (tmp != 0) deg_omega = i;
        omega[i] = gf_log[tmp];
    }
    omega[RS_CHECK] = A0;

    // Forney: error value at loc = alpha^(root*(1-1)) * omega(alpha^root) / lambda'(alpha^root).
    // The values are found first and applied only once they make a codeword.
    int value[RS_CHECK];
    for (int j = count_roots - 1; j >= 0; j--) {
        int num1 = 0;
        for (int i = deg_omega; i >= 0; i--) {
            if (omega[i] != A0) num1 ^= gf_exp[gf_mod255(omega[i] + i * root[j])];
        }
        const int num2 = gf_exp[0];
        int den = 0;
        // lambda'(x) holds only the odd terms of lambda(x)
        for (int i = ((deg_lambda < RS_CHECK - 1) ? deg_lambda : RS_CHECK - 1) & ~1; i >= 0; i -= 2) {
            if (lambda[i + 1] != A0) den ^= gf_exp[gf_mod255(lambda[i + 1] + i * root[j])];
        }
        if (den == 0) return -1;
        value[j] = (num1 == 0)
                       ? 0
                       : gf_exp[gf_mod255(gf_log[num1] + gf_log[num2] + 255 - gf_log[den])];
    }

    // the corrections must cancel every syndrome: E(alpha^i) == S_i for i = 1 .. 23
    for (int i = 1; i <= RS_CHECK; i++) {
        int e = 0;
        for (int j = 0; j < count_roots; j++) {
            if (value[j] != 0) e ^= gf_exp[gf_mod255(gf_log[value[j]] + i * loc[j])];
        }
        if (e != syn_value[i]) return -1;
    }

    for (int j = 0; j < count_roots; j++) codeword[loc[j]] ^= static_cast<unsigned char>(value[j]);
    return count_roots;
}

}  // namespace fdtest
