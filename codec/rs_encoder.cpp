#include "codec/rs_encoder.h"

#include "codec/rs_field.h"

namespace fd {

// With the payload P(x) in the low powers and the check symbols Q(x) from
// x^232 up, c(x) = P(x) + x^232 Q(x).  g(x) divides x^255 - 1, so x^255 = 1
// modulo g, and c(x) = 0 modulo g exactly when Q(x) = x^23 P(x) mod g(x):
// the remainder of the usual feedback shift register, fed with the payload
// from its highest coefficient, c_231, down.
void rs_encode(unsigned char* codeword) {
    // rem[k] is the coefficient of x^k of the remainder so far
    unsigned char* rem = codeword + RS_K;
    for (int k = 0; k < RS_CHECK; k++) rem[k] = 0;
    for (int t = RS_K - 1; t >= 0; t--) {
        const int feedback = gf_log[codeword[t] ^ rem[RS_CHECK - 1]];
        // R(x) <- x*R(x) + feedback*(x^23 mod g), the top coefficient dropped
        for (int k = RS_CHECK - 1; k > 0; k--) {
            rem[k] = rem[k - 1];
            if (feedback != LOG_ZERO)
                rem[k] ^= static_cast<unsigned char>(gf_exp[gf_mod255(feedback + gf_log[GENERATOR.coef[k]])]);
        }
        rem[0] = feedback != LOG_ZERO
                     ? static_cast<unsigned char>(gf_exp[gf_mod255(feedback + gf_log[GENERATOR.coef[0]])])
                     : 0;
    }
}

}  // namespace fd
