// The field GF(2^8) of the RS(255, 232) code and the code's generator: the
// one place that holds the primitive polynomial, the exp/log tables, the
// products by alpha^i and g(x).  Every table is a constant, built while
// compiling, so it is complete before any use and no call order can find it
// half made.
//
// Symbol order: byte t of a codeword is the coefficient of x^t.  A word c(x)
// is a codeword exactly when c(alpha^j) = 0 for j = 1 .. 23.
#ifndef FDRECOVER_CODEC_RS_FIELD_H
#define FDRECOVER_CODEC_RS_FIELD_H

namespace fd {

constexpr int RS_N = 255;      // symbols per codeword
constexpr int RS_K = 232;      // payload symbols
constexpr int RS_CHECK = 23;   // check symbols
constexpr int RS_MAX_ERRORS = RS_CHECK / 2;  // symbol errors a codeword takes without erasures: 11
constexpr int LOG_ZERO = 255;  // power form of the element 0

// Coefficients of x^0 .. x^7 of the primitive polynomial
// p(x) = x^8 + x^4 + x^3 + x^2 + 1; x^8 is implied.
constexpr int PRIM_POLY_COEFFS[8] = {1, 0, 1, 1, 1, 0, 0, 0};

// p(x) as a bit mask, bit k the coefficient of x^k: 0x11D.
constexpr unsigned prim_poly_bits() {
    unsigned p = 1u << 8;
    for (int k = 0; k < 8; k++) p |= static_cast<unsigned>(PRIM_POLY_COEFFS[k] != 0) << k;
    return p;
}
constexpr unsigned PRIM_POLY = prim_poly_bits();

// x mod 255 for x >= 0, by folding (no division).
constexpr int gf_mod255(int x) {
    while (x >= 255) {
        x -= 255;
        x = (x >> 8) + (x & 255);
    }
    return x;
}

struct FieldTables {
    int exp[256];
    int log[256];
};

// The tables, step by step as gf_init builds them: alpha^0 .. alpha^7 are
// the single bits, alpha^8 is p(x)'s lower part, and each further power is
// the last one times x, reduced by p(x) when it overflows.
constexpr FieldTables build_field_tables() {
    FieldTables t{};
    int* gf_exp = t.exp;
    int* gf_log = t.log;
    int mask = 1;
    gf_exp[8] = 0;
    for (int i = 0; i < 8; i++) {
        gf_exp[i] = mask;
        gf_log[mask] = i;
        if (PRIM_POLY_COEFFS[i] != 0) gf_exp[8] ^= mask;
        mask <<= 1;
    }
    gf_log[gf_exp[8]] = 8;
    for (int i = 9; i < 255; i++) {
        if (gf_exp[i - 1] >= 128)
            gf_exp[i] = gf_exp[8] ^ ((gf_exp[i - 1] ^ 128) << 1);
        else
            gf_exp[i] = gf_exp[i - 1] << 1;
        gf_log[gf_exp[i]] = i;
    }
    gf_log[0] = LOG_ZERO;
    gf_exp[255] = 0;
    return t;
}

inline constexpr FieldTables FIELD_TABLES = build_field_tables();

// gf_exp[e] = alpha^e (e = 0 .. 254), gf_exp[LOG_ZERO] = 0;
// gf_log[v] = e with alpha^e = v (v = 1 .. 255), gf_log[0] = LOG_ZERO.
inline constexpr const int (&gf_exp)[256] = FIELD_TABLES.exp;
inline constexpr const int (&gf_log)[256] = FIELD_TABLES.log;

static_assert(gf_exp[8] == static_cast<int>(PRIM_POLY & 0xFF), "alpha^8 is p(x)'s lower part");

// The start of a run: the tables above are already complete, so this
// changes nothing; calling it any number of times, or never, leaves the
// same tables.
inline void gf_init() {}

// a * b in value form.
constexpr int gf_mul(int a, int b) {
    if (a == 0 || b == 0) return 0;
    return gf_exp[gf_mod255(gf_log[a] + gf_log[b])];
}

// Products by alpha^i, i = 0 .. 23: whole bytes, full[i][v] = v * alpha^i,
// and the two nibbles apart (v * alpha^i = low[i][v & 15] ^ high[i][v >> 4])
// for byte shuffles.
struct RootProducts {
    unsigned char full[RS_CHECK + 1][256];
    unsigned char low[RS_CHECK + 1][16];
    unsigned char high[RS_CHECK + 1][16];
};

constexpr RootProducts build_root_products() {
    RootProducts t{};
    for (int i = 0; i <= RS_CHECK; i++) {
        for (int v = 0; v < 256; v++) t.full[i][v] = static_cast<unsigned char>(gf_mul(v, gf_exp[i]));
        for (int v = 0; v < 16; v++) {
            t.low[i][v] = t.full[i][v];
            t.high[i][v] = t.full[i][v << 4];
        }
    }
    return t;
}

inline constexpr RootProducts ROOT_PRODUCTS = build_root_products();

// The generator g(x) = prod (x - alpha^j), j = 1 .. 23, in value form:
// coef[i] is the coefficient of x^i; g is monic, coef[23] = 1.
struct Generator {
    int coef[RS_CHECK + 1];
};

constexpr Generator build_generator() {
    Generator g{};
    g.coef[0] = 1;
    for (int j = 1; j <= RS_CHECK; j++) {
        // g(x) <- g(x) * (x + alpha^j)
        for (int i = j; i > 0; i--) g.coef[i] = g.coef[i - 1] ^ gf_mul(g.coef[i], gf_exp[j]);
        g.coef[0] = gf_mul(g.coef[0], gf_exp[j]);
    }
    return g;
}

inline constexpr Generator GENERATOR = build_generator();

}  // namespace fd

#endif
