// What the processor offers, asked of it directly: the same answers as the
// compiler's runtime gives (__builtin_cpu_supports, which checks the
// system's saving of the AVX registers for AVX2 as well).
#include <gtest/gtest.h>

#include "codec/cpu_features.h"

namespace {

TEST(CpuFeatures, as_the_compilers_runtime_answers) {
#ifdef FDRECOVER_X86
    __builtin_cpu_init();
    EXPECT_EQ(fd::cpu_has_sse2(), __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(fd::cpu_has_ssse3(), __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(fd::cpu_has_avx2(), __builtin_cpu_supports("avx2") != 0);
#else
    EXPECT_FALSE(fd::cpu_has_sse2() || fd::cpu_has_ssse3() || fd::cpu_has_avx2());
#endif
}

}  // namespace
