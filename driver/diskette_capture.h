// fdrecover's capture: the whole diskette into a physical image, with the
// progress count on standard output and a "Defective sector" line on
// standard error for every chunk that cannot be read.
#ifndef FDRECOVER_DRIVER_DISKETTE_CAPTURE_H
#define FDRECOVER_DRIVER_DISKETTE_CAPTURE_H

#include "io/disk_device.h"
#include "io/diskette_reader.h"
#include "recording/unreadable_map.h"

namespace fd {

// fdrecover's capture: read_diskette with the progress count after every
// chunk on standard output and "Defective sector: %d\n" (the chunk's first
// sector) on standard error before the count of a chunk whose read failed.
// Returns only after every chunk was attempted; a device that cannot be
// opened, missing staging memory or a failed seek end the run through
// fail_run with their messages.
void capture_diskette(DiskDevice& device, unsigned char* physical, UnreadableMap* unreadable = nullptr);

// The same from this platform's diskette (see make_platform_device).
void capture_diskette(unsigned char* physical, const char* device_path, UnreadableMap* unreadable = nullptr);

}  // namespace fd

#endif
