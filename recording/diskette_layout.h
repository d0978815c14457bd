// The recording on a 1.44 MB diskette: physical image, interleave, blocks and
// the file header.
//
// The physical image (device order) is 360 rows of 4096 bytes.  Logical byte i
// (stream order) lies at physical offset (i mod 360) * 4096 + i / 360, so the
// stream runs down the columns of the 360 x 4096 matrix and any 256-byte block
// holds at most one byte of any row.
#ifndef FDRECOVER_RECORDING_DISKETTE_LAYOUT_H
#define FDRECOVER_RECORDING_DISKETTE_LAYOUT_H

#include <cstdint>

namespace fd {

constexpr std::int32_t SECTOR_SIZE = 512;
constexpr std::int32_t IMAGE_SIZE = 1474560;      // 2,880 sectors
constexpr std::int32_t CHUNK_SIZE = 4096;         // one row: 8 sectors
constexpr std::int32_t CHUNK_COUNT = 360;
constexpr std::int32_t BLOCK_SIZE = 256;
constexpr std::int32_t BLOCK_COUNT = IMAGE_SIZE / BLOCK_SIZE;  // 5760
constexpr std::int32_t HEADER_SIZE = 20;
constexpr std::int32_t NAME_FIELD_SIZE = 16;
constexpr std::int32_t FIRST_PAYLOAD = 212;       // 232 - HEADER_SIZE
constexpr std::int32_t BLOCK_PAYLOAD = 232;
constexpr std::int32_t MAX_FILE_LENGTH = FIRST_PAYLOAD + (BLOCK_COUNT - 1) * BLOCK_PAYLOAD;  // 1,336,300
constexpr std::int32_t SECTORS_PER_CHUNK = CHUNK_SIZE / SECTOR_SIZE;

// Fills logical (stream order) from physical (device order); both IMAGE_SIZE
// bytes and distinct.  physical is not changed.
void deinterleave_image(const unsigned char* physical, unsigned char* logical);

// The inverse: fills physical from logical.
void interleave_image(const unsigned char* logical, unsigned char* physical);

// Block k (0 <= k < BLOCK_COUNT) of a logical image.
inline unsigned char* block_at(unsigned char* logical, std::int32_t k) { return logical + BLOCK_SIZE * k; }
inline const unsigned char* block_at(const unsigned char* logical, std::int32_t k) {
    return logical + BLOCK_SIZE * k;
}

// The first HEADER_SIZE bytes of block 0: length (little-endian signed 32-bit)
// and a NUL-terminated name in a 16-byte field.
struct FileHeader {
    std::int32_t length;
    char name[NAME_FIELD_SIZE + 1];  // the field, plus a NUL so it is always a string
    bool name_terminated;            // the field itself holds a NUL

    // A header describes a recording only with 0 <= length <= MAX_FILE_LENGTH
    // and a NUL inside the name field.
    bool valid() const { return name_terminated && length >= 0 && length <= MAX_FILE_LENGTH; }
};

FileHeader read_file_header(const unsigned char* block0);

// Writes length and name into block 0; a name of more than 15 bytes is cut
// to 15 so that the field always ends with a NUL.
void write_file_header(unsigned char* block0, std::int32_t length, const char* name);

// The row (chunk) of the physical image that holds byte t of block k.
inline std::int32_t row_of(std::int32_t k, std::int32_t t) { return (BLOCK_SIZE * k + t) % CHUNK_COUNT; }

}  // namespace fd

#endif
