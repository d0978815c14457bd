// fdrecover: brings the file back from a fault-tolerant recording on a
// 1.44 MB diskette.  The exit status is 0 in every case.
#include <cstring>
#include <new>
#include <string>

#include "driver/console.h"
#include "io/ddrescue_mapfile.h"
#include "io/disk_device.h"
#include "driver/messages.h"
#include "io/platform.h"
#include "driver/recovery_run.h"

int main(int argc, char** argv) {
    // before anything is opened: no file may take a standard stream's place
    fd::prepare_process();
    const char* device = fd::DEFAULT_DEVICE;
    const char* mapfile = nullptr;
    if (fd::DEVICE_FROM_COMMAND_LINE) {
        bool have_device = false;
        for (int i = 1; i < argc; i++) {
            const char* arg = argv[i];
            if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
                fd::print_out(fd::msg::USAGE, fd::DEFAULT_DEVICE);
                return 0;
            }
            if (std::strcmp(arg, "--mapfile") == 0 && i + 1 < argc && mapfile == nullptr) {
                mapfile = argv[++i];
                continue;
            }
            const bool is_option = arg[0] == '-' && arg[1] != '\0';
            if (is_option || have_device) {
                fd::report_error(fd::msg::BAD_USAGE, arg);
                return 0;
            }
            device = arg;
            have_device = true;
        }
    }
    fd::UnreadableMap marked_bad;
    if (mapfile != nullptr) {
        std::string reason;
        if (!fd::load_ddrescue_mapfile(mapfile, marked_bad, reason)) {
            fd::report_error(fd::msg::BAD_MAPFILE, mapfile, reason.c_str());
            return 0;
        }
    }
    try {
        fd::run_recovery(device, mapfile != nullptr ? &marked_bad : nullptr);
    } catch (const std::bad_alloc&) {
        fd::report_error("%s", fd::msg::CANT_ALLOCATE);
    }
    return 0;
}
