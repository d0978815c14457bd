// The file a run writes and holds from its creation to its rename:
// fdrecover's "datanew", and the temporary file fdtool writes an output
// through.  One implementation per platform (held_file_posix.cpp,
// held_file_win32.cpp).
#ifndef FDRECOVER_IO_HELD_FILE_H
#define FDRECOVER_IO_HELD_FILE_H

#include <cstdio>

namespace fd {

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
// Closed, which ends the hold, by release_file or else when it goes.
struct HeldFile {
    HeldFile() = default;
    ~HeldFile() {
        if (stream != nullptr) std::fclose(stream);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    std::FILE* stream = nullptr;  // nullptr when not open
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

}  // namespace fd

#endif
