// fdtool's output files: what a name is before a file is written under it,
// the renames that put a written file in place, and whether an output would
// be the input itself.  One implementation per platform
// (output_files_posix.cpp, output_files_win32.cpp).
#ifndef FDRECOVER_IO_OUTPUT_FILES_H
#define FDRECOVER_IO_OUTPUT_FILES_H

namespace fd {

// Renames from to to without ever replacing an existing to.  Returns false
// with errno set when the rename was refused.
bool rename_no_replace(const char* from, const char* to);

// Renames from to to, replacing a file named to.  Returns false with errno
// set on failure.
bool rename_replacing(const char* from, const char* to);

enum class NameKind {
    absent,        // nothing by that name
    regular_file,  // a regular file, not a link
    link,          // a symbolic link (a reparse point on Windows), whatever it points to
    device,        // a block or character device
    other,         // a directory, a FIFO, a socket
    unknown,       // it cannot be looked up (a component is no directory, no search
                   // permission); errno says why
};

// What name itself is, without following a link.
NameKind name_kind(const char* name);

// True when written, looked at without following a link, is the very file
// that read names (links followed): the same device and inode on POSIX, the
// same volume and file index on Windows.  False when either is not there.
bool is_same_file(const char* written, const char* read);

}  // namespace fd

#endif
