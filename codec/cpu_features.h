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

namespace fd {

bool cpu_has_sse2();
bool cpu_has_ssse3();
bool cpu_has_avx2();

}  // namespace fd

#endif
