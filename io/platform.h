// What the programs need of the operating system besides the diskette and
// the files they write: the rules of its file names, console detection and
// the process's setup.  One implementation per platform (platform_posix.cpp,
// platform_win32.cpp).
#ifndef FDRECOVER_IO_PLATFORM_H
#define FDRECOVER_IO_PLATFORM_H

#include <cstdio>

#include "recording/stored_name.h"

namespace fd {

// The file-name rules of this system, for the stored name.  Which names a
// file can have here is a fact of the platform that both programs share:
// fdrecover takes a stored name only when it is plain under these rules,
// fdtool inspect says whether it is, and both show names escaped for this
// system's console.
extern const NameRules PLATFORM_NAME_RULES;

// True when stream is attached to a console (terminal).
bool stream_is_console(std::FILE* stream);

// Process setup, first thing in main, before any file is opened.  On POSIX:
// descriptors 0, 1 and 2 are made open (to the null device where they were
// closed), so that no file the run opens takes the place of a standard
// stream; a file size limit (ulimit -f) shows as a failed write instead of
// killing the process; a closed pipe on standard output or error fails that
// write (the console is for the person, the file is the job) instead of
// killing the process.  Where the null device cannot be opened, a closed
// standard stream gets the root directory, which no data file can be.
// False when not even that can be opened: a file the run opened could then
// take a standard stream's place, and the run must not go on.
bool prepare_process();

// The characters after which a path's last component begins.
extern const char* const PATH_SEPARATORS;

}  // namespace fd

#endif
