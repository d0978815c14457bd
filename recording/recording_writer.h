// Writes a whole recording: the one writer shared by fdtool and the tests.
#ifndef FDRECOVER_RECORDING_RECORDING_WRITER_H
#define FDRECOVER_RECORDING_RECORDING_WRITER_H

#include <cstdint>

namespace fd {

// Fills physical (IMAGE_SIZE bytes, device order) with a recording of
// data[0..length-1] stored under name: header and payload in their blocks,
// check symbols, interleave.  Payload bytes past the end of the file, the
// blocks after its last block and byte 255 of every block are zero (zero
// blocks are codewords).  Requires 0 <= length <= MAX_FILE_LENGTH and a name of
// at most 15 bytes.
void write_recording(const unsigned char* data, std::int32_t length, const char* name, unsigned char* physical);

// The same into a logical image (stream order), before the interleave.
void write_logical_recording(const unsigned char* data, std::int32_t length, const char* name,
                             unsigned char* logical);

}  // namespace fd

#endif
