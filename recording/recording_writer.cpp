/*
 * Lays the file out in blocks in stream order, encodes each block in place, and interleaves the
 * finished image into device order.
 */
#include "recording/recording_writer.h"

#include <cstring>
#include <vector>

#include "codec/rs_encoder.h"
#include "recording/diskette_layout.h"

namespace fd {

void write_logical_recording(const unsigned char* data, std::int32_t length, const char* name,
                             unsigned char* logical) {
    // The last block's padding must be zero before rs_encode computes check symbols over it.
    std::memset(logical, 0, IMAGE_SIZE);
    unsigned char* block0 = block_at(logical, 0);
    write_file_header(block0, length, name);
    const std::int32_t first = length < FIRST_PAYLOAD ? length : FIRST_PAYLOAD;
    // With length 0, data is never read.
    if (first > 0) std::memcpy(block0 + HEADER_SIZE, data, first);
    rs_encode(block0);
    std::int32_t done = first;
    // A 500-byte file puts 212 bytes in block 0, 232 in block 1 and 56 in block 2.
    for (std::int32_t k = 1; done < length; k++) {
        const std::int32_t n = (length - done) < BLOCK_PAYLOAD ? (length - done) : BLOCK_PAYLOAD;
        unsigned char* block = block_at(logical, k);
        std::memcpy(block, data + done, n);
        rs_encode(block);
        done += n;
    }
}

void write_recording(const unsigned char* data, std::int32_t length, const char* name, unsigned char* physical) {
    std::vector<unsigned char> logical(IMAGE_SIZE);
    write_logical_recording(data, length, name, logical.data());
    interleave_image(logical.data(), physical);
}

}  // namespace fd
