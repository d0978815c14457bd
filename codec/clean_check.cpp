#include "codec/clean_check.h"

#include <cstdint>
#include <cstring>

#include "codec/clean_check_kernels.h"
#include "codec/cpu_features.h"

namespace fd {

namespace {

using GroupFn = std::uint32_t (*)(const unsigned char*, unsigned char*);

struct Kernel {
    CleanCheckKernel kind;
    int lanes;
    GroupFn group;
};

bool available(CleanCheckKernel k) {
    switch (k) {
        case CleanCheckKernel::portable: return true;
        case CleanCheckKernel::ssse3: return cpu_has_ssse3();
        case CleanCheckKernel::avx2: return cpu_has_avx2();
    }
    return false;
}

Kernel kernel_of(CleanCheckKernel k) {
#ifdef FDRECOVER_X86
    if (k == CleanCheckKernel::avx2) return {k, AVX2_LANES, check_group_avx2};
    if (k == CleanCheckKernel::ssse3) return {k, SSSE3_LANES, check_group_ssse3};
#endif
    return {CleanCheckKernel::portable, PORTABLE_LANES, check_group_portable};
}

CleanCheckKernel best() {
    if (available(CleanCheckKernel::avx2)) return CleanCheckKernel::avx2;
    if (available(CleanCheckKernel::ssse3)) return CleanCheckKernel::ssse3;
    return CleanCheckKernel::portable;
}

Kernel& chosen() {
    static Kernel k = kernel_of(best());
    return k;
}

}  // namespace

void check_codewords(const unsigned char* words, std::ptrdiff_t stride, std::size_t count, bool* clean,
                     unsigned char* syndromes) {
    const Kernel k = chosen();
    const std::size_t lanes = static_cast<std::size_t>(k.lanes);
    unsigned char syn[RS_CHECK * MAX_LANES];
    // words at another stride are copied into slots, and a last group of
    // fewer words is filled up with zero words
    unsigned char slots[MAX_LANES * SLOT];
    for (std::size_t first = 0; first < count; first += lanes) {
        const std::size_t n = count - first < lanes ? count - first : lanes;
        const unsigned char* group = words + static_cast<std::ptrdiff_t>(first) * stride;
        if (n < lanes || stride != SLOT) {
            std::memset(slots, 0, sizeof slots);
            for (std::size_t l = 0; l < n; l++)
                std::memcpy(slots + SLOT * static_cast<std::ptrdiff_t>(l), group + static_cast<std::ptrdiff_t>(l) * stride, RS_N);
            group = slots;
        }
        const std::uint32_t mask = k.group(group, syn);
        for (std::size_t l = 0; l < n; l++) {
            clean[first + l] = ((mask >> l) & 1u) != 0;
            if (syndromes == nullptr) continue;
            for (int j = 0; j < RS_CHECK; j++) syndromes[(first + l) * RS_CHECK + j] = syn[j * k.lanes + l];
        }
    }
}

CleanCheckKernel clean_check_kernel() { return chosen().kind; }

bool use_clean_check_kernel(CleanCheckKernel k) {
    if (!available(k)) return false;
    chosen() = kernel_of(k);
    return true;
}

const char* clean_check_kernel_name(CleanCheckKernel k) {
    switch (k) {
        case CleanCheckKernel::portable: return "portable";
        case CleanCheckKernel::ssse3: return "ssse3";
        case CleanCheckKernel::avx2: return "avx2";
    }
    return "?";
}

}  // namespace fd
