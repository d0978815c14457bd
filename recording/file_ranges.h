// Where the payload of each block lies in the stored file, and the ranges
// of the file that a set of blocks covers: what a run that goes on past
// blocks beyond correction names as damaged, and what a map of the
// recovered file marks.
#ifndef FDRECOVER_RECORDING_FILE_RANGES_H
#define FDRECOVER_RECORDING_FILE_RANGES_H

#include <cstdint>
#include <vector>

namespace fd {

// Bytes offset .. offset + size - 1 of the file.
struct FileRange {
    std::int32_t offset;  // >= 0
    std::int32_t size;    // > 0, except for a block past the end of the file

    std::int32_t end() const { return offset + size; }
};

// The bytes of a file of length bytes that block k carries: 212 from file
// offset 0 in block 0, then 232 a block; cut at the end of the file (size 0
// for a block wholly past it).
FileRange payload_range(std::int32_t k, std::int32_t length);

// The ranges that the payloads of blocks (in rising order) cover in a file
// of length bytes, the payloads of adjacent blocks merged into one range.
std::vector<FileRange> block_ranges(const std::vector<std::int32_t>& blocks, std::int32_t length);

// The bytes the ranges hold together.
std::int64_t bytes_in(const std::vector<FileRange>& ranges);

}  // namespace fd

#endif
