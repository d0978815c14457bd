#include "io/sector_salvage.h"

#include <cstring>

#include "recording/block_walk.h"

namespace fd {

SalvageResult salvage_sectors(DiskDevice& device, unsigned char* physical, UnreadableMap& map,
                              SalvageListener& listener) {
    SalvageResult result;
    result.ran = true;
    result.sectors_tried = map.unreadable_sectors();
    device.use_sector_precision();
    if (!device.open()) {
        result.status = CaptureStatus::cannot_open;
        return result;
    }
    // a whole page: unbuffered reads want page-aligned memory
    unsigned char* staging = device.allocate_staging(CHUNK_SIZE);
    if (staging == nullptr) {
        result.status = CaptureStatus::no_memory;
        device.close();
        return result;
    }
    std::int32_t done = 0;
    for (std::int32_t s = 0; s < SECTOR_COUNT && result.status == CaptureStatus::complete && !device.gone(); s++) {
        if (!map.sector_unreadable(s)) continue;
        const std::uint32_t offset = static_cast<std::uint32_t>(SECTOR_SIZE) * static_cast<std::uint32_t>(s);
        bool ok = false;
        for (int attempt = 0; attempt < SALVAGE_TRIES && !ok && !device.gone(); attempt++) {
            if (!device.seek(offset)) {
                result.status = CaptureStatus::cannot_seek;
                break;
            }
            ok = device.read(staging, SECTOR_SIZE);
        }
        if (ok) {
            std::memcpy(physical + offset, staging, SECTOR_SIZE);
            map.mark_sector_read(s);
            result.sectors_read++;
        }
        if (result.status == CaptureStatus::complete) listener.sector_done(++done, result.sectors_tried, ok);
    }
    device.release_staging(staging, CHUNK_SIZE);
    device.close();
    return result;
}

SalvageResult salvage_when_needed(DiskDevice& device, unsigned char* physical, unsigned char* logical,
                                  UnreadableMap& map, SalvageListener& listener) {
    if (map.empty() || device.reads_again_the_same() || !walk_would_lose_the_file(physical, logical, map))
        return SalvageResult{};
    return salvage_sectors(device, physical, map, listener);
}

}  // namespace fd
