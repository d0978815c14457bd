/*
 * Maps block numbers to the stretches of the stored file they carry, cut at its length, and joins
 * stretches that touch.
 */
#include "recording/file_ranges.h"

#include "recording/diskette_layout.h"

namespace fd {

FileRange payload_range(std::int32_t k, std::int32_t length) {
    const std::int32_t offset = first_file_byte(k);
    const std::int32_t full = k == 0 ? FIRST_PAYLOAD : BLOCK_PAYLOAD;
    // With length 300, block 1 starts at 212 and gets 88 bytes; block 2 starts at 444 and gets 0.
    const std::int32_t left = length > offset ? length - offset : 0;
    return FileRange{offset, left < full ? left : full};
}

std::vector<FileRange> block_ranges(const std::vector<std::int32_t>& blocks, std::int32_t length) {
    std::vector<FileRange> ranges;
    for (const std::int32_t k : blocks) {
        const FileRange r = payload_range(k, length);
        if (r.size == 0) continue;
        // Looks only at the last range, hence the rising order: blocks 1 and 2, full, become 464
        // bytes from 212.
        if (!ranges.empty() && ranges.back().end() == r.offset)
            ranges.back().size += r.size;
        else
            ranges.push_back(r);
    }
    return ranges;
}

std::int64_t bytes_in(const std::vector<FileRange>& ranges) {
    std::int64_t n = 0;
    for (const FileRange& r : ranges) n += r.size;
    return n;
}

}  // namespace fd
