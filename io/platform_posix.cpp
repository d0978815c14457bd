#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "io/platform.h"

namespace fd {

const NameRules PLATFORM_NAME_RULES = NameRules::posix;

bool stream_is_console(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool prepare_process() {
    for (int d = 0; d <= 2; d++) {
        if (fcntl(d, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is d itself.  Without a null device (a
        // /dev without it), the root directory fills the place: no data file
        // can be a directory, and console writes to it just fail.
        int filler = open("/dev/null", O_RDWR);
        if (filler < 0) filler = open("/", O_RDONLY | O_DIRECTORY);
        if (filler < 0) return false;
        if (filler != d) close(filler);
    }
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    return true;
}

const char* const PATH_SEPARATORS = "/";

}  // namespace fd
