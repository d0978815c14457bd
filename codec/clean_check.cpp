#include "codec/clean_check.h"

#include <cstdint>
#include <cstring>

#include "codec/clean_check_kernels.h"

namespace fd {

namespace {

using GroupFn = std::uint32_t (*)(const unsigned char*, unsigned char*);

// The check of any number of words by a kernel of LANES words a group.
template <int LANES, GroupFn GROUP>
void check_in_groups(const unsigned char* words, std::ptrdiff_t stride, std::size_t count, bool* clean,
                     unsigned char* syndromes) {
    constexpr std::size_t lanes = LANES;
    unsigned char syn[RS_CHECK * LANES];
    // words at another stride are copied into slots, and a last group of
    // fewer words is filled up with zero words
    unsigned char slots[LANES * SLOT];
    for (std::size_t first = 0; first < count; first += lanes) {
        const std::size_t n = count - first < lanes ? count - first : lanes;
        const unsigned char* group = words + static_cast<std::ptrdiff_t>(first) * stride;
        if (n < lanes || stride != SLOT) {
            std::memset(slots, 0, sizeof slots);
            for (std::size_t l = 0; l < n; l++)
                std::memcpy(slots + SLOT * static_cast<std::ptrdiff_t>(l), group + static_cast<std::ptrdiff_t>(l) * stride, RS_N);
            group = slots;
        }
        const std::uint32_t mask = GROUP(group, syn);
        for (std::size_t l = 0; l < n; l++) clean[first + l] = ((mask >> l) & 1u) != 0;
        if (syndromes == nullptr) continue;
        // a clean word's syndromes are all zero, and most groups are all clean
        unsigned char* out = syndromes + first * RS_CHECK;
        const std::uint32_t all = n == 32 ? ~0u : (1u << n) - 1;
        if ((mask & all) == all) {
            std::memset(out, 0, n * RS_CHECK);
            continue;
        }
        for (std::size_t l = 0; l < n; l++) {
            for (int j = 0; j < RS_CHECK; j++) out[l * RS_CHECK + j] = syn[j * LANES + l];
        }
    }
}

}  // namespace

constexpr KernelFamily<CleanCheckKernel, CheckCodewordsFn, 3> CLEAN_CHECK_KERNELS = {{
    {CleanCheckKernel::portable, "portable", runs_everywhere, check_in_groups<PORTABLE_LANES, check_group_portable>},
    {CleanCheckKernel::ssse3, "ssse3", cpu_has_ssse3, FDRECOVER_X86_KERNEL(check_in_groups<SSSE3_LANES, check_group_ssse3>)},
    {CleanCheckKernel::avx2, "avx2", cpu_has_avx2, FDRECOVER_X86_KERNEL(check_in_groups<AVX2_LANES, check_group_avx2>)},
}};
static_assert(CLEAN_CHECK_KERNELS.in_order(), "each kernel at the index of its kind");

void check_codewords(const unsigned char* words, std::ptrdiff_t stride, std::size_t count, bool* clean,
                     unsigned char* syndromes, CleanCheckKernel k) {
    CLEAN_CHECK_KERNELS.code(k)(words, stride, count, clean, syndromes);
}

}  // namespace fd
