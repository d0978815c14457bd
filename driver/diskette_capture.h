// Reads the whole diskette into a physical image, 4096 bytes at a time, with
// the progress count on standard output and a "Defective sector" line on
// standard error for every chunk that cannot be read.
#ifndef FDRECOVER_DRIVER_DISKETTE_CAPTURE_H
#define FDRECOVER_DRIVER_DISKETTE_CAPTURE_H

#include "driver/disk_device.h"
#include "driver/diskette_layout.h"

namespace fd {

// Which chunks (rows) of the last capture could not be read.
struct FailedChunks {
    bool failed[CHUNK_COUNT] = {};
    int count = 0;

    void add(int chunk) {
        if (!failed[chunk]) count++;
        failed[chunk] = true;
    }
};

enum class CaptureStatus {
    complete,     // every chunk was attempted; failed ones are listed
    cannot_open,  // the device cannot be opened
    no_memory,    // no staging memory
    cannot_seek,  // a seek failed; the capture stopped there
};

// Told of every chunk as it is attempted, in order.
class CaptureListener {
public:
    virtual ~CaptureListener() = default;
    virtual void chunk_attempted(std::int32_t chunk, bool read_ok) = 0;
};

// The capture itself: fills physical (IMAGE_SIZE bytes) from device in 360
// chunks of 4096 bytes at offsets 4096*n through a page-aligned staging
// buffer, seek then read, no retry.  A chunk whose read fails is recorded in
// *failed (when given) and left as the staging buffer holds it (zero where
// the read put nothing).  On any status but complete it returns at once,
// leaving the device and the staging memory as they are, and physical
// untouched.
CaptureStatus read_diskette(DiskDevice& device, unsigned char* physical, CaptureListener& listener,
                            FailedChunks* failed);

// fdrecover's capture: read_diskette with the progress count after every
// chunk on standard output and "Defective sector: %d\n" (the chunk's first
// sector) on standard error before the count of a chunk whose read failed.
// Returns only after every chunk was attempted; a device that cannot be
// opened, missing staging memory or a failed seek end the run through
// fail_run with their messages.
void capture_diskette(DiskDevice& device, unsigned char* physical, FailedChunks* failed = nullptr);

// The same from this platform's diskette (see make_platform_device).
void capture_diskette(unsigned char* physical, const char* device_path, FailedChunks* failed = nullptr);

}  // namespace fd

#endif
