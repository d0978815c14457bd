// fdrecover's capture: the whole diskette into a physical image, with the
// progress count on standard output and a "Defective sector" line on
// standard error for every chunk that cannot be read.
#ifndef FDRECOVER_DRIVER_DISKETTE_CAPTURE_H
#define FDRECOVER_DRIVER_DISKETTE_CAPTURE_H

#include "driver/run_outcome.h"
#include "io/disk_device.h"
#include "io/chunk_capture.h"
#include "io/sector_salvage.h"
#include "reading/reading_sequence.h"
#include "recording/unreadable_map.h"

namespace fd {

// The first pass alone as fdrecover's reading (read_on_console) prints it:
// capture_chunks with the progress count after every chunk on standard
// output and "Defective sector: %d\n" (the chunk's first sector) on
// standard error before the count of a chunk whose read failed.
// A device that has gone during the reading (the reading ended there), an
// image file of the wrong size and a block device shorter than a diskette
// are each said so in one line on standard error after the last count (the
// run goes on).
// Returns the capture, complete once the reading is over, with what the
// device's open found; on a device that cannot be opened or missing staging
// memory it returns at once with that status and the system's reason,
// having printed nothing about it.
CaptureResult capture_diskette(DiskDevice& device, unsigned char* physical, UnreadableMap* unreadable = nullptr);

// How the run ends when the capture of device came to capture (its status
// not complete).
RunOutcome capture_ending(const CaptureResult& capture, const DiskDevice& device);

// fdrecover's reading (read_recording): the capture as capture_diskette
// prints it (or the gentle first pass, with its own count and a "Defective
// sector" line for every failed request, and a line on what it left
// unread), the walk with visitor, and when the walk would lose the file the
// salvage by need, with a count on standard error while it is a console and
// one summary line on standard error at the end (a message instead when the
// device cannot be read again; the run goes on with what it has).  Nothing
// is printed of a salvage not needed, or when the device has gone.  at_lost:
// the walks' rule at a block beyond correction.
Reading read_on_console(DiskDevice& device, unsigned char* physical, unsigned char* logical,
                        UnreadableMap& unreadable, WalkVisitor& visitor, const ReadingOptions& options,
                        AtLostBlock at_lost);

}  // namespace fd

#endif
