#include "codec/rs_encoder.h"

#include "codec/rs_decoder.h"

namespace fd {

namespace {

// The codeword's roots are alpha^1 .. alpha^23 with byte t the coefficient of
// x^t.  Read backwards (byte t as the coefficient of x^(254-t)) the same bytes
// form a word with roots alpha^-1 .. alpha^-23, i.e. alpha^232 .. alpha^254,
// in which the payload sits at the high powers: the classic systematic form.
// So the check symbols are the remainder of the reversed payload times x^23
// modulo g*(x) = prod (x - alpha^(232+j)), j = 0 .. 22, computed by the usual
// feedback shift register.
constexpr int FIRST_REVERSED_ROOT = 232;

// g*(x) in power form, genpoly[i] the coefficient of x^i; built on first use
// from the current tables.
struct ReversedGenerator {
    int genpoly[RS_CHECK + 1];

    ReversedGenerator() {
        int g[RS_CHECK + 1] = {1};
        for (int i = 0; i < RS_CHECK; i++) {
            const int root = FIRST_REVERSED_ROOT + i;
            // g(x) <- g(x) * (x + alpha^root)
            g[i + 1] = 1;
            for (int j = i; j > 0; j--) {
                g[j] = (g[j] != 0) ? g[j - 1] ^ gf_exp[gf_mod255(gf_log[g[j]] + root)] : g[j - 1];
            }
            g[0] = gf_exp[gf_mod255(gf_log[g[0]] + root)];
        }
        for (int i = 0; i <= RS_CHECK; i++) genpoly[i] = gf_log[g[i]];
    }
};

}  // namespace

void rs_encode(unsigned char* codeword) {
    static const ReversedGenerator gen;
    // parity[0] is the highest-order remainder coefficient: byte 232
    unsigned char* parity = codeword + RS_K;
    for (int i = 0; i < RS_CHECK; i++) parity[i] = 0;
    for (int i = 0; i < RS_K; i++) {
        const int feedback = gf_log[codeword[i] ^ parity[0]];
        for (int j = 0; j < RS_CHECK - 1; j++) {
            parity[j] = parity[j + 1];
            if (feedback != LOG_ZERO)
                parity[j] ^= static_cast<unsigned char>(
                    gf_exp[gf_mod255(feedback + gen.genpoly[RS_CHECK - 1 - j])]);
        }
        parity[RS_CHECK - 1] = (feedback != LOG_ZERO)
                                   ? static_cast<unsigned char>(gf_exp[gf_mod255(feedback + gen.genpoly[0])])
                                   : 0;
    }
}

}  // namespace fd
