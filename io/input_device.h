// The part of a diskette device that is an input opened with open_input
// (input_file.h): an image file on either platform, and on POSIX a block or
// character device as well.  One opener for both backends
// (device_posix.cpp, and device_win32.cpp for an image file), which read it
// each in their own way.
#ifndef FDRECOVER_IO_INPUT_DEVICE_H
#define FDRECOVER_IO_INPUT_DEVICE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/disk_device.h"
#include "io/input_file.h"

namespace fd {

class InputDevice : public DiskDevice {
public:
    InputDevice(const char* path, InputKinds kinds) : path_(path), kinds_(kinds) {}
    ~InputDevice() override { close(); }
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    const char* name() const override { return path_.c_str(); }

    // Opens path as one of kinds: not_a_disk when it is of another kind
    // (nothing of it read), cannot_open with the system's error, or opened,
    // with an image file's size.
    DeviceOpening open() override;

    // A read that came short (the end of an image or of a device) read the
    // sectors before its end all the same.
    void mark_unread(std::uint32_t offset, std::size_t size, UnreadableMap& map) const override {
        mark_unread_after(offset, size, read_, map);
    }

    void close() override;

protected:
    const std::string path_;
    int fd_ = -1;                // open between open() and close()
    bool block_device_ = false;  // what fd_ reads is a block device
    std::size_t read_ = 0;       // bytes the last read gave

private:
    const InputKinds kinds_;
};

}  // namespace fd

#endif
