#include "codec/cpu_features.h"

#ifdef FDRECOVER_X86
#include <cpuid.h>
#endif

namespace fd {

namespace {

// The processor's answers, asked of it with the three questions the
// features need (cpuid), not through the runtime's __builtin_cpu_supports,
// whose set-up asks a dozen at every start of the program: in a virtual
// machine each is a trap to the hypervisor, some 6 us.
CpuidAnswers asked() {
    CpuidAnswers a;
#ifdef FDRECOVER_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    a.highest_leaf = eax;
    if (a.highest_leaf < 1) return a;
    __cpuid(1, eax, ebx, ecx, edx);
    a.leaf1_ecx = ecx;
    a.leaf1_edx = edx;
    if ((ecx & bit_OSXSAVE) != 0) {
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        a.xcr0 = lo;
    }
    if (a.highest_leaf < 7) return a;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    a.leaf7_ebx = ebx;
#endif
    return a;
}

const CpuFeatures& features() {
    static const CpuFeatures f = features_of(asked());
    return f;
}

// The bits of the answers (as <cpuid.h> names them).
constexpr unsigned SSE2_EDX = 1u << 26, SSSE3_ECX = 1u << 9, OSXSAVE_ECX = 1u << 27, AVX_ECX = 1u << 28,
                   AVX2_EBX = 1u << 5;
constexpr unsigned XCR0_SSE_AND_AVX = 6;
#ifdef FDRECOVER_X86
static_assert(SSE2_EDX == bit_SSE2 && SSSE3_ECX == bit_SSSE3 && OSXSAVE_ECX == bit_OSXSAVE && AVX_ECX == bit_AVX &&
                  AVX2_EBX == bit_AVX2,
              "the bits are cpuid's");
#endif

}  // namespace

CpuFeatures features_of(const CpuidAnswers& a) {
    CpuFeatures f;
    if (a.highest_leaf < 1) return f;
    f.sse2 = (a.leaf1_edx & SSE2_EDX) != 0;
    f.ssse3 = (a.leaf1_ecx & SSSE3_ECX) != 0;
    // AVX2 also needs the system to save the wide registers: AVX and XSAVE
    // enabled by it (OSXSAVE), and the SSE and AVX state in XCR0
    const bool avx_state = (a.leaf1_ecx & OSXSAVE_ECX) != 0 && (a.leaf1_ecx & AVX_ECX) != 0 &&
                           (a.xcr0 & XCR0_SSE_AND_AVX) == XCR0_SSE_AND_AVX;
    f.avx2 = a.highest_leaf >= 7 && avx_state && (a.leaf7_ebx & AVX2_EBX) != 0;
    return f;
}

bool cpu_has_sse2() { return features().sse2; }
bool cpu_has_ssse3() { return features().ssse3; }
bool cpu_has_avx2() { return features().avx2; }

}  // namespace fd
