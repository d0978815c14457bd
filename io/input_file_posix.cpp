#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/input_file.h"

namespace fd {

OpenedInput open_input(const char* path, InputKinds kinds) {
    OpenedInput in;
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        in.error = errno;
        return in;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        in.error = errno;
        ::close(fd);
        return in;
    }
    const bool device = S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(device && kinds == InputKinds::file_or_device)) {
        in.wrong_kind = true;
        in.directory = S_ISDIR(st.st_mode);
        ::close(fd);
        return in;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        in.error = errno;
        ::close(fd);
        return in;
    }
    in.fd = fd;
    if (S_ISREG(st.st_mode)) in.file_size = static_cast<std::int64_t>(st.st_size);
    return in;
}

long read_input(int fd, void* into, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, into, size);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

void close_input(int fd) { ::close(fd); }

}  // namespace fd
