// Peterson-Gorenstein-Zierler with erasures, then the error values from a
// linear system.
//
// A word r = c + y with faults y_p at positions p: the syndromes are
// S_i = r(alpha^i) = sum_p y_p X_p^i (i = 1 .. 23, X_p = alpha^p).  The
// erasures give Gamma(x) = prod (1 + alpha^u x); the unknown errors add
// Lambda(x) = 1 + Lambda_1 x + ... + Lambda_v x^v.  Their product has every
// X_p^-1 as a root, so for i = e+v+1 .. 23
//     sum_{a=0..v} Lambda_a T_{i-a} = 0,  T_m = sum_{b=0..e} Gamma_b S_{m-b},
// v linear equations (or more) in Lambda_1 .. Lambda_v.  For v = 0, 1, ...
// while 2v + e <= 23: solve them, take the v roots of Lambda by trying every
// position, solve sum_p y_p X_p^j = S_j (j = 1 .. e+v) for the values, and
// accept the first v whose correction leaves every syndrome zero.  Within
// the code's reach the codeword is unique, so the first accepted v is the
// true error count, and no smaller one can pass.
#include "tests/support/linear_algebra_rs_decoder.h"

#include <cstring>

namespace fdtest {

namespace {

constexpr int N = 255;
constexpr int CHECK = 23;

using Symbol = unsigned char;

// GF(2^8) on x^8 + x^4 + x^3 + x^2 + 1, alpha = x, built by doubling.
struct Field {
    Symbol exp[2 * N];
    int log[256];

