#include "recording/image_transpose.h"

#include "codec/byte_tiles.h"
#include "codec/cpu_features.h"

namespace fd {

namespace {

// Each kernel moves the source columns [first, cols) and leaves the columns
// it has no full tile for to the next smaller kernel.
//
// The work goes a band of source columns at a time: the band's destination
// rows (band x rows bytes) stay in the first-level cache while every source
// row passes through it once.

void transpose_portable(const unsigned char* src, std::int32_t rows, std::int32_t cols, std::int32_t first,
                        unsigned char* dst) {
    constexpr std::int32_t BAND = 64;
    for (std::int32_t band = first; band < cols; band += BAND) {
        const std::int32_t band_end = band + BAND < cols ? band + BAND : cols;
        for (std::int32_t r = 0; r < rows; r += 8) {
            for (std::int32_t c = band; c < band_end; c += 8) tile8x8(src + r * cols + c, cols, dst + c * rows + r, rows);
        }
    }
}

#ifdef FDRECOVER_X86

// 16x16 tiles; a last band of 8 rows goes through the same tile half full.
__attribute__((target("sse2"))) void transpose_sse2(const unsigned char* src, std::int32_t rows, std::int32_t cols,
                                                    std::int32_t first, unsigned char* dst) {
    constexpr std::int32_t BAND = 64;
    const std::int32_t wide = first + (cols - first) / 16 * 16;
    for (std::int32_t band = first; band < wide; band += BAND) {
        const std::int32_t band_end = band + BAND < wide ? band + BAND : wide;
        for (std::int32_t r = 0; r < rows; r += 16) {
            const int n = rows - r >= 16 ? 16 : 8;
            for (std::int32_t c = band; c < band_end; c += 16)
                tile16x16_sse2(src + r * cols + c, cols, n, dst + c * rows + r, rows);
        }
    }
    transpose_portable(src, rows, cols, wide, dst);
}

// 16x32 tiles: two 16x16 tiles side by side in the halves of each register.
// The tiles go a block of 96 source rows by 256 source columns at a time
// (24 KiB in, 24 KiB out): the block's destination rows stay in the
// first-level cache while it is written.  The image's rows are 4096 bytes
// apart, so the 16 rows a tile reads all fall into one set of the
// first-level cache, twice as many lines as it has ways: read in place, each
// line was gone again before the next tile read its other half.  So each
// group of 16 rows of the block is first copied, row by row, into a staging
// area whose rows are 320 bytes apart, and the tiles read it from there.
__attribute__((target("avx2"))) void transpose_avx2(const unsigned char* src, std::int32_t rows, std::int32_t cols,
                                                    std::int32_t first, unsigned char* dst) {
    constexpr std::int32_t BLOCK_ROWS = 96, BLOCK_COLS = 256, STAGED_STRIDE = BLOCK_COLS + 64;
    alignas(32) unsigned char staged[16 * STAGED_STRIDE];
    const std::int32_t wide = first + (cols - first) / 32 * 32;
    for (std::int32_t top = 0; top < rows; top += BLOCK_ROWS) {
        const std::int32_t bottom = top + BLOCK_ROWS < rows ? top + BLOCK_ROWS : rows;
        for (std::int32_t left = first; left < wide; left += BLOCK_COLS) {
            const std::int32_t right = left + BLOCK_COLS < wide ? left + BLOCK_COLS : wide;
            for (std::int32_t r = top; r < bottom; r += 16) {
                const int n = bottom - r >= 16 ? 16 : 8;
                for (int i = 0; i < n; i++) {
                    const unsigned char* row = src + (r + i) * cols + left;
                    for (std::int32_t c = 0; c < right - left; c += 32)
                        _mm256_storeu_si256(reinterpret_cast<__m256i*>(staged + i * STAGED_STRIDE + c),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + c)));
                }
                for (std::int32_t c = left; c < right; c += 32)
                    tile16x32_avx2(staged + (c - left), STAGED_STRIDE, n, dst + c * rows + r, rows);
            }
        }
    }
    transpose_sse2(src, rows, cols, wide, dst);
}

#endif

// A kernel over the whole matrix.
template <void (*KERNEL)(const unsigned char*, std::int32_t, std::int32_t, std::int32_t, unsigned char*)>
void whole_matrix(const unsigned char* src, std::int32_t rows, std::int32_t cols, unsigned char* dst) {
    KERNEL(src, rows, cols, 0, dst);
}

}  // namespace

constexpr KernelFamily<TransposeKernel, TransposeFn, 3> TRANSPOSE_KERNELS = {{
    {TransposeKernel::portable, "portable", runs_everywhere, whole_matrix<transpose_portable>},
    {TransposeKernel::sse2, "sse2", cpu_has_sse2, FDRECOVER_X86_KERNEL(whole_matrix<transpose_sse2>)},
    {TransposeKernel::avx2, "avx2", cpu_has_avx2, FDRECOVER_X86_KERNEL(whole_matrix<transpose_avx2>)},
}};
static_assert(TRANSPOSE_KERNELS.in_order(), "each kernel at the index of its kind");

void transpose_bytes(const unsigned char* src, std::int32_t rows, std::int32_t cols, unsigned char* dst,
                     TransposeKernel k) {
    TRANSPOSE_KERNELS.code(k)(src, rows, cols, dst);
}

}  // namespace fd
