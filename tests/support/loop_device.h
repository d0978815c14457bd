// An image file attached (read-only unless asked) to a loop device: a real block device,
// read by the programs as they read a diskette drive (O_DIRECT).  Needs root
// and losetup; unavailable() says when it cannot be had.
#ifndef FDRECOVER_TESTS_SUPPORT_LOOP_DEVICE_H
#define FDRECOVER_TESTS_SUPPORT_LOOP_DEVICE_H

#include <string>

namespace fdtest {

class LoopDevice {
public:
    // Why no loop device can be attached here, or "" when one can.
    static std::string unavailable();

    // Read-only unless writable; throws when losetup fails.
    explicit LoopDevice(const std::string& image, bool writable = false);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace fdtest

#endif
