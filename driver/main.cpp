// fdrecover: brings the file back from a fault-tolerant recording on a
// 1.44 MB diskette.  Every run ends here, with its message; the exit status
// is 0 in every case.
#include <cstring>
#include <new>
#include <string>

#include "driver/console.h"
#include "driver/default_device.h"
#include "driver/messages.h"
#include "driver/recovery_run.h"
#include "driver/run_outcome.h"
#include "io/ddrescue_mapfile.h"
#include "io/platform.h"

namespace {

// What the command line asks for.
struct Request {
    enum { run, help, version, bad_usage } what = run;
    const char* device = fd::DEFAULT_DEVICE;
    const char* mapfile = nullptr;
    const char* bad_argument = nullptr;
    bool keep_going = false;
    fd::ReadingOptions reading;
    // Needed beside reading.retries because that has a default: the number alone could not show
    // that the option was already given.
    bool retries_given = false;
};

Request read_command_line(int argc, char** argv) {
    Request r;
    bool have_device = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // An option given twice fails its own test, falls through to the check for unknown options
        // and ends as bad usage.
        if (std::strcmp(arg, "--keep-going") == 0 && !r.keep_going) {
            r.keep_going = true;
            continue;
        }
        // Help and version end the parsing at once, so the first decisive argument wins: "--help
        // --bogus" prints the help, while "--bogus --help" is bad usage.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            r.what = Request::help;
            return r;
        }
        if (std::strcmp(arg, "--version") == 0) {
            r.what = Request::version;
            return r;
        }
        if (std::strcmp(arg, "--mapfile") == 0 && i + 1 < argc && r.mapfile == nullptr) {
            r.mapfile = argv[++i];
            continue;
        }
        // The order of the tests matters: argv[i + 1] is read only once it is known to exist. When
        // read_retries refuses the value, "--retries" itself, not the value, is reported as the
        // unexpected argument.
        if (std::strcmp(arg, "--retries") == 0 && i + 1 < argc && !r.retries_given &&
            fd::read_retries(argv[i + 1], r.reading.retries)) {
            r.retries_given = true;
            i++;
            continue;
        }
        if (std::strcmp(arg, "--gentle") == 0 && !r.reading.gentle) {
            r.reading.gentle = true;
            continue;
        }
        // A lone "-" is taken as a device name, and so is an empty argument; a second device name
        // is refused like an unknown option.
        const bool is_option = arg[0] == '-' && arg[1] != '\0';
        if (is_option || have_device) {
            r.what = Request::bad_usage;
            r.bad_argument = arg;
            return r;
        }
        r.device = arg;
        have_device = true;
    }
    return r;
}

// The mapfile is loaded before the run starts, so a bad one ends the program before the device is
// touched. marked_bad lives here because run_recovery gets only a pointer to it, null when no
// mapfile was named.
fd::RunOutcome recover(const Request& r) {
    fd::UnreadableMap marked_bad;
    if (r.mapfile != nullptr) {
        std::string reason;
        if (!fd::load_ddrescue_mapfile(r.mapfile, marked_bad, reason)) {
            fd::RunOutcome o = fd::RunOutcome::of(fd::Ending::bad_mapfile);
            o.name = r.mapfile;
            o.reason = reason;
            return o;
        }
    }
    // Running out of memory anywhere in the run becomes an ordinary ending with its own message
    // instead of terminating the process.
    try {
        return fd::run_recovery(r.device, r.mapfile != nullptr ? &marked_bad : nullptr, r.reading, r.keep_going);
    } catch (const std::bad_alloc&) {
        return fd::RunOutcome::of(fd::Ending::no_memory);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // before anything is opened: no file may take a standard stream's place
    if (!fd::prepare_process()) {
        // a stream left closed could be taken by the diskette or "datanew"
        fd::report_error("%s", fd::msg::NO_STAND_IN_FOR_STREAMS);
        return 0;
    }
    const Request request = read_command_line(argc, argv);
    switch (request.what) {
    case Request::help:
        fd::print_out(fd::msg::USAGE, fd::DEFAULT_DEVICE);
        break;
    case Request::version:
        fd::print_out(fd::msg::VERSION, FDRECOVER_VERSION);
        break;
    case Request::bad_usage:
        fd::report_error(fd::msg::BAD_USAGE, request.bad_argument);
        break;
    case Request::run:
        fd::report_outcome(recover(request));
        break;
    }
    return 0;
}
