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

// Fills physical (IMAGE_SIZE bytes) from device in 360 chunks: seek to
// 4096*n, read 4096 bytes into a staging buffer, no retry.  A chunk whose read
// fails is reported, recorded in *failed (when given) and left as the staging
// buffer holds it (zero where the read put nothing).  Returns only after every
// chunk was attempted; a device that cannot be opened, missing staging memory
// or a failed seek end the run through fail_run.
void capture_diskette(DiskDevice& device, unsigned char* physical, FailedChunks* failed = nullptr);

// The same from this platform's diskette (see make_platform_device).
void capture_diskette(unsigned char* physical, const char* device_path, FailedChunks* failed = nullptr);

}  // namespace fd

#endif
