// One way to choose a kernel, for every family of kernels (the clean check,
// the image transpose): a family is a table of its kernels, side by side,
// each with its name, whether this processor can run it, and its code, an
// entry of the family's own signature.  Nothing is chosen once for the
// process: every call takes the kernel it runs as a parameter, the best one
// unless a test or a benchmark names another, so kernels can run one beside
// the other in one process.
#ifndef FDRECOVER_CODEC_KERNEL_DISPATCH_H
#define FDRECOVER_CODEC_KERNEL_DISPATCH_H

#include <cassert>
#include <cstddef>

#include "codec/cpu_features.h"

namespace fd {

// The availability of a kernel that needs nothing beyond the build's baseline.
inline bool runs_everywhere() { return true; }

// One kernel of a family.  code is null where the kernel is not built (a
// vector kernel on a processor family without its instruction set).
template <class Kind, class Code>
struct Kernel {
    Kind kind;
    const char* name;
    bool (*runs_here)();
    Code code;
};

// kernels[i] is the kernel of kind i: the plainest first, the fastest last.
template <class Kind, class Code, std::size_t N>
struct KernelFamily {
    Kernel<Kind, Code> kernels[N];

    // Whether this processor can run k.
    bool available(Kind k) const { return of(k).code != nullptr && of(k).runs_here(); }

    // The fastest kernel this processor can run (the first always can).
    Kind best() const {
        Kind b = kernels[0].kind;
        for (const Kernel<Kind, Code>& k : kernels) {
            if (available(k.kind)) b = k.kind;
        }
        return b;
    }

    const char* name(Kind k) const { return of(k).name; }

    // The code of k, which must be available.
    Code code(Kind k) const {
        assert(available(k));
        return of(k).code;
    }

    // Whether every kernel stands at the index of its kind.
    constexpr bool in_order() const {
        for (std::size_t i = 0; i < N; i++) {
            if (static_cast<std::size_t>(kernels[i].kind) != i) return false;
        }
        return true;
    }

private:
    const Kernel<Kind, Code>& of(Kind k) const { return kernels[static_cast<std::size_t>(k)]; }
};

}  // namespace fd

#endif
