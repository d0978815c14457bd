// The recording on a 1.44 MB diskette: physical image, interleave, blocks and
// the file header.
//
// The physical image (device order) is 360 chunks of 4096 bytes, each 8
// sectors of 512 bytes.  Logical byte i (stream order) lies at physical offset
// (i mod 360) * 4096 + i / 360, so the stream runs down the columns of the
// 360 x 4096 matrix of chunks and any 256-byte block holds at most one byte of
// any chunk, and so of any sector.  Every formula that leads from a block's
// symbol to where it lies on the diskette is here.
#ifndef FDRECOVER_RECORDING_DISKETTE_LAYOUT_H
#define FDRECOVER_RECORDING_DISKETTE_LAYOUT_H

#include <cstdint>

#include "codec/rs_decoder.h"
#include "recording/image_transpose.h"

namespace fd {

constexpr std::int32_t SECTOR_SIZE = 512;
constexpr std::int32_t IMAGE_SIZE = 1474560;      // 2,880 sectors
constexpr std::int32_t CHUNK_SIZE = 4096;         // 8 consecutive sectors
constexpr std::int32_t CHUNK_COUNT = 360;
constexpr std::int32_t BLOCK_SIZE = 256;
constexpr std::int32_t BLOCK_COUNT = IMAGE_SIZE / BLOCK_SIZE;  // 5760
constexpr std::int32_t HEADER_SIZE = 20;
constexpr std::int32_t NAME_FIELD_SIZE = 16;
constexpr std::int32_t MAX_NAME_LENGTH = NAME_FIELD_SIZE - 1;  // bytes of a stored name: the field ends in a NUL
constexpr std::int32_t FIRST_PAYLOAD = 212;       // 232 - HEADER_SIZE
constexpr std::int32_t BLOCK_PAYLOAD = 232;
constexpr std::int32_t MAX_FILE_LENGTH = FIRST_PAYLOAD + (BLOCK_COUNT - 1) * BLOCK_PAYLOAD;  // 1,336,300
constexpr std::int32_t SECTORS_PER_CHUNK = CHUNK_SIZE / SECTOR_SIZE;  // 8
constexpr std::int32_t SECTOR_COUNT = IMAGE_SIZE / SECTOR_SIZE;        // 2,880

// The drive's geometry: 80 cylinders x 2 heads x 18 sectors, in device order
// (sector number = (cylinder * 2 + head) * 18 + sector - 1).
constexpr std::int32_t CYLINDERS = 80;
constexpr std::int32_t HEADS = 2;
constexpr std::int32_t SECTORS_PER_TRACK = 18;

static_assert(CHUNK_SIZE * CHUNK_COUNT == IMAGE_SIZE, "the chunks tile the image");
static_assert(SECTORS_PER_CHUNK * SECTOR_SIZE == CHUNK_SIZE, "a chunk is whole sectors");
static_assert(CYLINDERS * HEADS * SECTORS_PER_TRACK == SECTOR_COUNT, "the geometry covers the image");
static_assert(BLOCK_COUNT * BLOCK_SIZE == IMAGE_SIZE, "the blocks tile the image");
static_assert(BLOCK_PAYLOAD == RS_K && BLOCK_PAYLOAD + RS_CHECK == RS_N && RS_N < BLOCK_SIZE,
              "a block is one codeword and a byte that is never read");
static_assert(FIRST_PAYLOAD + HEADER_SIZE == BLOCK_PAYLOAD && HEADER_SIZE == 4 + NAME_FIELD_SIZE,
              "block 0 holds the header, then payload");
static_assert(BLOCK_SIZE <= CHUNK_COUNT, "a block holds at most one byte of any chunk");
static_assert(CHUNK_SIZE % BLOCK_SIZE == 0, "the interleave fills whole columns");

// Fills logical (stream order) from physical (device order); both IMAGE_SIZE
// bytes and distinct.  physical is not changed.  k: the transpose kernel.
void deinterleave_image(const unsigned char* physical, unsigned char* logical,
                        TransposeKernel k = TRANSPOSE_KERNELS.best());

// The inverse: fills physical from logical.
void interleave_image(const unsigned char* logical, unsigned char* physical,
                      TransposeKernel k = TRANSPOSE_KERNELS.best());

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
    // and a name that is not empty and ends with a NUL inside its field.
    // An empty name is what a block of zeros holds, and zeros are what a
    // diskette nothing could be read from leaves.
    bool valid() const { return name_terminated && name[0] != '\0' && length >= 0 && length <= MAX_FILE_LENGTH; }
};

FileHeader read_file_header(const unsigned char* block0);

