// A library preloaded into the program under test (LD_PRELOAD): it records
// the calls that decide whether a file reaches the disk under its name, and
// can disturb the directory between the write and the rename.
//
// FDTEST_CALL_LOG=PATH  appends one line a call to PATH:
//   "fsync file SIZE" / "fsync dir" (what the descriptor is, its size then),
//   "rename FROM TO", "link FROM TO" (a FROM of /proc/self/fd/ shown as
//   "/proc/self/fd/N"), "unlink NAME", and "direct reads" for an fcntl that
//   turns on O_DIRECT.
// FDTEST_SWAP_AT_FSYNC=1  at the first fsync of a regular file, moves
//   "datanew" to "moved" and puts a symbolic link to it in its place.
// FDTEST_SWAP_AT_NAMING=1  at the first rename or link that would give a
//   name to "datanew" or to an open file, just before it: moves "datanew" to
//   "moved" and makes "datanew" a second name of a new file "decoy" that
//   holds "decoy".
// FDTEST_NO_PROC_FD=1  a link from /proc/self/fd/ fails with ENOENT, as in
//   a system without /proc.
// FDTEST_NO_HARD_LINKS=1  every link fails with EPERM, as on a file system
//   without hard links.
// FDTEST_TAKE_AT_CREATE=NAME  right after the program creates NAME
//   exclusively, NAME is made the name of another file, holding "theirs".
// FDTEST_NO_RENAME_NOREPLACE=1  renameat2 with RENAME_NOREPLACE fails with
//   EINVAL, as on a file system that does not know the flag.
// FDTEST_NO_OPEN=PATH:PATH...  open of any of these exact paths fails with
//   ENOENT, as in a system without them.
// FDTEST_READS_OF=PATH  with FDTEST_CALL_LOG, "read" for every read from
//   the file PATH (the image the program was given), at its position or at
//   an offset (pread).
// FDTEST_FAIL_READS=FIRST[-[LAST]]:ERROR  with FDTEST_READS_OF, the reads of
//   PATH numbered FIRST to LAST (from 1; to the last read when LAST is left
//   out after the dash, only FIRST without it) fail with ERROR (EIO, EINVAL,
//   ENXIO, ENODEV or ENOMEDIUM) instead of reading.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void log_line(const char* format, ...) {
    const char* path = std::getenv("FDTEST_CALL_LOG");
    if (path == nullptr) return;
    char line[512];
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (n > 0 && write(fd, line, static_cast<std::size_t>(n)) < 0) {
    }
    close(fd);
}

void before_fsync(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        log_line("fsync dir\n");
        return;
    }
    log_line("fsync file %lld\n", static_cast<long long>(st.st_size));
    static bool swapped = false;
    const char* swap = std::getenv("FDTEST_SWAP_AT_FSYNC");
    if (swap != nullptr && !swapped && S_ISREG(st.st_mode)) {
        swapped = true;
        next<int (*)(const char*, const char*)>("rename")("datanew", "moved");
        symlink("moved", "datanew");
    }
}

void swap_at_naming(const char* from) {
    static bool swapped = false;
    if (swapped || std::getenv("FDTEST_SWAP_AT_NAMING") == nullptr) return;
    if (std::strcmp(from, "datanew") != 0 && std::strncmp(from, "/proc/self/fd/", 14) != 0) return;
    swapped = true;
    next<int (*)(const char*, const char*)>("rename")("datanew", "moved");
    const int fd = open("decoy", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 && write(fd, "decoy", 5) != 5) {
    }
    if (fd >= 0) close(fd);
    next<int (*)(const char*, const char*)>("link")("decoy", "datanew");
}

// Whether a link from `from` is to fail, and with which errno (0: not).
int link_refusal(const char* from) {
    if (std::getenv("FDTEST_NO_HARD_LINKS") != nullptr) return EPERM;
    if (std::getenv("FDTEST_NO_PROC_FD") != nullptr && std::strncmp(from, "/proc/self/fd/", 14) == 0) return ENOENT;
    return 0;
}

// fcntl takes one argument or none; reading one that was not passed is
// harmless on the ABIs this runs on, and it is passed on as it came.
int trace_fcntl(const char* symbol, int fd, int cmd, std::va_list args) {
    const long arg = va_arg(args, long);
    if (cmd == F_SETFL && (arg & O_DIRECT) != 0) log_line("direct reads\n");
    return next<int (*)(int, int, ...)>(symbol)(fd, cmd, arg);
}

bool open_refused(const char* path) {
    const char* list = std::getenv("FDTEST_NO_OPEN");
    if (list == nullptr || path == nullptr) return false;
    const std::size_t n = std::strlen(path);
    for (const char* p = list; *p != '\0';) {
        const char* end = std::strchr(p, ':');
        const std::size_t len = end == nullptr ? std::strlen(p) : static_cast<std::size_t>(end - p);
        if (len == n && std::strncmp(p, path, n) == 0) return true;
        if (end == nullptr) break;
        p = end + 1;
    }
    return false;
}

