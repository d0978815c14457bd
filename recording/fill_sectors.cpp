#include "recording/fill_sectors.h"

#include <cstring>

namespace fd {

void mark_suspect_sectors(const unsigned char* physical, UnreadableMap& map) {
    for (std::int32_t s = 0; s < SECTOR_COUNT; s++) {
        const unsigned char* sector = physical + static_cast<std::size_t>(SECTOR_SIZE) * s;
        // one value throughout: every byte equals its neighbour
        if (!map.sector_unreadable(s) && std::memcmp(sector, sector + 1, SECTOR_SIZE - 1) == 0) map.mark_suspect(s);
    }
}

}  // namespace fd
