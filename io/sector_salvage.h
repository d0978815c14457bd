// The salvage pass: a second look at the chunks whose reads failed, one
// 512-byte sector at a time.  One bad sector fails the read of its whole
// chunk, but costs a block only the symbol it holds there: every sector
// that reads now is one erasure fewer for the blocks it touches.  Only run
// when the blocks as captured would lose the file, so that a diskette the
// capture alone recovers is read exactly once.
#ifndef FDRECOVER_IO_SECTOR_SALVAGE_H
#define FDRECOVER_IO_SECTOR_SALVAGE_H

#include <cstdint>

#include "io/disk_device.h"
#include "io/diskette_reader.h"
#include "recording/unreadable_map.h"

namespace fd {

// Tries per sector: a marginal sector often reads on a later try.
constexpr int SALVAGE_TRIES = 3;

// Told of every sector as the salvage finishes with it.
class SalvageListener {
public:
    virtual ~SalvageListener() = default;
    virtual void sector_done(std::int32_t done, std::int32_t total, bool read_ok) = 0;
};

struct SalvageResult {
    bool ran = false;               // the salvage went back to the device
    CaptureStatus status = CaptureStatus::complete;  // complete, or why the device could not be read again
    std::int32_t sectors_tried = 0;  // the unreadable sectors it set out to read
    std::int32_t sectors_read = 0;   // of them, read now
};

// Reads every unreadable sector of map again (sector-aligned offsets, a
// page-aligned staging sector, up to SALVAGE_TRIES tries each), puts every
// sector that reads into physical and marks it read in map.  The device is
// opened again and closed at the end.  When it cannot be opened, has no
// staging memory or fails a seek, the salvage stops there with that status,
// map and physical keeping what it read before.
SalvageResult salvage_sectors(DiskDevice& device, unsigned char* physical, UnreadableMap& map,
                              SalvageListener& listener);

// After a capture: when reads failed, the device could give something new
// (not an image beside its mapfile) and a dry walk over the blocks finds one
// that would be beyond correction or unverified, salvage_sectors.
// logical (IMAGE_SIZE bytes) is working memory only.  ran is false when the
// salvage was not needed.
SalvageResult salvage_when_needed(DiskDevice& device, unsigned char* physical, unsigned char* logical,
                                  UnreadableMap& map, SalvageListener& listener);

}  // namespace fd

#endif
