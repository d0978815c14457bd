#include "recording/diskette_layout.h"

#include <cstring>

namespace fd {

namespace {

inline std::uint64_t load_le64(const unsigned char* p) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; i--) w = (w << 8) | p[i];
    return w;
}

inline void store_le64(unsigned char* p, std::uint64_t w) {
    for (int i = 0; i < 8; i++) p[i] = static_cast<unsigned char>(w >> (8 * i));
}

// Exchanges the bits of a selected by mask<<shift with the bits of b selected by mask.
inline void swap_blocks(std::uint64_t& a, std::uint64_t& b, int shift, std::uint64_t mask) {
    const std::uint64_t t = ((a >> shift) ^ b) & mask;
    a ^= t << shift;
    b ^= t;
}

// Transposes the 8x8 bytes held in w[0..7] (byte j of w[i] is element i, j):
// afterwards byte j of w[i] is element j, i.  Three rounds of swapping
// blocks: 4x4, then 2x2, then single bytes.
inline void transpose8x8(std::uint64_t w[8]) {
    constexpr std::uint64_t M32 = 0x00000000FFFFFFFFull, M16 = 0x0000FFFF0000FFFFull, M8 = 0x00FF00FF00FF00FFull;
    swap_blocks(w[0], w[4], 32, M32);
    swap_blocks(w[1], w[5], 32, M32);
    swap_blocks(w[2], w[6], 32, M32);
    swap_blocks(w[3], w[7], 32, M32);
    swap_blocks(w[0], w[2], 16, M16);
    swap_blocks(w[1], w[3], 16, M16);
    swap_blocks(w[4], w[6], 16, M16);
    swap_blocks(w[5], w[7], 16, M16);
    swap_blocks(w[0], w[1], 8, M8);
    swap_blocks(w[2], w[3], 8, M8);
    swap_blocks(w[4], w[5], 8, M8);
    swap_blocks(w[6], w[7], 8, M8);
}

// dst (cols x rows) = the transpose of src (rows x cols), both row-major,
// rows and cols multiples of 8.  The work goes in 8x8 tiles, a band of 64
// source columns at a time: the band's destination rows (64 x rows bytes)
// stay in cache while every source row passes through it once.
void transpose(const unsigned char* src, std::int32_t rows, std::int32_t cols, unsigned char* dst) {
    constexpr std::int32_t BAND = 64;
    for (std::int32_t band = 0; band < cols; band += BAND) {
        const std::int32_t band_end = band + BAND < cols ? band + BAND : cols;
        for (std::int32_t r = 0; r < rows; r += 8) {
            for (std::int32_t c = band; c < band_end; c += 8) {
                std::uint64_t w[8];
                for (int i = 0; i < 8; i++) w[i] = load_le64(src + (r + i) * cols + c);
                transpose8x8(w);
                for (int i = 0; i < 8; i++) store_le64(dst + (c + i) * rows + r, w[i]);
            }
        }
    }
}

}  // namespace

// The physical image is 360 rows of 4096 bytes and logical byte 360*c + r is
// physical row r, column c: the logical image is the 4096 x 360 transpose.
void deinterleave_image(const unsigned char* physical, unsigned char* logical) {
    transpose(physical, CHUNK_COUNT, CHUNK_SIZE, logical);
}

void interleave_image(const unsigned char* logical, unsigned char* physical) {
    transpose(logical, CHUNK_SIZE, CHUNK_COUNT, physical);
}

FileHeader read_file_header(const unsigned char* block0) {
    FileHeader h{};
    const std::uint32_t u = static_cast<std::uint32_t>(block0[0]) | static_cast<std::uint32_t>(block0[1]) << 8 |
                            static_cast<std::uint32_t>(block0[2]) << 16 |
                            static_cast<std::uint32_t>(block0[3]) << 24;
    std::memcpy(&h.length, &u, sizeof h.length);
    std::memcpy(h.name, block0 + 4, NAME_FIELD_SIZE);
    h.name[NAME_FIELD_SIZE] = '\0';
    h.name_terminated = std::memchr(block0 + 4, 0, NAME_FIELD_SIZE) != nullptr;
    return h;
}

void write_file_header(unsigned char* block0, std::int32_t length, const char* name) {
    std::uint32_t u;
    std::memcpy(&u, &length, sizeof u);
    for (int i = 0; i < 4; i++) block0[i] = static_cast<unsigned char>(u >> (8 * i));
    std::memset(block0 + 4, 0, NAME_FIELD_SIZE);
    std::size_t n = std::strlen(name);
    if (n > NAME_FIELD_SIZE - 1) n = NAME_FIELD_SIZE - 1;
    std::memcpy(block0 + 4, name, n);
}

}  // namespace fd
