// Single sectors read again after the capture.  One bad sector fails the
// read of its whole chunk, but costs a block only the symbol it holds there:
// every sector that reads now is one erasure fewer for the blocks it
// touches.  Which sectors are worth a read, and how often, is the reading
// sequence's choice; here is only the reading.
#ifndef FDRECOVER_IO_SECTOR_SALVAGE_H
#define FDRECOVER_IO_SECTOR_SALVAGE_H

#include <cstdint>

#include "io/disk_device.h"
#include "io/chunk_capture.h"
#include "io/page_aligned_buffer.h"
#include "recording/unreadable_map.h"

namespace fd {

// Told of every sector read as the salvage makes it.  done counts the reads
// so far, total is done and the reads still planned (it shrinks when the
// file needs fewer).
class SalvageListener {
public:
    virtual ~SalvageListener() = default;
    virtual void sector_done(std::int32_t done, std::int32_t total, bool read_ok) = 0;
};

struct SalvageResult {
    bool ran = false;               // the salvage went back to the device
    CaptureStatus status = CaptureStatus::complete;  // complete, or why the device could not be read again
    std::int32_t sectors_tried = 0;  // the sectors unreadable when it began
    std::int32_t sectors_read = 0;   // of them, read now
    std::int32_t sector_reads = 0;   // reads it made, each of one sector (a sector can be read in several passes)
    std::int32_t passes = 0;         // passes it began
    bool device_gone = false;        // it stopped because the device or its medium has gone
};

// One sector at a time from a device opened again for it: sector-aligned
// offsets, a page-aligned staging sector, reads around the device's cache.
class SectorReader {
public:
    explicit SectorReader(DiskDevice& device) : device_(device) {}
    ~SectorReader() { close(); }
    SectorReader(const SectorReader&) = delete;
    SectorReader& operator=(const SectorReader&) = delete;

    // Asks the device for sector precision, takes the staging sector and
    // opens the device again.  Returns complete, cannot_open (the staging
    // given back) or no_memory (the device not opened).
    CaptureStatus open();

    // Reads sector s once; when it reads (true), its bytes go into physical
    // (IMAGE_SIZE bytes) and it is marked read in map.
    bool read(std::int32_t s, unsigned char* physical, UnreadableMap& map);

    // Releases the staging sector and closes the device (done at the end
    // in any case).
    void close();

private:
    DiskDevice& device_;
    PageAlignedBuffer staging_;
    bool open_ = false;
};

}  // namespace fd

#endif
