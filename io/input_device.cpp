/*
 * Opens an input through open_input, translates the result for the device interface and keeps the
 * descriptor until close.
 */
#include "io/input_device.h"

namespace fd {

DeviceOpening InputDevice::open() {
    const OpenedInput in = open_input(path_.c_str(), kinds_);
    DeviceOpening found;
    // A count left from an earlier opening could make mark_unread spare sectors never read.
    read_ = 0;
    if (in.fd < 0) {
        found.found = in.wrong_kind ? DeviceOpening::Found::not_a_disk : DeviceOpening::Found::cannot_open;
        found.error = in.error;
        return found;
    }
    fd_ = in.fd;
    block_device_ = in.block_device;
    found.found = DeviceOpening::Found::opened;
    found.file_size = in.file_size;
    return found;
}

void InputDevice::close() {
    if (fd_ >= 0) close_input(fd_);
    fd_ = -1;
}

}  // namespace fd
