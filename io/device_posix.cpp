// The diskette on POSIX: a block device, a character device or an image
// file; anything else is refused without waiting at the open.  Opened
// read-only: the source of a rescue is never opened for writing, and a
// device is opened plainly (device_open_posix.h), as its driver expects.
//
// A device is read around the page cache (O_DIRECT) wherever it takes it.
// A buffered read fetches whole 4 KiB pages, so a 512-byte read of a good
// sector fails when its page holds a bad one; a direct read asks the drive
// for exactly the sectors named.  An image file is read with plain buffered
// reads (in the first pass many chunks a request, where a failed page costs
// what it would chunk by chunk: read_run) until
// use_sector_precision() asks for direct reads at its next open, on file
// systems that accept them, FUSE among them.  Where O_DIRECT is refused, at
// the open or at the first read, the reads are plain.
#include <fcntl.h>
#include <linux/fd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/device_open_posix.h"
#include "io/disk_device.h"
#include "io/input_device.h"

namespace fd {

namespace {

// The size of the block device open at fd, or -1 when it cannot be had.
std::int64_t block_device_size(int fd) {
    const off_t end = lseek(fd, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<std::int64_t>(end);
}

class PosixDevice final : public InputDevice {
public:
    explicit PosixDevice(const char* path) : InputDevice(path, InputKinds::file_or_device) {}

    DeviceOpening open() override {
        DeviceOpening found = InputDevice::open();
        if (!found.opened()) return found;
        device_size_ = block_device_ ? block_device_size(fd_) : -1;
        found.device_size = device_size_;
        direct_worked_ = false;
        direct_ = false;
        image_file_ = found.file_size >= 0;
        if (!image_file_ || sector_precision_) {
            const int flags = fcntl(fd_, F_GETFL);
            direct_ = flags >= 0 && fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0;
        }
        return found;
    }

    bool gone() const override { return gone_; }
    void use_sector_precision() override { sector_precision_ = true; }

    // Past the end of a short device or image pread gives nothing: a
    // failed read.
    bool read_at(std::uint32_t offset, unsigned char* into, std::size_t size) override {
        read_ = 0;
        long n = read_positioned(into, size, offset);
        if (n < 0 && errno == EINVAL && direct_ && !direct_worked_) {
            // the file system takes O_DIRECT at the open but not this read
            // (its blocks larger than the request): plain reads from now on
            const int flags = fcntl(fd_, F_GETFL);
            direct_ = false;
            if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_DIRECT) != 0) return false;
            n = read_positioned(into, size, offset);
        }
        if (n < 0) {
            note_failure(errno);
            read_ = 0;
            return false;
        }
        if (direct_) direct_worked_ = true;
        read_ = static_cast<std::size_t>(n);
        return read_ == size;
    }

    // One pread: an image file read through the page cache gives all it
    // was asked for unless it ends or a page fails to read first, and a
    // second pread from there would only try that page again.
    long read_run(std::uint32_t offset, unsigned char* into, std::size_t size) override {
        if (!image_file_ || direct_) return -1;
        const long n = read_positioned(into, size, offset);
        if (n < 0) {
            // nothing read: as a failed read of the run's first chunk
            note_failure(errno);
            read_ = 0;
            return 0;
        }
        read_ = static_cast<std::size_t>(n) % CHUNK_SIZE;  // of the chunk it stopped in
        return n;
    }

private:
    // One pread (retried when a signal interrupts it): the count, or -1
    // with errno set.
    long read_positioned(unsigned char* into, std::size_t size, std::uint32_t offset) const {
        ssize_t n;
        do {
            n = pread(fd_, into, size, static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        return static_cast<long>(n);
    }

    // A device that is not there any more, or whose medium was taken out or
    // changed, says so: ENXIO, ENODEV, ENOMEDIUM.  A diskette drive says no
    // more than EIO on the descriptor it had, and Linux's floppy driver
    // keeps the size it had as well, so an EIO from a block device is looked
    // into: the floppy driver tells of a diskette changed since the last
    // read (FDGETDRVSTAT); any other drive is opened anew, which a drive
    // without its medium refuses (ENXIO), and another medium may have
    // another size.  Once gone, the device stays gone for this object: what
    // a later open finds may be another medium.
    void note_failure(int error) {
        if (error == ENXIO || error == ENODEV || error == ENOMEDIUM) gone_ = true;
        if (error == EIO && device_size_ >= 0 && !gone_) gone_ = medium_gone();
        errno = error;
    }

    bool medium_gone() const {
        struct floppy_drive_struct drive;
        if (ioctl(fd_, FDGETDRVSTAT, &drive) == 0) return (drive.flags & FD_DISK_CHANGED) != 0;
        struct stat st;
        if (fstat(fd_, &st) != 0) return false;
        const int probe = reopen_device(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, st);
        if (probe < 0) return errno == ENXIO || errno == ENODEV || errno == ENOMEDIUM;
        const bool resized = block_device_size(probe) != device_size_;
        ::close(probe);
        return resized;
    }

    bool image_file_ = false;        // open() opened an image file, not a device
    std::int64_t device_size_ = -1;  // of the block device open() opened, for telling whether it has gone
    bool sector_precision_ = false;  // image files too are read with O_DIRECT
    bool direct_ = false;            // reads go around the page cache
    bool direct_worked_ = false;     // a direct read has succeeded since the open
    bool gone_ = false;
};

}  // namespace

std::unique_ptr<DiskDevice> make_platform_device(const char* path) { return std::make_unique<PosixDevice>(path); }

}  // namespace fd
