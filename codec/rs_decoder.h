// Reed-Solomon RS(255, 232) over GF(2^8): the field tables and the
// errors-and-erasures decoder for one 255-byte codeword.
//
// Symbol order: byte t of a codeword is the coefficient of x^t.  A word c(x)
// is a codeword exactly when c(alpha^j) = 0 for j = 1 .. 23.
#ifndef FDRECOVER_CODEC_RS_DECODER_H
#define FDRECOVER_CODEC_RS_DECODER_H

namespace fd {

constexpr int RS_N = 255;      // symbols per codeword
constexpr int RS_K = 232;      // payload symbols
constexpr int RS_CHECK = 23;   // check symbols
constexpr int LOG_ZERO = 255;  // power form of the element 0

// Field tables, filled by gf_init and read-only afterwards.
// gf_exp[e] = alpha^e (e = 0 .. 254), gf_exp[LOG_ZERO] = 0;
// gf_log[v] = e with alpha^e = v (v = 1 .. 255), gf_log[0] = LOG_ZERO.
extern int gf_exp[256];
extern int gf_log[256];

// Builds gf_exp and gf_log on the primitive polynomial x^8+x^4+x^3+x^2+1.
// Call once before the first decode; calling it again rebuilds the same tables.
void gf_init();

// x mod 255 for x >= 0, by folding (no division).
inline int gf_mod255(int x) {
    while (x >= 255) {
        x -= 255;
        x = (x >> 8) + (x & 255);
    }
    return x;
}

// Corrects codeword[0..254] in place.
//
// erasures: erasure_count positions (0 .. 254, distinct, at most 23) known to
// be unreliable; may be null when erasure_count is 0.  A list that breaks
// these rules is refused with -1.
//
// Returns 0 when the word is a codeword (it is left untouched), n >= 1 when
// n positions (errors and erasures together) were located and corrected with
// 2*errors + erasures <= 23, so that the result is a codeword again; -1 when
// the word cannot be corrected.  On -1 the codeword is unchanged.
// Allocates nothing; touches only the codeword and the read-only tables.
int rs_decode(unsigned char* codeword, const int* erasures, int erasure_count);

}  // namespace fd

#endif
