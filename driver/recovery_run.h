// The recovery run: capture, de-interleave, correct block after block, write
// the payload into "datanew", rename it to the stored name, report.
#ifndef FDRECOVER_DRIVER_RECOVERY_RUN_H
#define FDRECOVER_DRIVER_RECOVERY_RUN_H

#include <cstdint>

#include "driver/diskette_capture.h"

namespace fd {

// The temporary file in the current directory that receives the payload.
constexpr const char* TEMP_FILE_NAME = "datanew";

// Owner of the physical image buffer (IMAGE_SIZE bytes from the heap).
class ImageBuffer {
public:
    ImageBuffer();  // data is nullptr when the heap has no room
    ~ImageBuffer() { release(); }
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    void release();

    std::int32_t size;
    unsigned char* data;
};

// Ends the run (fail_run) when "datanew" is anything but absent or an empty
// regular file, so that no file that holds data is truncated and no link is
// followed.  Done before the capture, so a damaged diskette is not read in vain.
void check_temp_file();

// The run after the capture: from a physical image (IMAGE_SIZE bytes) through
// logical (IMAGE_SIZE bytes of working memory) to the file under its stored
// name, with the block markers and the completion line.  unreadable tells
// what the capture could not read (nullptr: nothing); a block that does not
// decode on its own is retried with its symbols there as erasures.
// When a retried block is not verified, the file stays in "datanew" with a
// message saying so.
// Stops through fail_run on a block beyond correction, a header that
// describes no recording, and a failed create or write of "datanew".
void recover_file(const unsigned char* physical, unsigned char* logical, const UnreadableMap* unreadable = nullptr);

// The whole run from the device.  marked_bad, when given, lists sectors that
// a ddrescue mapfile marks as not read: reads that touch them count as failed.  Ends
// the run through fail_run when a working buffer cannot be had.
void run_recovery(const char* device_path, const UnreadableMap* marked_bad = nullptr);

}  // namespace fd

#endif