    Field() {
        unsigned x = 1;
        for (int e = 0; e < N; e++) {
            exp[e] = exp[e + N] = static_cast<Symbol>(x);
            log[x] = e;
            x <<= 1;
            if (x & 0x100) x ^= 0x11D;
        }
        log[0] = -1;
    }
    Symbol mul(Symbol a, Symbol b) const { return (a == 0 || b == 0) ? 0 : exp[log[a] + log[b]]; }
    Symbol inv(Symbol a) const { return exp[(N - log[a]) % N]; }
    Symbol alpha_to(int e) const { return exp[((e % N) + N) % N]; }
};

const Field& gf() {
    static const Field f;
    return f;
}

// S_1 .. S_23 of word (index 0 unused); true when all are zero.
bool syndromes(const Symbol* word, Symbol s[CHECK + 1]) {
    const Field& f = gf();
    bool zero = true;
    s[0] = 0;
    for (int i = 1; i <= CHECK; i++) {
        const Symbol x = f.alpha_to(i);
        Symbol acc = 0;
        for (int t = N - 1; t >= 0; t--) acc = static_cast<Symbol>(f.mul(acc, x) ^ word[t]);  // Horner
        s[i] = acc;
        zero = zero && acc == 0;
    }
    return zero;
}

// Solves the system a (rows x cols, right-hand side in column cols) by
// Gauss-Jordan elimination, in place.  False when it has no solution; free
// unknowns are set to 0.
bool solve(Symbol a[CHECK][CHECK + 1], int rows, int cols, Symbol* x) {
    const Field& f = gf();
    int pivot_col[CHECK];
    int rank = 0;
    for (int c = 0; c < cols && rank < rows; c++) {
        int p = rank;
        while (p < rows && a[p][c] == 0) p++;
        if (p == rows) continue;
        for (int j = 0; j <= cols; j++) {
            const Symbol t = a[p][j];
            a[p][j] = a[rank][j];
            a[rank][j] = t;
        }
        const Symbol scale = f.inv(a[rank][c]);
        for (int j = 0; j <= cols; j++) a[rank][j] = f.mul(a[rank][j], scale);
        for (int r = 0; r < rows; r++) {
            if (r == rank || a[r][c] == 0) continue;
            const Symbol factor = a[r][c];
            for (int j = 0; j <= cols; j++) a[r][j] ^= f.mul(factor, a[rank][j]);
        }
        pivot_col[rank++] = c;
    }
    for (int r = rank; r < rows; r++) {
        if (a[r][cols] != 0) return false;
    }
    for (int c = 0; c < cols; c++) x[c] = 0;
    for (int r = 0; r < rank; r++) x[pivot_col[r]] = a[r][cols];
    return true;
}

bool erasures_valid(const int* erasures, int count) {
    if (count < 0 || count > CHECK || (count > 0 && erasures == nullptr)) return false;
    bool seen[N] = {};
    for (int i = 0; i < count; i++) {
        if (erasures[i] < 0 || erasures[i] >= N || seen[erasures[i]]) return false;
        seen[erasures[i]] = true;
    }
    return true;
}

// Tries v unknown errors besides the e erasures; on success fills the
// corrected word and returns true.
bool try_errors(const Symbol* word, const Symbol s[CHECK + 1], const int* erasures, int e, const Symbol t[CHECK + 1],
                int v, Symbol corrected[N]) {
    const Field& f = gf();
    // Lambda_1 .. Lambda_v from the equations i = e+v+1 .. 23
    Symbol a[CHECK][CHECK + 1];
    const int rows = CHECK - e - v;
    for (int r = 0; r < rows; r++) {
        const int i = e + v + 1 + r;
        for (int col = 0; col < v; col++) a[r][col] = t[i - (col + 1)];
        a[r][v] = t[i];
    }
    Symbol lambda[CHECK + 1] = {1};
    if (!solve(a, rows, v, lambda + 1)) return false;

    // its roots X_p^-1, one position p each, none of them erased
    bool erased[N] = {};
    for (int i = 0; i < e; i++) erased[erasures[i]] = true;
    int positions[CHECK];
    int m = 0;
    for (int i = 0; i < e; i++) positions[m++] = erasures[i];
    int roots = 0;
    for (int p = 0; p < N; p++) {
        const Symbol x = f.alpha_to(-p);
        Symbol value = 0;
        for (int k = v; k >= 0; k--) value = static_cast<Symbol>(f.mul(value, x) ^ lambda[k]);
        if (value != 0) continue;
        if (erased[p] || ++roots > v) return false;
        positions[m++] = p;
    }
    if (roots != v) return false;

    // the values: sum_p y_p X_p^j = S_j for j = 1 .. m
    for (int j = 1; j <= m; j++) {
        for (int col = 0; col < m; col++) a[j - 1][col] = f.alpha_to(j * positions[col]);
        a[j - 1][m] = s[j];
    }
    Symbol y[CHECK];
    if (!solve(a, m, m, y)) return false;
    std::memcpy(corrected, word, N);
    for (int col = 0; col < m; col++) corrected[positions[col]] ^= y[col];
    Symbol check[CHECK + 1];
    return syndromes(corrected, check);
}

}  // namespace

int linear_algebra_rs_decode(unsigned char* codeword, const int* erasures, int erasure_count) {
    if (!erasures_valid(erasures, erasure_count)) return -1;
    const Field& f = gf();
    const int e = erasure_count;
    Symbol s[CHECK + 1];
    if (syndromes(codeword, s)) return 0;

    // Gamma, then the syndromes it leaves: T_m for m = e+1 .. 23
    Symbol gamma[CHECK + 1] = {1};
    for (int i = 0; i < e; i++) {
        const Symbol x = f.alpha_to(erasures[i]);
        for (int k = i + 1; k >= 1; k--) gamma[k] ^= f.mul(gamma[k - 1], x);
    }
    Symbol t[CHECK + 1] = {};
    for (int m = e + 1; m <= CHECK; m++) {
        for (int b = 0; b <= e; b++) t[m] ^= f.mul(gamma[b], s[m - b]);
    }

    Symbol corrected[N];
    for (int v = 0; 2 * v + e <= CHECK; v++) {
        if (try_errors(codeword, s, erasures, e, t, v, corrected)) {
            std::memcpy(codeword, corrected, N);
            return e + v;
        }
    }
    return -1;
}

}  // namespace fdtest
