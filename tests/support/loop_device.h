// An image file attached to a loop device: a real block device, read by the
// programs as they read a diskette drive (O_DIRECT), read-only unless asked.
// Needs root and losetup; unavailable() says when it cannot be had.
#ifndef FDRECOVER_TESTS_SUPPORT_LOOP_DEVICE_H
#define FDRECOVER_TESTS_SUPPORT_LOOP_DEVICE_H

#include <string>

namespace fdtest {

class LoopDevice {
public:
    // Why no loop device can be attached here, or "" when one can.
    static std::string unavailable();

    enum class Access { read_only, read_write };
    explicit LoopDevice(const std::string& image, Access access = Access::read_only);  // throws when losetup fails
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace fdtest

#endif
