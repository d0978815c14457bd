// What the Windows file calls of the held file and of fdtool's output files
// share: errno from a system error, a file's identity, and whether a failed
// hard link means that the file system makes none.  Used by the Windows
// backends alone.
#ifndef FDRECOVER_IO_WIN32_FILES_H
#define FDRECOVER_IO_WIN32_FILES_H

#include <windows.h>

#include <cerrno>

namespace fd {

inline void set_errno_from(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_WRITE_PROTECT:
        errno = EROFS;
        break;
    default:
        errno = EIO;
    }
}

// The file's identity, or false when it cannot be had.
inline bool identity_of(HANDLE h, unsigned long long& volume, unsigned long long& index, DWORD& attributes,
                 unsigned long long& size, DWORD* links = nullptr) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    if (links != nullptr) *links = info.nNumberOfLinks;
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    attributes = info.dwFileAttributes;
    size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

// Whether a failed hard link says that this file system cannot make one
// here: an invalid function (FAT on Windows) or access denied (Wine on a
// file system that refuses link()); or, for the held file, a sharing
// violation (a system that will not open it for the link).  The rename that
// is tried then also refuses an existing name, and gives its own reason when
// it fails too.
inline bool no_hard_link_here(DWORD error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED ||
           error == ERROR_INVALID_PARAMETER || error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

}  // namespace fd

#endif
