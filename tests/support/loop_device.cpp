/*
 * Attaches an image file to a loop device by running losetup as a child process, and keeps the
 * device path it prints until the destructor detaches it. Callers ask unavailable() first, as the
 * constructor throws when the attach fails.
 */
#include "tests/support/loop_device.h"

#include <unistd.h>

#include <stdexcept>

#include "tests/support/failing_disk.h"
#include "tests/support/run_program.h"

namespace fdtest {

std::string LoopDevice::unavailable() {
    if (geteuid() != 0) return "attaching a loop device needs root";
    if (!have_program("losetup") && access("/usr/sbin/losetup", X_OK) != 0 && access("/sbin/losetup", X_OK) != 0)
        return "losetup is not installed (package mount)";
    if (access("/dev/loop-control", R_OK | W_OK) != 0) return "/dev/loop-control is not available";
    return "";
}

namespace {

std::string losetup() {
    // The full paths come first because a user's PATH may leave out the sbin directories.
    for (const char* p : {"/usr/sbin/losetup", "/sbin/losetup"}) {
        if (access(p, X_OK) == 0) return p;
    }
    return "losetup";
}

}  // namespace

LoopDevice::LoopDevice(const std::string& image, bool writable) {
    std::vector<std::string> argv = {losetup(), "--find", "--show"};
    if (!writable) argv.push_back("--read-only");
    argv.push_back(image);
    const RunResult r = run_program(argv, {});
    if (r.exit_status != 0 || r.out.empty()) throw std::runtime_error("losetup failed: " + r.err);
    // The output "/dev/loop0\n" becomes "/dev/loop0".
    path_ = r.out.substr(0, r.out.find('\n'));
}

LoopDevice::~LoopDevice() { run_program({losetup(), "--detach", path_}, {}); }

}  // namespace fdtest
