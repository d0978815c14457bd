// The diskette on POSIX, for writing: an existing device (or a regular file,
// when asked for),
// written with pwrite and fsync, then read back with O_DIRECT when it is a
// block device, so that the verification reads the medium and not the page
// cache.  There is no volume to lock or dismount.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/disk_writer.h"

namespace fd {

namespace {

class PosixWriter final : public DiskWriter {
public:
    PosixWriter(const char* path, bool regular_file_allowed) : path_(path), regular_file_allowed_(regular_file_allowed) {}
    ~PosixWriter() override { close(); }

    // Without waiting: a FIFO with no reader fails at once (ENXIO) instead of
    // holding the open until one comes.  What was opened must be a device, or
    // an allowed regular file; anything else (a FIFO with a reader) is no
    // device either.  Nothing is written before this check.
    bool open() override {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) return failed();
        struct stat st;
        if (fstat(fd_, &st) != 0) return failed();
        if (S_ISREG(st.st_mode) && !regular_file_allowed_) {
            refusal_ = "a regular file, not a device (use --force to write it all the same)";
            return false;
        }
        if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode) && !S_ISCHR(st.st_mode)) {
            errno = ENXIO;
            return failed();
        }
        const int flags = fcntl(fd_, F_GETFL);
        return (flags >= 0 && fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == 0) || failed();
    }

    bool lock() override { return true; }
    bool dismount() override { return true; }

    unsigned char* allocate_staging(std::size_t size) override {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) return static_cast<unsigned char*>(p);
        failed();
        return nullptr;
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

    void release_staging(unsigned char* staging, std::size_t size) override { munmap(staging, size); }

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
    int error_ = 0;
};

}  // namespace

std::unique_ptr<DiskWriter> make_platform_writer(const char* path, bool regular_file_allowed) {
    return std::make_unique<PosixWriter>(path, regular_file_allowed);
}

}  // namespace fd
