// Opening a path on POSIX without waiting and, where it names a device,
// opening the device again the way its driver expects.  A non-blocking open
// keeps a FIFO from holding the open until a writer (or reader) comes, but
// for a device the open mode itself counts: the floppy driver skips its
// media-change check, its format detection and its write-protect refusal in
// an O_NONBLOCK open, so that every read of a freshly inserted diskette
// fails and the device keeps a placeholder size.  Shared by the reading
// (input_file_posix.cpp) and the writing (disk_writer_posix.cpp) of devices.
#ifndef FDRECOVER_IO_DEVICE_OPEN_POSIX_H
#define FDRECOVER_IO_DEVICE_OPEN_POSIX_H

#include <sys/stat.h>

namespace fd {

// Opens path with flags and O_NONBLOCK, and fstat()s what it opened into st.
// The descriptor, or -1 with errno set.
int open_without_waiting(const char* path, int flags, struct stat& st);

// Whether st describes a block or character device.
bool is_device(const struct stat& st);

// After open_without_waiting gave a descriptor for the device st: opens path
// again with flags alone (blocking, as the driver expects) and checks that it
// is the same device.  The new descriptor, or -1 with errno set when the open
// is refused (the system's reason: EROFS for a write-protected diskette,
// ENXIO for a drive without one) or something else has taken the name
// meanwhile (ENXIO).  The first descriptor is the caller's to close.
int reopen_device(const char* path, int flags, const struct stat& st);

}  // namespace fd

#endif
