/*
 * Puts written files in place by rename or hard link, and looks up output names with lstat, so
 * that a link is judged as itself.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "io/output_files.h"

namespace fd {

bool rename_no_replace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    // Any other error, EEXIST among them, is final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // a file system without RENAME_NOREPLACE: a hard link also refuses an
    // existing name
    if (link(from, to) != 0) return false;
    unlink(from);
    return true;
}

bool rename_replacing(const char* from, const char* to) { return std::rename(from, to) == 0; }

NameKind name_kind(const char* name) {
    struct stat st;
    // lstat also succeeds on a dangling link, so such a name is link and not absent.
    if (lstat(name, &st) != 0) return errno == ENOENT ? NameKind::absent : NameKind::unknown;
    if (S_ISREG(st.st_mode)) return NameKind::regular_file;
    if (S_ISLNK(st.st_mode)) return NameKind::link;
    if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) return NameKind::device;
    return NameKind::other;
}

bool is_same_file(const char* written, const char* read) {
    struct stat w, r;
    // Inode numbers are unique only within one file system, so the devices must match too.
    return lstat(written, &w) == 0 && stat(read, &r) == 0 && w.st_dev == r.st_dev && w.st_ino == r.st_ino;
}

}  // namespace fd
