// What the processor offers beyond the build's baseline, asked once.  The
// vector kernels are compiled for their instruction sets with function
// attributes and chosen at run time from these answers, so one program runs
// on every x86 processor and uses what each one has.  Elsewhere every answer
// is false and the portable kernels run.
#ifndef FDRECOVER_CODEC_CPU_FEATURES_H
#define FDRECOVER_CODEC_CPU_FEATURES_H

#if defined(__x86_64__) || defined(__i386__)
#define FDRECOVER_X86 1
#endif

// A vector kernel's code in a table of kernels: the code itself where the
// kernel is built (x86), elsewhere nullptr, a kernel this processor lacks.
#ifdef FDRECOVER_X86
#define FDRECOVER_X86_KERNEL(...) __VA_ARGS__
#else
#define FDRECOVER_X86_KERNEL(...) nullptr
#endif

namespace fd {

bool cpu_has_sse2();
bool cpu_has_ssse3();
bool cpu_has_avx2();

// What the processor's answers to cpuid (and xgetbv) say it offers: the
// highest basic leaf, leaf 1's ecx and edx, leaf 7's ebx (read only when
// the highest leaf is 7 or more), and XCR0, which register states the
// system saves (read only when leaf 1 says OSXSAVE).
struct CpuidAnswers {
    unsigned highest_leaf = 0;
    unsigned leaf1_ecx = 0, leaf1_edx = 0;
    unsigned leaf7_ebx = 0;
    unsigned xcr0 = 0;
};

struct CpuFeatures {
    bool sse2 = false, ssse3 = false, avx2 = false;
};

CpuFeatures features_of(const CpuidAnswers& answers);

}  // namespace fd

#endif
