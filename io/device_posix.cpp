// The diskette on POSIX: a block device, a character device or an image
// file; anything else is refused without waiting at the open.  Opened
// read-only: the source of a rescue is never opened for writing.
//
// Reads go around the page cache (O_DIRECT) wherever the file system takes
// it: block devices, and files on file systems that accept it, FUSE among
// them.  A buffered read fetches whole 4 KiB pages, so a 512-byte read of a
// good sector fails when its page holds a bad one; a direct read asks the
// drive for exactly the sectors named.  Where O_DIRECT is refused, at the
// open or at a read, the reads are plain.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/disk_device.h"
#include "io/input_file.h"

namespace fd {

const char* const DEFAULT_DEVICE = "/dev/fd0";

namespace {

class PosixDevice final : public DiskDevice {
public:
    explicit PosixDevice(const char* path) : path_(path) {}
    ~PosixDevice() override { close(); }

    const char* name() const override { return path_.c_str(); }

    bool open() override {
        const OpenedInput in = open_input(path_.c_str(), InputKinds::file_or_device);
        not_a_disk_ = in.wrong_kind;
        if (in.fd < 0) {
            errno = in.error;
            return false;
        }
        const int flags = fcntl(in.fd, F_GETFL);
        direct_ = flags >= 0 && fcntl(in.fd, F_SETFL, flags | O_DIRECT) == 0;
        fd_ = in.fd;
        file_size_ = in.file_size;
        return true;
    }

    bool is_not_a_disk() const override { return not_a_disk_; }
    std::int64_t image_file_size() const override { return file_size_; }

    unsigned char* allocate_staging(std::size_t size) override {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }

    bool seek(std::uint32_t offset) override {
        return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
    }

    bool read(unsigned char* into, std::size_t size) override {
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        long n = read_input(fd_, into, size);
        if (n < 0 && errno == EINVAL && direct_ && at >= 0) {
            // the file system takes O_DIRECT at the open but not this read
            // (its blocks larger than the request): plain reads from now on
            const int flags = fcntl(fd_, F_GETFL);
            direct_ = false;
            if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_DIRECT) != 0 || lseek(fd_, at, SEEK_SET) != at) return false;
            n = read_input(fd_, into, size);
        }
        return n >= 0 && static_cast<std::size_t>(n) == size;
    }

    void release_staging(unsigned char* staging, std::size_t size) override { munmap(staging, size); }

    void close() override {
        if (fd_ >= 0) close_input(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;  // open between open() and close()
    bool not_a_disk_ = false;
    std::int64_t file_size_ = -1;
    bool direct_ = false;  // reads go around the page cache
};

}  // namespace

std::unique_ptr<DiskDevice> make_platform_device(const char* path) { return std::make_unique<PosixDevice>(path); }

}  // namespace fd