// Writes length and name into block 0; a name of more than 15 bytes is cut
// to 15 so that the field always ends with a NUL.
void write_file_header(unsigned char* block0, std::int32_t length, const char* name);

// Where logical byte i (0 <= i < IMAGE_SIZE) lies in the physical image.
constexpr std::int32_t physical_offset(std::int32_t i) { return (i % CHUNK_COUNT) * CHUNK_SIZE + i / CHUNK_COUNT; }

// The logical byte at physical offset o: chunk o / 4096, column o % 4096.
constexpr std::int32_t logical_index(std::int32_t o) { return CHUNK_COUNT * (o % CHUNK_SIZE) + o / CHUNK_SIZE; }

// The first logical byte sector s holds, its lowest: a sector holds 512
// neighbouring columns of one chunk.
constexpr std::int32_t first_logical_byte_of_sector(std::int32_t s) { return logical_index(SECTOR_SIZE * s); }

// Where byte t (0 <= t < BLOCK_SIZE) of block k lies: its physical offset,
// its chunk and its sector.
constexpr std::int32_t symbol_offset(std::int32_t k, std::int32_t t) { return physical_offset(BLOCK_SIZE * k + t); }
constexpr std::int32_t chunk_of(std::int32_t k, std::int32_t t) { return (BLOCK_SIZE * k + t) % CHUNK_COUNT; }
constexpr std::int32_t sector_of(std::int32_t k, std::int32_t t) { return symbol_offset(k, t) / SECTOR_SIZE; }

// The chunk that holds sector s, and the first sector of chunk n.
constexpr std::int32_t chunk_of_sector(std::int32_t s) { return s / SECTORS_PER_CHUNK; }
constexpr std::int32_t first_sector_of_chunk(std::int32_t n) { return SECTORS_PER_CHUNK * n; }

// Calls f(k) for every block k that holds a code symbol (t < RS_N) in
// sector s; a block holds at most one byte of any sector.
template <typename F>
void for_each_block_of_sector(std::int32_t s, F f) {
    for (std::int32_t o = SECTOR_SIZE * s; o < SECTOR_SIZE * (s + 1); o++) {
        const std::int32_t i = logical_index(o);
        if (i % BLOCK_SIZE < RS_N) f(i / BLOCK_SIZE);
    }
}

// Calls f(s) for every sector s of the image that the size bytes at
// position touch.
template <typename F>
void for_each_sector_of_bytes(std::uint64_t position, std::uint64_t size, F f) {
    for (std::uint64_t s = position / SECTOR_SIZE; s < static_cast<std::uint64_t>(SECTOR_COUNT) && s * SECTOR_SIZE < position + size; s++)
        f(static_cast<std::int32_t>(s));
}

// The sector's place on the drive: (cylinder * HEADS + head) * 18 + sector - 1.
constexpr std::int32_t sector_at(std::int32_t cylinder, std::int32_t head, std::int32_t sector_in_track) {
    return (cylinder * HEADS + head) * SECTORS_PER_TRACK + sector_in_track;
}

// Blocks a file of length bytes (0 <= length <= MAX_FILE_LENGTH) occupies:
// block 0, then one block per 232 bytes past the first 212.
constexpr std::int32_t blocks_for_length(std::int32_t length) {
    return length <= FIRST_PAYLOAD ? 1 : 1 + (length - FIRST_PAYLOAD + BLOCK_PAYLOAD - 1) / BLOCK_PAYLOAD;
}

// The first byte of the file that block k (0 <= k <= BLOCK_COUNT) carries:
// block 0 carries bytes 0 .. 211, block k > 0 bytes 212 + 232 (k - 1) onward
// (k = BLOCK_COUNT: the end of the largest file).
constexpr std::int32_t first_file_byte(std::int32_t k) { return k == 0 ? 0 : FIRST_PAYLOAD + (k - 1) * BLOCK_PAYLOAD; }

static_assert(physical_offset(359) == 1470464 && physical_offset(360) == 1 && physical_offset(IMAGE_SIZE - 1) == IMAGE_SIZE - 1,
              "the interleave runs down the columns");
static_assert(logical_index(physical_offset(123457)) == 123457, "logical_index undoes physical_offset");
static_assert(blocks_for_length(MAX_FILE_LENGTH) == BLOCK_COUNT && blocks_for_length(FIRST_PAYLOAD + 1) == 2,
              "the largest file fills every block");
static_assert(first_file_byte(1) == FIRST_PAYLOAD && first_file_byte(BLOCK_COUNT) == MAX_FILE_LENGTH &&
                  blocks_for_length(first_file_byte(100) + 1) == 101,
              "block k begins with file byte first_file_byte(k)");

}  // namespace fd

#endif
