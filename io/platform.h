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

enum class PathState {
    absent,      // nothing by that name
    empty_file,  // a regular file of 0 bytes, not a link, of this user, under this one name, without
                 // setuid or setgid bits, that no run holds
    in_the_way,  // a file with data, a link, a directory, a file another run holds or this one may
                 // not write, another user's file, a file with another name, or anything else
    unknown,     // it cannot be looked at (the directory cannot be searched); errno says why
};

PathState path_state(const char* name);

// Whether a new file could be made in the current directory (it is writable
// by this user, on a file system mounted for writing); false with errno set
// when not.  Where the platform cannot tell beforehand, true.
bool directory_takes_new_files();

// A file this run writes and holds from its creation to its rename: no other
// run can take it while it is held (a lock on POSIX, no sharing on Windows).
struct HeldFile {
    std::FILE* stream = nullptr;
    // which file was opened, in the platform's terms (device and inode on
    // POSIX, volume and file index on Windows)
    unsigned long long volume = 0;
    unsigned long long index = 0;
};

enum class HoldStatus {
    held,        // file is open for binary writing, empty and held
    in_the_way,  // something else is there: data, a link, a directory, or a file another run holds
    failed,      // it cannot be created; errno says why
};

// Opens name as this run's own: created when nothing has that name (a
// dangling link is something), or an empty leftover that path_state calls
// empty_file, reused in place.  Never removes or truncates anything.
HoldStatus hold_new_file(const char* name, HeldFile& file);

// Writes out what the stream still buffers and flushes the file to the disk.
// False with errno set on failure.
bool flush_to_disk(HeldFile& file);

enum class RenameStatus {
    renamed,  // and the directory flushed to the disk
    refused,  // errno says why; nothing changed
    changed,  // from no longer names the file written; nothing changed
};

// Gives the held file, written under the name from, the name `to` instead,
// without ever replacing an existing `to`, and only while from still names
// the very file written when it is looked at.  On Linux the file itself
// gets the name through its descriptor, whatever from names by then, and
// from is removed afterwards only while it is still that file; where the
// directory has neither hard links nor no-replace renames, `to` is first
// created as the run's own empty file and from renamed over it only while
// it still is.
RenameStatus rename_held_file(const HeldFile& file, const char* from, const char* to);

// Closes the file, which ends the hold.  False with errno set on failure.
bool release_file(HeldFile& file);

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

// The characters after which a path's last component begins.
extern const char* const PATH_SEPARATORS;

}  // namespace fd

#endif
