/*
 * Opens a path in two steps tied together by a stat record: the first open finds out what the name
 * holds, the second opens a device plainly and compares its identity with that record.
 */
#include "io/device_open_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fd {

int open_without_waiting(const char* path, int flags, struct stat& st) {
    const int fd = ::open(path, flags | O_NONBLOCK);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0) {
        // close() may change errno, so the reason fstat() gave is kept across it.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool is_device(const struct stat& st) { return S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode); }

int reopen_device(const char* path, int flags, const struct stat& st) {
    const int plain = ::open(path, flags);
    if (plain < 0) return -1;
    struct stat now;
    if (fstat(plain, &now) != 0) {
        const int err = errno;
        ::close(plain);
        errno = err;
        return -1;
    }
    // the name may have been given to something else between the two opens
    if ((now.st_mode & S_IFMT) != (st.st_mode & S_IFMT) || now.st_rdev != st.st_rdev || now.st_ino != st.st_ino ||
        now.st_dev != st.st_dev) {
        ::close(plain);
        // No call failed here, so errno is set by hand, after close() so that it stays.
        errno = ENXIO;
        return -1;
    }
    return plain;
}

}  // namespace fd
