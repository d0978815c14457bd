// The diskette on POSIX: a block device (read with O_DIRECT, as a floppy
// driver caches nothing we want) or an image file (plain reads).  Opened
// read-only: the source of a rescue is never opened for writing.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/disk_device.h"

namespace fd {

const bool DEVICE_FROM_COMMAND_LINE = true;
const char* const DEFAULT_DEVICE = "/dev/fd0";

namespace {

class PosixDevice final : public DiskDevice {
public:
    explicit PosixDevice(const char* path) : path_(path) {}
    ~PosixDevice() override { close(); }

    const char* name() const override { return path_.c_str(); }

    bool open() override {
        struct stat st;
        if (::stat(path_.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
        int flags = O_RDONLY | O_CLOEXEC;
        if (S_ISBLK(st.st_mode)) flags |= O_DIRECT;
        fd_ = ::open(path_.c_str(), flags);
        return fd_ >= 0;
    }

    unsigned char* allocate_staging(std::size_t size) override {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }

    bool seek(std::uint32_t offset) override {
        return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
    }

    bool read(unsigned char* into, std::size_t size) override {
        ssize_t n;
        do {
            n = ::read(fd_, into, size);
        } while (n < 0 && errno == EINTR);
        return n >= 0 && static_cast<std::size_t>(n) == size;
    }

    void release_staging(unsigned char* staging, std::size_t size) override { munmap(staging, size); }

    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;  // open between open() and close()
};

}  // namespace

std::unique_ptr<DiskDevice> make_platform_device(const char* path) { return std::make_unique<PosixDevice>(path); }

}  // namespace fd
