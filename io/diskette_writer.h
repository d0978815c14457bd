// Writes a whole recording onto a diskette and reads it back to verify,
// 4096 bytes at a time at the offsets the capture reads.
#ifndef FDRECOVER_IO_DISKETTE_WRITER_H
#define FDRECOVER_IO_DISKETTE_WRITER_H

#include <cstdint>
#include <string>

#include "io/disk_writer.h"

namespace fd {

enum class WriteStatus {
    verified,           // every chunk written and read back the same
    cannot_open,        // the device cannot be opened
    cannot_lock,        // the volume cannot be taken (in use)
    cannot_dismount,    // the file system does not let go of it
    no_memory,          // no staging memory
    write_failed,       // the write of chunk `chunk` failed
    flush_failed,       // the written data could not be forced out
    cannot_verify,      // the device cannot be read back
    read_back_failed,   // chunk `chunk` cannot be read back
    read_back_differs,  // chunk `chunk` reads back different
};

struct WriteOutcome {
    WriteStatus status = WriteStatus::verified;
    std::int32_t chunk = -1;  // the chunk that failed, where one did
    std::string error;        // the system's text, where it gave one
};

// Told of every chunk written and every chunk read back, in order.
class WriteListener {
public:
    virtual ~WriteListener() = default;
    virtual void chunk_written(std::int32_t chunk) = 0;
    virtual void chunk_verified(std::int32_t chunk) = 0;
};

// Writes image (IMAGE_SIZE bytes, device order) onto the device through
// page-aligned staging memory, then reads every chunk back and compares.
// Stops at the first failure.  The device is closed on every path but
// cannot_open, and nothing is written before the volume is locked and
// dismounted.
WriteOutcome write_diskette(DiskWriter& device, const unsigned char* image, WriteListener& listener);

}  // namespace fd

#endif
