// The device fdrecover reads when its command line names none: the
// system's first diskette drive.  One definition per platform
// (default_device_posix.cpp, default_device_win32.cpp).
#ifndef FDRECOVER_DRIVER_DEFAULT_DEVICE_H
#define FDRECOVER_DRIVER_DEFAULT_DEVICE_H

namespace fd {

extern const char* const DEFAULT_DEVICE;

}  // namespace fd

#endif
