// fdrecover: brings the file back from a fault-tolerant recording on a
// 1.44 MB diskette.  The exit status is 0 in every case.
#include <cstring>
#include <new>

#include "driver/console.h"
#include "driver/disk_device.h"
#include "driver/messages.h"
#include "driver/platform.h"
#include "driver/recovery_run.h"

int main(int argc, char** argv) {
    const char* device = fd::DEFAULT_DEVICE;
    if (fd::DEVICE_FROM_COMMAND_LINE) {
        for (int i = 1; i < argc; i++) {
            const char* arg = argv[i];
            if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
                fd::print_out(fd::msg::USAGE, fd::DEFAULT_DEVICE);
                return 0;
            }
            const bool is_option = arg[0] == '-' && arg[1] != '\0';
            if (is_option || (i > 1)) {
                fd::report_error(fd::msg::BAD_USAGE, arg);
                return 0;
            }
            device = arg;
        }
    }
    fd::prepare_process();
    try {
        fd::run_recovery(device);
    } catch (const std::bad_alloc&) {
        fd::report_error("%s", fd::msg::CANT_ALLOCATE);
    }
    return 0;
}
