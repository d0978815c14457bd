#include "codec/cpu_features.h"

#ifdef FDRECOVER_X86
#include <cpuid.h>
#endif

namespace fd {

namespace {

// Asked of the processor itself with the three questions these answers
// need (cpuid), not through the runtime's __builtin_cpu_supports, whose
// set-up asks a dozen at every start of the program: in a virtual machine
// each is a trap to the hypervisor, some 6 us.
struct Features {
    bool sse2 = false, ssse3 = false, avx2 = false;
    Features() {
#ifdef FDRECOVER_X86
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        __cpuid(0, eax, ebx, ecx, edx);
        const unsigned highest = eax;
        if (highest < 1) return;
        __cpuid(1, eax, ebx, ecx, edx);
        sse2 = (edx & bit_SSE2) != 0;
        ssse3 = (ecx & bit_SSSE3) != 0;
        // AVX2 also needs the system to save the wide registers: AVX and
        // XSAVE enabled by it (OSXSAVE), and the SSE and AVX state in XCR0
        const bool avx_state = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0 && (xcr0() & 6u) == 6u;
        if (highest < 7 || !avx_state) return;
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        avx2 = (ebx & bit_AVX2) != 0;
#endif
    }

#ifdef FDRECOVER_X86
    // The extended control register 0: which register states the system saves.
    static unsigned xcr0() {
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        return lo;
    }
#endif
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
