// On Windows a diskette drive is opened by its device backend; what is
// opened here is a file, and only a regular file is read.  Opening a
// file does not wait on Windows, so no flag is needed for that.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "io/input_file.h"

namespace fd {

OpenedInput open_input(const char* path, InputKinds) {
    OpenedInput in;
    const int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        in.error = errno;
        return in;
    }
    struct _stat64 st;
    if (_fstat64(fd, &st) != 0) {
        in.error = errno;
        _close(fd);
        return in;
    }
    if ((st.st_mode & _S_IFMT) != _S_IFREG) {
        in.wrong_kind = true;
        in.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
        _close(fd);
        return in;
    }
    in.fd = fd;
    in.file_size = static_cast<std::int64_t>(st.st_size);
    return in;
}

long read_input(int fd, void* into, std::size_t size) {
    const unsigned want = size < (1u << 30) ? static_cast<unsigned>(size) : (1u << 30);
    return _read(fd, into, want);
}

void close_input(int fd) { _close(fd); }

}  // namespace fd
