#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "io/held_file.h"

namespace fd {

namespace {

// Whether this run could not take the empty file name as its own (see
// hold_new_file): another run holds it, or this run may not write it.
// Opening for writing without truncating changes nothing.
bool cannot_be_taken(const char* name) {
    const int fd = open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES || errno == EPERM;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// Whether a file found under the name is one this run may take as its own:
// an empty regular file of this user, under no other name (a hard link
// would make another name the file this run writes), without setuid or
// setgid bits.  A file of another user could still be open for writing by
// that user, who would write into the recovered file.
bool is_own_empty_file(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == geteuid() && st.st_nlink == 1 &&
           (st.st_mode & (S_ISUID | S_ISGID)) == 0;
}

}  // namespace

PathState path_state(const char* name) {
    struct stat st;
    if (lstat(name, &st) != 0) return errno == ENOENT ? PathState::absent : PathState::unknown;
    if (is_own_empty_file(st) && !cannot_be_taken(name)) return PathState::empty_file;
    return PathState::in_the_way;
}

bool directory_takes_new_files() { return faccessat(AT_FDCWD, ".", W_OK, AT_EACCESS) == 0; }

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// One try at holding name; `again` when the name changed under the try.
// Held: out is the descriptor, identity what fstat said of it.
enum class Try { held, in_the_way, failed, again };

Try try_hold(const char* name, int& out, struct stat& identity) {
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        // a leftover: opened as it is, never truncated
        fd = open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) return Try::again;
        // a leftover this run may not write is not its to take either
        if (fd < 0 && (errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == ETXTBSY || errno == EWOULDBLOCK ||
                       errno == EACCES || errno == EPERM))
            return Try::in_the_way;
    }
    if (fd < 0) return Try::failed;
    // Runs lock the file right after opening it; where the file system has
    // no locks, the rename's identity check is what remains.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
        close(fd);
        return Try::in_the_way;
    }
    struct stat held, named;
    if (fstat(fd, &held) != 0 || lstat(name, &named) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return saved == ENOENT ? Try::again : Try::failed;
    }
    // the file may have been renamed or replaced between the open and the lock
    if (!same_file(held, named)) {
        close(fd);
        return Try::again;
    }
    if (!is_own_empty_file(held)) {
        close(fd);
        return Try::in_the_way;
    }
    out = fd;
    identity = held;
    return Try::held;
}

}  // namespace

HoldStatus hold_new_file(const char* name, HeldFile& file) {
    int fd = -1;
    struct stat st;
    Try t = Try::again;
    for (int tries = 0; tries < 5 && t == Try::again; tries++) t = try_hold(name, fd, st);
    if (t == Try::failed) return HoldStatus::failed;
    if (t != Try::held) return HoldStatus::in_the_way;
    file.volume = static_cast<unsigned long long>(st.st_dev);
    file.index = static_cast<unsigned long long>(st.st_ino);
    file.stream = fdopen(fd, "wb");
    if (file.stream == nullptr) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return HoldStatus::failed;
    }
    return HoldStatus::held;
}

bool flush_to_disk(HeldFile& file) { return std::fflush(file.stream) == 0 && fsync(fileno(file.stream)) == 0; }

namespace {

bool is_held_file(const struct stat& st, const HeldFile& file) {
    return S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_dev) == file.volume &&
           static_cast<unsigned long long>(st.st_ino) == file.index;
}

bool still_names(const char* name, const HeldFile& file) {
    struct stat st;
    return lstat(name, &st) == 0 && is_held_file(st, file);
}

// After the file got its new name: the old one is removed only while it is
// still the file written, so that a file put there meanwhile keeps it.
void drop_old_name(const HeldFile& file, const char* from) {
    if (still_names(from, file)) unlink(from);
}

// How one way of naming the file went.
enum class Naming { named, refused, changed, not_here };

// The file itself, through its descriptor, gets the name: whatever `from`
// names by now, the name goes to the file written.  A link refuses an
// existing name, a dangling link included.  Not here without /proc or on a
// file system without hard links; any failure but an existing name leaves
// it to the other ways, which give their own reason when they fail too.
Naming link_by_descriptor(const HeldFile& file, const char* from, const char* to) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fileno(file.stream));
    if (linkat(AT_FDCWD, path, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0) {
        drop_old_name(file, from);
        return Naming::named;
    }
    return errno == EEXIST ? Naming::refused : Naming::not_here;
}

// The rename of the name from, checked just before to be the file written.
// Not here on a file system with neither RENAME_NOREPLACE nor hard links.
Naming rename_by_name(const HeldFile& file, const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return Naming::named;
    if (errno != EINVAL && errno != ENOSYS) return Naming::refused;
    // a hard link also refuses an existing name
    if (link(from, to) == 0) {
        drop_old_name(file, from);
        return Naming::named;
    }
    return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ? Naming::not_here : Naming::refused;
}

// Neither hard links nor RENAME_NOREPLACE (FAT, exFAT through FUSE): the
// name is first made as a file of this run's own, created exclusively (which
// refuses an existing name) and kept open, and from is renamed over it only
// while the name is still that file, empty, and from still the file written.
// Anything else keeps its name; the run's own empty file is removed again
// while it is still its own.
Naming rename_over_own_file(const HeldFile& file, const char* from, const char* to) {
    const int own = open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (own < 0) return Naming::refused;
    struct stat made, named;
    Naming n = Naming::refused;
    errno = EEXIST;  // the name was taken from the run's own file
    if (fstat(own, &made) == 0 && lstat(to, &named) == 0 && same_file(made, named) && named.st_size == 0) {
        if (!still_names(from, file))
            n = Naming::changed;
        else if (std::rename(from, to) == 0)
            n = Naming::named;
    }
    const int saved = errno;
    if (n != Naming::named && lstat(to, &named) == 0 && same_file(made, named) && named.st_size == 0) unlink(to);
    close(own);
    errno = saved;
    return n;
}

}  // namespace

RenameStatus rename_held_file(const HeldFile& file, const char* from, const char* to) {
    if (!still_names(from, file)) return RenameStatus::changed;
    Naming n = link_by_descriptor(file, from, to);
    if (n == Naming::not_here) n = rename_by_name(file, from, to);
    if (n == Naming::not_here) n = rename_over_own_file(file, from, to);
    if (n == Naming::changed) return RenameStatus::changed;
    if (n != Naming::named) return RenameStatus::refused;
    // the new name reaches the disk too (both names are in the current directory)
    const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return RenameStatus::renamed;
}

bool release_file(HeldFile& file) {
    std::FILE* f = file.stream;
    file.stream = nullptr;
    return std::fclose(f) == 0;
}

}  // namespace fd
