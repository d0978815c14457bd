// fdtool's exit statuses, listed in its --help.
#ifndef FDRECOVER_TOOLS_EXIT_STATUS_H
#define FDRECOVER_TOOLS_EXIT_STATUS_H

namespace fdtool {

enum ExitStatus {
    EXIT_DONE = 0,           // done; for inspect: the recording is clean
    EXIT_RECOVERABLE = 1,    // inspect: damaged but fully recoverable
    EXIT_LOST = 2,           // inspect: not recoverable, or not a recording
    EXIT_USAGE_OR_IO = 3,    // bad command line, or a file or device failed
    EXIT_INTERNAL = 4,       // a bug
};

}  // namespace fdtool

#endif
