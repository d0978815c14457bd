/*
 * Reads single sectors through one staging buffer that open takes and close gives back; read needs
 * an open that returned complete.
 */
#include "io/sector_salvage.h"

#include <cstring>

namespace fd {

CaptureStatus SectorReader::open() {
    device_.use_sector_precision();
    // a whole page: unbuffered reads want page-aligned memory
    staging_ = device_.staging(CHUNK_SIZE);
    if (!staging_) return CaptureStatus::no_memory;
    if (!device_.open().opened()) {
        staging_.release();
        return CaptureStatus::cannot_open;
    }
    open_ = true;
    return CaptureStatus::complete;
}

bool SectorReader::read(std::int32_t s, unsigned char* physical, UnreadableMap& map) {
    const std::uint32_t offset = static_cast<std::uint32_t>(SECTOR_SIZE) * static_cast<std::uint32_t>(s);
    // A failed read returns before the copy, so physical and map keep what they held.
    if (!device_.read_at(offset, staging_.data(), SECTOR_SIZE)) return false;
    std::memcpy(physical + offset, staging_.data(), SECTOR_SIZE);
    map.mark_sector_read(s);
    return true;
}

void SectorReader::close() {
    staging_.release();
    // After a failed open or an earlier close, the device is not closed again.
    if (open_) device_.close();
    open_ = false;
}

}  // namespace fd
