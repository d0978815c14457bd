#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/platform.h"

namespace fd {

const NameRules PLATFORM_NAME_RULES = NameRules::posix;

bool stream_is_console(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void prepare_process() { signal(SIGXFSZ, SIG_IGN); }

PathState path_state(const char* name) {
    struct stat st;
    if (lstat(name, &st) != 0) return errno == ENOENT ? PathState::absent : PathState::in_the_way;
    if (S_ISREG(st.st_mode) && st.st_size == 0) return PathState::empty_file;
    return PathState::in_the_way;
}

std::FILE* create_new_file(const char* name) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        const int saved = errno;
        close(fd);
        unlink(name);
        errno = saved;
    }
    return f;
}

bool rename_no_replace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // a file system without RENAME_NOREPLACE: a hard link also refuses an
    // existing name
    if (link(from, to) != 0) return false;
    unlink(from);
    return true;
}

}  // namespace fd