int trace_open(const char* symbol, const char* path, int flags, std::va_list args) {
    const bool has_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = has_mode ? static_cast<mode_t>(va_arg(args, int)) : 0;
    if (open_refused(path)) {
        errno = ENOENT;
        return -1;
    }
    const auto real_open = next<int (*)(const char*, int, ...)>(symbol);
    const int fd = real_open(path, flags, mode);
    const char* taken = std::getenv("FDTEST_TAKE_AT_CREATE");
    if (fd >= 0 && taken != nullptr && path != nullptr && std::strcmp(path, taken) == 0 &&
        (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
        next<int (*)(const char*)>("unlink")(path);
        const int theirs = real_open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (theirs >= 0 && write(theirs, "theirs", 6) != 6) {
        }
        if (theirs >= 0) close(theirs);
    }
    return fd;
}

int error_named(const char* name) {
    const struct {
        const char* name;
        int error;
    } errors[] = {{"EIO", EIO}, {"EINVAL", EINVAL}, {"ENXIO", ENXIO}, {"ENODEV", ENODEV}, {"ENOMEDIUM", ENOMEDIUM}};
    for (const auto& e : errors) {
        if (std::strcmp(e.name, name) == 0) return e.error;
    }
    return EIO;
}

// The error read number n of the traced file fails with, or 0.
int failure_of_read(long n) {
    const char* spec = std::getenv("FDTEST_FAIL_READS");
    if (spec == nullptr) return 0;
    char* end = nullptr;
    const long first = std::strtol(spec, &end, 10);
    long last = first;
    if (*end == '-') {
        const char* after = end + 1;
        last = *after == ':' ? -1 : std::strtol(after, &end, 10);
        if (last == -1) end = const_cast<char*>(after);
    }
    if (*end != ':' || n < first || (last >= 0 && n > last)) return 0;
    return error_named(end + 1);
}

// 0, or the error this read of the traced file is to fail with.
int before_read(int fd) {
    const char* path = std::getenv("FDTEST_READS_OF");
    if (path == nullptr) return 0;
    struct stat of_fd, of_path;
    if (fstat(fd, &of_fd) == 0 && stat(path, &of_path) == 0 && of_fd.st_dev == of_path.st_dev &&
        of_fd.st_ino == of_path.st_ino) {
        static long reads = 0;
        log_line("read\n");
        return failure_of_read(++reads);
    }
    return 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    std::va_list args;
    va_start(args, flags);
    const int result = trace_open("open", path, flags, args);
    va_end(args);
    return result;
}

int open64(const char* path, int flags, ...) {
    std::va_list args;
    va_start(args, flags);
    const int result = trace_open("open64", path, flags, args);
    va_end(args);
    return result;
}

ssize_t read(int fd, void* into, size_t size) {
    if (const int error = before_read(fd)) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, void*, size_t)>("read")(fd, into, size);
}

// A read at an offset is a read as well.
ssize_t pread(int fd, void* into, size_t size, off_t offset) {
    if (const int error = before_read(fd)) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, into, size, offset);
}

ssize_t pread64(int fd, void* into, size_t size, off64_t offset) {
    if (const int error = before_read(fd)) {
        errno = error;
        return -1;
    }
    return next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64")(fd, into, size, offset);
}

int fsync(int fd) {
    before_fsync(fd);
    return next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
    before_fsync(fd);
    return next<int (*)(int)>("fdatasync")(fd);
}

int fcntl(int fd, int cmd, ...) {
    std::va_list args;
    va_start(args, cmd);
    const int result = trace_fcntl("fcntl", fd, cmd, args);
    va_end(args);
    return result;
}

int fcntl64(int fd, int cmd, ...) {
    std::va_list args;
    va_start(args, cmd);
    const int result = trace_fcntl("fcntl64", fd, cmd, args);
    va_end(args);
    return result;
}

int rename(const char* from, const char* to) {
    log_line("rename %s %s\n", from, to);
    swap_at_naming(from);
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    log_line("rename %s %s\n", from, to);
    swap_at_naming(from);
    return next<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    log_line("rename %s %s\n", from, to);
    if ((flags & RENAME_NOREPLACE) != 0 && std::getenv("FDTEST_NO_RENAME_NOREPLACE") != nullptr) {
        errno = EINVAL;
        return -1;
    }
    swap_at_naming(from);
    return next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(from_dir, from, to_dir, to,
                                                                                        flags);
}

int link(const char* from, const char* to) {
    log_line("link %s %s\n", from, to);
    if (const int refusal = link_refusal(from)) {
        errno = refusal;
        return -1;
    }
    swap_at_naming(from);
    return next<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    log_line("link %s %s\n", std::strncmp(from, "/proc/self/fd/", 14) == 0 ? "/proc/self/fd/N" : from, to);
    if (const int refusal = link_refusal(from)) {
        errno = refusal;
        return -1;
    }
    swap_at_naming(from);
    return next<int (*)(int, const char*, int, const char*, int)>("linkat")(from_dir, from, to_dir, to, flags);
}

int unlink(const char* name) {
    log_line("unlink %s\n", name);
    return next<int (*)(const char*)>("unlink")(name);
}

}  // extern "C"
