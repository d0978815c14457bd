// The byte-matrix transpose that the interleave is made of, in a portable
// form and in vector forms, one beside the other in TRANSPOSE_KERNELS.  Every
// form gives the same bytes.
#ifndef FDRECOVER_RECORDING_IMAGE_TRANSPOSE_H
#define FDRECOVER_RECORDING_IMAGE_TRANSPOSE_H

#include <cstdint>

#include "codec/kernel_dispatch.h"

namespace fd {

enum class TransposeKernel { portable, sse2, avx2 };

using TransposeFn = void (*)(const unsigned char* src, std::int32_t rows, std::int32_t cols, unsigned char* dst);

// The transpose's kernels; TRANSPOSE_KERNELS.best() is the one to use.
extern const KernelFamily<TransposeKernel, TransposeFn, 3> TRANSPOSE_KERNELS;

// dst (cols x rows) = the transpose of src (rows x cols), both row-major and
// distinct; rows and cols are multiples of 8.  Runs kernel k, which this
// processor must be able to run.
void transpose_bytes(const unsigned char* src, std::int32_t rows, std::int32_t cols, unsigned char* dst,
                     TransposeKernel k = TRANSPOSE_KERNELS.best());

}  // namespace fd

#endif
