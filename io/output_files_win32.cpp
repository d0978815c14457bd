/*
 * Renames and looks up names with Win32 calls. The renames and name_kind pass a failure on through
 * set_errno_from, while is_same_file compares identities taken from two open handles and answers
 * just true or false.
 */
#include <windows.h>

#include <cerrno>

#include "io/output_files.h"
#include "io/win32_files.h"

namespace fd {

// A hard link and the removal of from: it refuses every existing name, a
// dangling link included, where the runtime's rename and MoveFileEx may
// replace one (Wine's do).  Without hard links, MoveFileEx without
// MOVEFILE_REPLACE_EXISTING.
bool rename_no_replace(const char* from, const char* to) {
    if (CreateHardLinkA(to, from, nullptr)) {
        DeleteFileA(from);
        return true;
    }
    // Taken before the move is tried, which sets a last error of its own.
    const DWORD e = GetLastError();
    if (no_hard_link_here(e) && MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)) return true;
    // After a refused move the reason is the move's, otherwise the link's: ERROR_ALREADY_EXISTS
    // from the link skips the move and becomes EEXIST.
    set_errno_from(no_hard_link_here(e) ? GetLastError() : e);
    return false;
}

// MoveFileEx replaces; the runtime's rename does not on Windows.
bool rename_replacing(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    set_errno_from(GetLastError());
    return false;
}

NameKind name_kind(const char* name) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return NameKind::absent;
        set_errno_from(e);
        return NameKind::unknown;
    }
    // Tested first, because a link to a directory carries the directory attribute too and would
    // come out as other.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return NameKind::link;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return NameKind::device;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NameKind::other;
    return NameKind::regular_file;
}

bool is_same_file(const char* written, const char* read) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its target; FILE_FLAG_BACKUP_SEMANTICS
    // lets a directory be opened.
    const HANDLE w = CreateFileA(written, FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const HANDLE r =
        CreateFileA(read, FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    unsigned long long wv = 0, wi = 0, rv = 0, ri = 0, size = 0;
    DWORD attributes = 0;
    // The chain stops at the first failure, so identity_of gets no invalid handle and unfilled
    // zeros are not compared.
    const bool same = w != INVALID_HANDLE_VALUE && r != INVALID_HANDLE_VALUE &&
                      identity_of(w, wv, wi, attributes, size) && identity_of(r, rv, ri, attributes, size) &&
                      wv == rv && wi == ri;
    if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
    if (r != INVALID_HANDLE_VALUE) CloseHandle(r);
    return same;
}

}  // namespace fd
