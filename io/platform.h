// What fdrecover needs of the operating system besides the diskette itself:
// console detection and the files it writes.  One implementation per
// platform (platform_posix.cpp, platform_win32.cpp).
#ifndef FDRECOVER_IO_PLATFORM_H
#define FDRECOVER_IO_PLATFORM_H

#include <cstdio>

#include "recording/stored_name.h"

namespace fd {

// The file-name rules of this system, for the stored name.
extern const NameRules PLATFORM_NAME_RULES;

// True when stream is attached to a console (terminal).
bool stream_is_console(std::FILE* stream);

// Process setup before any file is written.  On POSIX a file size limit
// (ulimit -f) then shows as a failed write instead of killing the process.
void prepare_process();

enum class PathState {
    absent,      // nothing by that name
    empty_file,  // a regular file of 0 bytes, not a link
    in_the_way,  // a file with data, a link, a directory or anything else
};

PathState path_state(const char* name);

// Creates name for binary writing; fails when anything by that name exists
// (a dangling link included).  Returns nullptr with errno set on failure.
std::FILE* create_new_file(const char* name);

// Renames from to to without ever replacing an existing to.  Returns false
// with errno set when the rename was refused.
bool rename_no_replace(const char* from, const char* to);

}  // namespace fd

#endif
