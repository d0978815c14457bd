// The byte-matrix transpose that the interleave is made of, in a portable
// form and in vector forms, one chosen at start by what the processor offers.
// Every form gives the same bytes.
#ifndef FDRECOVER_RECORDING_IMAGE_TRANSPOSE_H
#define FDRECOVER_RECORDING_IMAGE_TRANSPOSE_H

#include <cstdint>

namespace fd {

enum class TransposeKernel { portable, sse2, avx2 };

// dst (cols x rows) = the transpose of src (rows x cols), both row-major and
// distinct; rows and cols are multiples of 8.
void transpose_bytes(const unsigned char* src, std::int32_t rows, std::int32_t cols, unsigned char* dst);

// The kernel transpose_bytes uses: the best this processor has.
TransposeKernel transpose_kernel();

// For tests and benchmarks: transpose_bytes uses k from now on.  Returns
// false, and changes nothing, when this processor cannot run k.
bool use_transpose_kernel(TransposeKernel k);

const char* transpose_kernel_name(TransposeKernel k);

}  // namespace fd

#endif
