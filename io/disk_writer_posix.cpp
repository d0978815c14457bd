// The diskette on POSIX, for writing: an existing device (or a regular file,
// when asked for), written chunk by chunk with pwrite (a device opened with
// O_DIRECT or O_SYNC, so that each write is checked on the medium) and
// fsync, then read back with O_DIRECT when it is a block device, so that the
// verification reads the medium and not the page cache.  Every run opens the
// device afresh.  There is no volume to lock or dismount.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/device_open_posix.h"
#include "io/disk_writer.h"
#include "io/page_aligned_buffer.h"

namespace fd {

namespace {

class PosixWriter final : public DiskWriter {
public:
    PosixWriter(const char* path, bool regular_file_allowed) : path_(path), regular_file_allowed_(regular_file_allowed) {}
    ~PosixWriter() override { close(); }

    // Without waiting: a FIFO with no reader fails at once (ENXIO) instead of
    // holding the open until one comes.  What was opened must be a device, or
    // an allowed regular file; anything else (a FIFO with a reader) is no
    // device either.  Nothing is written before this check.  A device is then
    // opened again plainly, as its driver expects (a write-protected diskette
    // is refused there), for writes that reach the medium before they return:
    // O_DIRECT, or O_SYNC where that is refused, so that a failing chunk
    // fails its own write and no error is left behind for a later run.
    bool open() override {
        const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
        struct stat st;
        fd_ = open_without_waiting(path_.c_str(), flags, st);
        if (fd_ < 0) return failed();
        if (S_ISREG(st.st_mode) && !regular_file_allowed_) {
            refusal_ = "a regular file, not a device (use --force to write it all the same)";
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            const int now = fcntl(fd_, F_GETFL);
            return (now >= 0 && fcntl(fd_, F_SETFL, now & ~O_NONBLOCK) == 0) || failed();
        }
        if (!is_device(st)) {
            errno = ENXIO;
            return failed();
        }
        int plain = S_ISBLK(st.st_mode) ? reopen_device(path_.c_str(), flags | O_DIRECT, st) : -1;
        if (plain < 0 && (!S_ISBLK(st.st_mode) || errno == EINVAL))
            plain = reopen_device(path_.c_str(), flags | O_SYNC, st);
        const int err = errno;
        ::close(fd_);
        fd_ = plain;
        if (fd_ >= 0) return true;
        errno = err;
        if (err == EROFS) {
            refusal_ = std::string("the diskette is write-protected (") + std::strerror(err) + ")";
            return false;
        }
        return failed();
    }

    bool lock() override { return true; }
    bool dismount() override { return true; }

    unsigned char* allocate_staging(std::size_t size) override {
        staging_ = PageAlignedBuffer(size);
        if (!staging_) error_ = staging_.error();
        return staging_.data();
    }

    bool write_at(std::uint32_t offset, const unsigned char* from, std::size_t size) override {
        ssize_t n;
        do {
            n = pwrite(fd_, from, size, static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        if (n >= 0 && static_cast<std::size_t>(n) == size) return true;
        if (n >= 0) errno = EIO;  // a short write: the device is smaller than a diskette
        return failed();
    }

    bool flush() override { return fsync(fd_) == 0 || failed(); }

    bool start_verify() override {
        struct stat st;
        if (fstat(fd_, &st) != 0) return failed();
        int flags = O_RDONLY | O_CLOEXEC;
        if (S_ISBLK(st.st_mode)) flags |= O_DIRECT;
        read_fd_ = ::open(path_.c_str(), flags);
        return read_fd_ >= 0 || failed();
    }

    bool read_at(std::uint32_t offset, unsigned char* into, std::size_t size) override {
        ssize_t n;
        do {
            n = pread(read_fd_, into, size, static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        if (n >= 0 && static_cast<std::size_t>(n) == size) return true;
        if (n >= 0) errno = EIO;
        return failed();
    }

    void release_staging(unsigned char*, std::size_t) override { staging_.release(); }

    void close() override {
        for (int* fd : {&fd_, &read_fd_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    std::string error_text() const override { return refusal_.empty() ? std::strerror(error_) : refusal_; }

private:
    bool failed() {
        error_ = errno;
        return false;
    }

    std::string path_;
    bool regular_file_allowed_;
    std::string refusal_;  // why open() refused what it opened, when it did
    int fd_ = -1;       // written through, open between open() and close()
    int read_fd_ = -1;  // read back through, from start_verify() to close()
    PageAlignedBuffer staging_;  // from allocate_staging() to release_staging()
    int error_ = 0;
};

}  // namespace

std::unique_ptr<DiskWriter> make_platform_writer(const char* path, bool regular_file_allowed) {
    return std::make_unique<PosixWriter>(path, regular_file_allowed);
}

}  // namespace fd
