// The capture: the whole diskette into a physical image, 4096 bytes at a
// time, telling a listener of every chunk as it is attempted.  "Capture" is
// this first pass over the 360 chunks; "reading" (reading/) is the whole
// sequence of the capture, the walk and the salvage.
#ifndef FDRECOVER_IO_CHUNK_CAPTURE_H
#define FDRECOVER_IO_CHUNK_CAPTURE_H

#include <cstdint>

#include "io/disk_device.h"
#include "io/page_aligned_buffer.h"
#include "recording/diskette_layout.h"
#include "recording/unreadable_map.h"

namespace fd {

enum class CaptureStatus {
    complete,     // every chunk was attempted (or the device had gone); failed ones are listed
    cannot_open,  // the device cannot be opened
    no_memory,    // no staging memory
};

// What a reading of the diskette came to.
struct CaptureResult {
    CaptureStatus status = CaptureStatus::complete;
    DeviceOpening device;  // what the device's open found (not opened on no_memory: the memory is taken first)
    int error = 0;         // cannot_open, no_memory: the system's reason (errno), 0 when it gave none as errno
};

// Told of every chunk as it is attempted, in order.
class CaptureListener {
public:
    virtual ~CaptureListener() = default;
    virtual void chunk_attempted(std::int32_t chunk, bool read_ok) = 0;
};

// The chunks a run of the capture asks for at once from a device that takes
// runs (DiskDevice::read_run: an image file): 128 KiB, what the page cache
// reads ahead.
constexpr std::int32_t RUN_CHUNKS = 32;

// The capture itself: fills physical (IMAGE_SIZE bytes) from device in 360
// chunks of 4096 bytes at offsets 4096*n, one read at its offset, no retry;
// from a device that takes runs, RUN_CHUNKS chunks a read, the chunk a run
// stopped in failed and the next run starting after it (after a run that
// read nothing, its other chunks one by one).  A run that stops short says
// nothing of why, so a device that goes away in the middle of one is known
// to have gone at the next read: a chunk later than chunk by chunk, or, in
// the last run, not in this pass.  Physical aligned
// to UNBUFFERED_ALIGNMENT (a PageAlignedBuffer) is read into as it is, any
// other through a page-aligned staging buffer.  A chunk whose read fails is
// marked in *unreadable (when given; the sectors the device says it left
// unread) and left as the read left it, zero where it put nothing.  When
// the device has gone (DiskDevice::gone) the reading ends after that chunk
// and every later chunk is marked unreadable, untold to the listener.  The
// staging memory is taken before the device is opened: on no_memory the
// device is not opened, on cannot_open the memory is given back, and
// physical is left untouched.
CaptureResult capture_chunks(DiskDevice& device, unsigned char* physical, CaptureListener& listener,
                             UnreadableMap* unreadable);

// The start of a first pass over device: IMAGE_SIZE bytes of staging memory
// first, so that a pass that cannot begin leaves nothing open, then the
// open.  On no_memory or cannot_open (in result, with the system's reason)
// the memory is given back and nothing is open.
PageAlignedBuffer begin_first_pass(DiskDevice& device, CaptureResult& result);

}  // namespace fd

#endif
