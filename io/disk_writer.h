// A diskette opened to be written whole.  One backend per platform
// (disk_writer_posix.cpp, disk_writer_win32.cpp); tests script their own.
// write_diskette (diskette_writer.h) calls it in this order: open, lock,
// dismount, allocate_staging, write_at for every chunk, flush,
// start_verify, read_at for every chunk, release_staging, close.
#ifndef FDRECOVER_IO_DISK_WRITER_H
#define FDRECOVER_IO_DISK_WRITER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fd {

class DiskWriter {
public:
    virtual ~DiskWriter() = default;

    // Opens the existing device for writing whole sectors; never creates it.
    virtual bool open() = 0;

    // Takes the volume for this handle alone: Windows refuses raw writes to a
    // mounted file system (FSCTL_LOCK_VOLUME).  Nothing to do on POSIX.
    virtual bool lock() = 0;

    // Makes the file system let go of the volume, so that it caches nothing
    // of the old contents (FSCTL_DISMOUNT_VOLUME).  Nothing to do on POSIX.
    virtual bool dismount() = 0;

    // Page-aligned, zero-filled memory of size bytes, as unbuffered writes
    // and reads need, or nullptr when there is none.
    virtual unsigned char* allocate_staging(std::size_t size) = 0;

    // Writes size bytes from `from` at offset bytes from the start; true only
    // when all were written.
    virtual bool write_at(std::uint32_t offset, const unsigned char* from, std::size_t size) = 0;

    // Forces everything written onto the medium.
    virtual bool flush() = 0;

    // Makes the following reads come from the medium, not from a cache.
    virtual bool start_verify() = 0;

    // Reads size bytes at offset into `into`; true only when all were read.
    virtual bool read_at(std::uint32_t offset, unsigned char* into, std::size_t size) = 0;

    virtual void release_staging(unsigned char* staging, std::size_t size) = 0;

    // Unlocks the volume when it was locked and closes the device.
    virtual void close() = 0;

    // The system's text for the last call that failed.
    virtual std::string error_text() const = 0;
};

// This platform's diskette for writing, or nullptr when path names nothing
// this platform writes as a diskette (on Windows only the drives A: and B:
// are; on POSIX an existing block or character device, and a regular file
// only when regular_file_allowed: else open() refuses it, so that a file
// named by mistake is not overwritten).
std::unique_ptr<DiskWriter> make_platform_writer(const char* path, bool regular_file_allowed);

}  // namespace fd

#endif
