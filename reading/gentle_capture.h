// The gentle first pass: instead of the whole diskette, only the sectors
// that hold the file are read, block 0's first (they hold the length), then
// those of the file's blocks, each chunk's share in one request.  A small
// file lies in the first sectors of the chunks only, and a failing drive is
// spared every request for the rest.
#ifndef FDRECOVER_READING_GENTLE_CAPTURE_H
#define FDRECOVER_READING_GENTLE_CAPTURE_H

#include <cstdint>

#include "io/disk_device.h"
#include "io/chunk_capture.h"
#include "recording/unreadable_map.h"

namespace fd {

// Consecutive sectors read in one request (within one chunk).
struct SectorRun {
    std::int32_t first;
    std::int32_t count;
};

// Told of every request of the gentle pass as it is made, in order: done
// of total requests (total can change once block 0 told the length).
class GentleListener {
public:
    virtual ~GentleListener() = default;
    virtual void part_read(const SectorRun& run, bool read_ok, std::int32_t done, std::int32_t total) = 0;
};

struct GentleResult : CaptureResult {
    std::int32_t requests = 0;      // reads made
    std::int32_t sectors_left = 0;  // sectors never asked for: they hold nothing of the file
    bool length_unknown = false;    // block 0 gave no length: every sector was read
};

// Reads block 0's sectors of device one at a time, decodes block 0 (in
// logical, IMAGE_SIZE bytes of working memory; the field tables must be
// ready) and then reads, chunk by chunk, the sectors that hold the stored
// file's blocks and were not read yet; when block 0 does not decode or holds
// no valid header, all the rest.  Sectors of failed reads are marked in
// unreadable as the device says; sectors never read are zero in physical
// and not marked.  On cannot_open or no_memory it returns at once, physical
// untouched and nothing left open or allocated (the memory is taken before
// the device is opened).
GentleResult read_gently(DiskDevice& device, unsigned char* physical, unsigned char* logical,
                         GentleListener& listener, UnreadableMap& unreadable);

}  // namespace fd

#endif
