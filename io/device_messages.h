// The texts both programs print when the diskette cannot be read, or is read
// from something that may not be all of it: fdrecover as they stand (see
// driver/messages.h), fdtool inspect after its "fdtool: " and without the
// line end, with the system's reason where it has one.  Tests compare them
// byte for byte.
#ifndef FDRECOVER_IO_DEVICE_MESSAGES_H
#define FDRECOVER_IO_DEVICE_MESSAGES_H

namespace fd::device_msg {

constexpr const char* CANT_OPEN_DRIVE = "Couldn't open disk drive %s";
constexpr const char* CANT_ALLOCATE = "Couldn't allocate enough buffers for a 1.44MB diskette";
constexpr const char* NOT_A_DISK = "%s is neither a diskette device nor an image file; nothing was read.\n";
constexpr const char* WRONG_IMAGE_SIZE =
    "The image is %s bytes, not 1474560: a copy that left out unreadable blocks shifts everything after them, "
    "so the file may come back wrong.\n";
constexpr const char* DEVICE_ENDS_EARLY =
    "%s ends at %s bytes, short of a diskette's 1474560: what lies past its end counts as unreadable.\n";

}  // namespace fd::device_msg

#endif
