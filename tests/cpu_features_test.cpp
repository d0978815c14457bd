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

// The answers' meaning, case by case: AVX2 only where leaf 7 is there to
// say so and the system saves the AVX registers.
TEST(CpuFeatures, from_the_answers) {
    constexpr unsigned SSE2 = 1u << 26, SSSE3 = 1u << 9, OSXSAVE = 1u << 27, AVX = 1u << 28, AVX2 = 1u << 5;
    const struct {
        const char* name;
        fd::CpuidAnswers answers;
        bool sse2, ssse3, avx2;
    } cases[] = {
        {"no leaf 1", {0, SSSE3 | OSXSAVE | AVX, SSE2, AVX2, 6}, false, false, false},
        {"SSE2 only", {1, 0, SSE2, 0, 0}, true, false, false},
        {"SSSE3, no leaf 7", {6, SSSE3 | OSXSAVE | AVX, SSE2, AVX2, 6}, true, true, false},
        {"AVX2", {7, SSSE3 | OSXSAVE | AVX, SSE2, AVX2, 7}, true, true, true},
        {"AVX2, the system not saving the AVX registers", {7, SSSE3 | OSXSAVE | AVX, SSE2, AVX2, 3}, true, true, false},
        {"AVX2 without OSXSAVE", {7, SSSE3 | AVX, SSE2, AVX2, 7}, true, true, false},
        {"AVX2 without AVX", {13, SSSE3 | OSXSAVE, SSE2, AVX2, 7}, true, true, false},
    };
    for (const auto& c : cases) {
        const fd::CpuFeatures f = fd::features_of(c.answers);
        EXPECT_EQ(f.sse2, c.sse2) << c.name;
        EXPECT_EQ(f.ssse3, c.ssse3) << c.name;
        EXPECT_EQ(f.avx2, c.avx2) << c.name;
    }
}

}  // namespace
