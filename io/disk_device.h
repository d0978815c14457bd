// The raw diskette as the capture sees it.  One backend per platform
// (device_posix.cpp, device_win32.cpp); tests script their own.
#ifndef FDRECOVER_IO_DISK_DEVICE_H
#define FDRECOVER_IO_DISK_DEVICE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/page_aligned_buffer.h"
#include "recording/diskette_layout.h"
#include "recording/unreadable_map.h"

namespace fd {

// What DiskDevice::open() found.
struct DeviceOpening {
    enum class Found {
        opened,       // open, for reading whole sectors
        not_a_disk,   // refused: neither a device nor an image file (a FIFO, a directory, a socket); nothing read
        cannot_open,  // the system refused the open (error)
    };
    Found found = Found::cannot_open;
    std::int64_t file_size = -1;    // opened an image file of this size; -1 for a device (a drive's size is not checked)
    std::int64_t device_size = -1;  // opened a block device of this size, as it was then; -1 for none, or unknown
    int error = 0;                  // cannot_open: the system's reason (errno); 0 where it gave none as errno

    bool opened() const { return found == Found::opened; }
};

class DiskDevice {
public:
    virtual ~DiskDevice() = default;

    // How the device is named in "Couldn't open disk drive %s".
    virtual const char* name() const = 0;

    // Opens the device for reading whole sectors, and says what it found.
    virtual DeviceOpening open() = 0;

    // Asks that the next open() read so that a single sector reads on its
    // own: an image file is then read around the page cache (O_DIRECT, where
    // its file system takes it) instead of in whole pages.  A block device is
    // read so always.
    virtual void use_sector_precision() {}

    // The memory the device's reads go into: page-aligned, zero-filled, of
    // size bytes, as unbuffered reads need; empty when there is none.
    virtual PageAlignedBuffer staging(std::size_t size) const { return PageAlignedBuffer(size); }

    // Reads size bytes at offset bytes from the start of the device into
    // `into`.  True only when all size bytes were read (a read past the end
    // of a short device or image reads none, and fails); on false `into`
    // holds whatever the read left.
    virtual bool read_at(std::uint32_t offset, unsigned char* into, std::size_t size) = 0;

    // For a first pass that may take many chunks in one request, where a
    // failure costs no more than it would chunk by chunk (an image file read
    // through the page cache, which fails a page at a time): reads size
    // bytes (whole chunks) at offset into `into` in one request, and returns
    // how many bytes from offset on it read before it stopped: size, or less
    // at the end of the image or at the first page that does not read.  The
    // device is then as after a failed read_at of the chunk it stopped in
    // (mark_unread of that chunk tells what it left unread); of a run that
    // came short the reason is not known, and the device's next read tells
    // whether it has gone.  -1, reading nothing, where every chunk is to be
    // read on its own: a drive, a block device, reads around the cache, an
    // image beside its mapfile.
    virtual long read_run(std::uint32_t, unsigned char*, std::size_t) { return -1; }

    // After a read at offset of size bytes failed: marks in map the sectors
    // it left unread.  A device knows no better than all of them, unless it
    // knows where its bad sectors are (an image read beside its mapfile).
    virtual void mark_unread(std::uint32_t offset, std::size_t size, UnreadableMap& map) const {
        for_each_sector_of_bytes(offset, size, [&map](std::int32_t s) { map.mark_sector(s); });
    }

    // Whether reading again can give nothing new (an image read beside its
    // mapfile would give the same bytes again), so that no salvage is tried.
    virtual bool reads_again_the_same() const { return false; }

    // True once a read failed in a way that says the device or its
    // medium has gone (taken away, taken out or changed): nothing read from
    // it from then on is the diskette that was read before.
    virtual bool gone() const { return false; }

    virtual void close() = 0;
};

// True when the device opened an image file of any size but IMAGE_SIZE.  Mostly
// a copy that left out the blocks it could not read: everything after them
// is shifted, and as the format has no block index a shifted image can even
// decode cleanly into a wrong file.  The reading goes on all the same.
inline bool has_wrong_size(const DeviceOpening& found) {
    return found.file_size >= 0 && found.file_size != IMAGE_SIZE;
}

// True when the device opened a block device shorter than a diskette: what lies past
// its end is read as failed chunks, the rest as it is.
inline bool ends_early(const DeviceOpening& found) {
    return found.device_size >= 0 && found.device_size < IMAGE_SIZE;
}

// Marks in map the sectors a read at offset of size bytes left unread when it
// gave only `read` bytes (the end of an image or of a device): a sector that
// came whole was read.  A read that failed gave 0.
inline void mark_unread_after(std::uint32_t offset, std::size_t size, std::size_t read, UnreadableMap& map) {
    const std::size_t good = read < size ? read / SECTOR_SIZE * SECTOR_SIZE : 0;
    for_each_sector_of_bytes(offset + good, size - good, [&map](std::int32_t s) { map.mark_sector(s); });
}

// This platform's diskette: path names a block device or an image file; on
// Windows a drive ("A:", "B:") or an image file.
std::unique_ptr<DiskDevice> make_platform_device(const char* path);

}  // namespace fd

#endif
