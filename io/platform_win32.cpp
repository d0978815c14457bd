#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "io/platform.h"

namespace fd {

const NameRules PLATFORM_NAME_RULES = NameRules::windows;

bool stream_is_console(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void prepare_process() {}

PathState path_state(const char* name) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) {
        const DWORD e = GetLastError();
        return (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? PathState::absent : PathState::in_the_way;
    }
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
        return PathState::in_the_way;
    if (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) return PathState::empty_file;
    return PathState::in_the_way;
}

std::FILE* create_new_file(const char* name) {
    const int fd = _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, "wb");
    if (f == nullptr) {
        const int saved = errno;
        _close(fd);
        _unlink(name);
        errno = saved;
    }
    return f;
}

// The runtime's rename refuses an existing target on Windows.
bool rename_no_replace(const char* from, const char* to) { return std::rename(from, to) == 0; }

}  // namespace fd
