#include "codec/cpu_features.h"

namespace fd {

namespace {

struct Features {
    bool sse2 = false, ssse3 = false, avx2 = false;
    Features() {
#ifdef FDRECOVER_X86
        // may run before the runtime's own constructors have filled the answers
        __builtin_cpu_init();
        sse2 = __builtin_cpu_supports("sse2");
        ssse3 = __builtin_cpu_supports("ssse3");
        // AVX2 also needs the system to save the wide registers; the runtime's
        // answer includes that check
        avx2 = __builtin_cpu_supports("avx2");
#endif
    }
};

const Features& features() {
    static const Features f;
    return f;
}

}  // namespace

bool cpu_has_sse2() { return features().sse2; }
bool cpu_has_ssse3() { return features().ssse3; }
bool cpu_has_avx2() { return features().avx2; }

}  // namespace fd
