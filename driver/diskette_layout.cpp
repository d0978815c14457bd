/*
 * Converts between the physical image, stored chunk after chunk, and the logical image, whose
 * neighbouring bytes come from neighbouring chunks, and packs a file's length and name into the
 * head of block 0. The two image loops walk the same offsets with source and destination swapped,
 * so each undoes the other; their buffers must not overlap.
 */
#include "driver/diskette_layout.h"

#include <cstring>

namespace fd {

// One pass with a running physical offset: down a column 4096 bytes at a
// time; past the bottom, back to the top of the next column.
void deinterleave_image(const unsigned char* physical, unsigned char* logical) {
    std::int32_t p = 0;
    for (std::int32_t i = 0; i < IMAGE_SIZE; i++) {
        logical[i] = physical[p];
        p += CHUNK_SIZE;
        // Taking off one less than the image size moves on one column: after chunk 359 the offset
        // 1474560 becomes 1, the second byte of chunk 0.
        if (p >= IMAGE_SIZE) p -= IMAGE_SIZE - 1;
    }
}

void interleave_image(const unsigned char* logical, unsigned char* physical) {
    std::int32_t p = 0;
    for (std::int32_t i = 0; i < IMAGE_SIZE; i++) {
        physical[p] = logical[i];
        p += CHUNK_SIZE;
        if (p >= IMAGE_SIZE) p -= IMAGE_SIZE - 1;
    }
}

FileHeader read_file_header(const unsigned char* block0) {
    FileHeader h{};
    const std::uint32_t u = static_cast<std::uint32_t>(block0[0]) | static_cast<std::uint32_t>(block0[1]) << 8 |
                            static_cast<std::uint32_t>(block0[2]) << 16 |
                            static_cast<std::uint32_t>(block0[3]) << 24;
    // Copying the bits keeps the sign: four bytes of 0xFF give length -1, so a damaged header can
    // yield a negative length.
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
    // A longer name is cut so that the field keeps at least one zero byte, which read_file_header
    // looks for.
    if (n > NAME_FIELD_SIZE - 1) n = NAME_FIELD_SIZE - 1;
    std::memcpy(block0 + 4, name, n);
}

}  // namespace fd
