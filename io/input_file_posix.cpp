/*
 * Opens an input without blocking, judges its kind from the stat data that comes with the open,
 * and only then arranges for reads that wait. The descriptor in the result goes to read_input and
 * at last to close_input. A refusal leaves fd unset, with either error or wrong_kind telling why.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/device_open_posix.h"
#include "io/input_file.h"

namespace fd {

OpenedInput open_input(const char* path, InputKinds kinds) {
    OpenedInput in;
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    // without waiting: a FIFO opens at once instead of waiting for a writer
    struct stat st;
    int fd = open_without_waiting(path, flags, st);
    if (fd < 0) {
        in.error = errno;
        return in;
    }
    const bool device = is_device(st);
    if (!S_ISREG(st.st_mode) && !(device && kinds == InputKinds::file_or_device)) {
        in.wrong_kind = true;
        in.directory = S_ISDIR(st.st_mode);
        ::close(fd);
        return in;
    }
    if (device) {
        const int plain = reopen_device(path, flags, st);
        // The close may overwrite errno, so the reopen's reason is carried across it to in.error
        // below.
        const int err = errno;
        ::close(fd);
        errno = err;
        fd = plain;
    } else {
        // Only O_NONBLOCK is cleared; the other status flags stay as the open set them.
        const int now = fcntl(fd, F_GETFL);
        if (now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            fd = -1;
        }
    }
    if (fd < 0) {
        in.error = errno;
        return in;
    }
    in.fd = fd;
    if (S_ISREG(st.st_mode)) in.file_size = static_cast<std::int64_t>(st.st_size);
    in.block_device = S_ISBLK(st.st_mode);
    return in;
}

long read_input(int fd, void* into, std::size_t size) {
    ssize_t n;
    // A signal that arrives before any byte gives EINTR, and the read is made again.
    do {
        n = ::read(fd, into, size);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

void close_input(int fd) { ::close(fd); }

}  // namespace fd
