#include "reading/gentle_capture.h"

#include <cstring>
#include <vector>

#include "recording/block_decoding.h"
#include "recording/diskette_layout.h"

namespace fd {

namespace {

// Reads run into staging at its own offset; false when the read failed.
bool read_run(DiskDevice& device, unsigned char* staging, const SectorRun& run, UnreadableMap& unreadable) {
    const std::uint32_t offset = static_cast<std::uint32_t>(SECTOR_SIZE) * static_cast<std::uint32_t>(run.first);
    const std::size_t size = static_cast<std::size_t>(SECTOR_SIZE) * static_cast<std::size_t>(run.count);
    const bool ok = device.read_at(offset, staging + offset, size);
    if (!ok) device.mark_unread(offset, size, unreadable);
    return ok;
}

}  // namespace

GentleResult read_gently(DiskDevice& device, unsigned char* physical, unsigned char* logical,
                         GentleListener& listener, UnreadableMap& unreadable) {
    GentleResult result;
    // single sectors on their own: a buffered read would fetch the whole
    // page, and fail with a bad sector the file does not need
    device.use_sector_precision();
    const PageAlignedBuffer buffer = begin_first_pass(device, result);
    if (result.status != CaptureStatus::complete) return result;
    unsigned char* const staging = buffer.data();

    // block 0's code symbols: byte t < 255 lies in sector 0 of chunk t
    bool asked[SECTOR_COUNT] = {};
    std::vector<SectorRun> first;
    for (int t = 0; t < RS_N; t++) {
        const std::int32_t s = sector_of(0, t);
        if (!asked[s]) first.push_back(SectorRun{s, 1});
        asked[s] = true;
    }
    // a device that has gone is read no more: what it would give is not
    // this diskette, and every request costs a failing drive its time; what
    // was not read counts as unreadable
    const auto read_runs = [&](const std::vector<SectorRun>& runs, std::int32_t total) {
        for (const SectorRun& run : runs) {
            if (device.gone()) {
                for (std::int32_t s = run.first; s < run.first + run.count; s++) unreadable.mark_sector(s);
                continue;
            }
            const bool ok = read_run(device, staging, run, unreadable);
            listener.part_read(run, ok, ++result.requests, total);
        }
    };
    read_runs(first, static_cast<std::int32_t>(first.size()) + CHUNK_COUNT);

    // the length, and with it the file's blocks
    reload_block(staging, logical, 0);
    std::int32_t end = IMAGE_SIZE;
    if (decode_block(staging, logical, 0, &unreadable).result >= 0) {
        const FileHeader header = read_file_header(block_at(logical, 0));
        if (header.valid()) end = BLOCK_SIZE * blocks_for_length(header.length);
    }
    result.length_unknown = end == IMAGE_SIZE;

    std::vector<SectorRun> rest;
    for (std::int32_t n = 0; n < CHUNK_COUNT; n++) {
        // a chunk's sectors hold ever later logical bytes: those that hold any below end
        std::int32_t below = first_sector_of_chunk(n);
        while (below < first_sector_of_chunk(n + 1) && first_logical_byte_of_sector(below) < end) below++;
        std::int32_t s = first_sector_of_chunk(n);
        while (s < below) {
            while (s < below && asked[s]) s++;
            const std::int32_t from = s;
            while (s < below && !asked[s]) asked[s++] = true;
            if (s > from) rest.push_back(SectorRun{from, s - from});
        }
    }
    read_runs(rest, result.requests + static_cast<std::int32_t>(rest.size()));
    for (bool a : asked) result.sectors_left += a ? 0 : 1;

    std::memcpy(physical, staging, IMAGE_SIZE);
    device.close();
    return result;
}

}  // namespace fd
