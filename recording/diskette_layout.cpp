/*
 * Turns the image between device order and stream order with one transpose, its two dimensions
 * swapped for the way back, and moves block 0's header fields to and from bytes. Reading takes any
 * bytes as they come; judging them is left to valid().
 */
#include "recording/diskette_layout.h"

#include <cstring>

namespace fd {

// The physical image is 360 chunks of 4096 bytes and logical byte 360*c + r is
// physical chunk r, column c: the logical image is the 4096 x 360 transpose.
void deinterleave_image(const unsigned char* physical, unsigned char* logical, TransposeKernel k) {
    transpose_bytes(physical, CHUNK_COUNT, CHUNK_SIZE, logical, k);
}

void interleave_image(const unsigned char* logical, unsigned char* physical, TransposeKernel k) {
    transpose_bytes(logical, CHUNK_SIZE, CHUNK_COUNT, physical, k);
}

FileHeader read_file_header(const unsigned char* block0) {
    FileHeader h{};
    const std::uint32_t u = static_cast<std::uint32_t>(block0[0]) | static_cast<std::uint32_t>(block0[1]) << 8 |
                            static_cast<std::uint32_t>(block0[2]) << 16 |
                            static_cast<std::uint32_t>(block0[3]) << 24;
    // Copies the bit pattern, so bytes FF FF FF FF give -1, which valid() refuses.
    std::memcpy(&h.length, &u, sizeof h.length);
    std::memcpy(h.name, block0 + 4, NAME_FIELD_SIZE);
    h.name[NAME_FIELD_SIZE] = '\0';
    // Searches the block's field, since h.name has a NUL by now in any case.
    h.name_terminated = std::memchr(block0 + 4, 0, NAME_FIELD_SIZE) != nullptr;
    return h;
}

void write_file_header(unsigned char* block0, std::int32_t length, const char* name) {
    std::uint32_t u;
    std::memcpy(&u, &length, sizeof u);
    for (int i = 0; i < 4; i++) block0[i] = static_cast<unsigned char>(u >> (8 * i));
    // Zeroing first ends the name and clears any longer one before it.
    std::memset(block0 + 4, 0, NAME_FIELD_SIZE);
    std::size_t n = std::strlen(name);
    if (n > MAX_NAME_LENGTH) n = MAX_NAME_LENGTH;
    std::memcpy(block0 + 4, name, n);
}

}  // namespace fd
