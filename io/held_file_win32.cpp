#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "io/held_file.h"
#include "io/win32_files.h"

namespace fd {

namespace {

HANDLE handle_of(const HeldFile& file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.stream))); }

constexpr DWORD NOT_A_PLAIN_FILE = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// Whether name still names the file with this identity, looked at without
// following a link and without asking for access that sharing would refuse.
bool names_file(const char* name, unsigned long long volume, unsigned long long index) {
    const HANDLE h = CreateFileA(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    unsigned long long v = 0, i = 0, size = 0;
    DWORD attributes = 0;
    const bool same = identity_of(h, v, i, attributes, size) && v == volume && i == index &&
                      (attributes & NOT_A_PLAIN_FILE) == 0;
    CloseHandle(h);
    return same;
}

// Whether the file open as h is one this run may take as its own: an empty
// regular file on a disk, under no other name (a hard link would make
// another name the file this run writes).  The one rule for a leftover,
// before the diskette is read (path_state) and when it is taken
// (hold_new_file).
bool is_own_empty_file(HANDLE h, unsigned long long& volume, unsigned long long& index) {
    unsigned long long size = 0;
    DWORD attributes = 0;
    DWORD links = 0;
    return identity_of(h, volume, index, attributes, size, &links) && (attributes & NOT_A_PLAIN_FILE) == 0 &&
           size == 0 && links == 1 && GetFileType(h) == FILE_TYPE_DISK;
}

}  // namespace

PathState path_state(const char* name) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return PathState::absent;
        if (e != ERROR_ACCESS_DENIED) return PathState::in_the_way;
        errno = EACCES;
        return PathState::unknown;
    }
    // a file another run holds refuses to be shared; one that cannot be
    // opened to be looked at cannot be taken either
    const HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return PathState::in_the_way;
    unsigned long long volume = 0, index = 0;
    const bool own = is_own_empty_file(h, volume, index);
    CloseHandle(h);
    return own ? PathState::empty_file : PathState::in_the_way;
}

bool directory_takes_new_files() { return true; }

HoldStatus hold_new_file(const char* name, HeldFile& file) {
    // no sharing: no other process opens the file while it is held; DELETE
    // access lets the hard-link rename drop the temporary name through the handle
    const DWORD access = GENERIC_WRITE | DELETE;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = CreateFileA(name, access, 0, nullptr, CREATE_NEW, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) {
            set_errno_from(e);
            return HoldStatus::failed;
        }
        // a leftover: opened as it is, never truncated; held by another run
        // it refuses to be shared
        h = CreateFileA(name, access, 0, nullptr, OPEN_EXISTING, flags, nullptr);
        if (h == INVALID_HANDLE_VALUE) return HoldStatus::in_the_way;
    }
    if (!is_own_empty_file(h, file.volume, file.index)) {
        CloseHandle(h);
        return HoldStatus::in_the_way;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
        return HoldStatus::failed;
    }
    file.stream = _fdopen(fd, "wb");
    if (file.stream == nullptr) {
        const int saved = errno;
        _close(fd);
        errno = saved;
        return HoldStatus::failed;
    }
    return HoldStatus::held;
}

bool flush_to_disk(HeldFile& file) {
    if (std::fflush(file.stream) != 0) return false;
    if (!FlushFileBuffers(handle_of(file))) {
        set_errno_from(GetLastError());
        return false;
    }
    return true;
}

namespace {

// The no-replace rename through the held handle, where the file system has
// no hard links.
bool rename_by_handle(HANDLE h, const char* to) {
    wchar_t wide[MAX_PATH];
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, to, -1, wide, MAX_PATH);
    if (n <= 0) {
        errno = EINVAL;
        return false;
    }
    const std::size_t name_bytes = static_cast<std::size_t>(n - 1) * sizeof(wchar_t);
    alignas(FILE_RENAME_INFO) unsigned char buffer[sizeof(FILE_RENAME_INFO) + MAX_PATH * sizeof(wchar_t)] = {};
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer);
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, wide, name_bytes);
    if (!SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(sizeof buffer))) {
        set_errno_from(GetLastError());
        return false;
    }
    return true;
}


}  // namespace

RenameStatus rename_held_file(const HeldFile& file, const char* from, const char* to) {
    if (!names_file(from, file.volume, file.index)) return RenameStatus::changed;
    const HANDLE h = handle_of(file);
    // A hard link refuses every existing name, a dangling link included,
    // where the runtime's and the system's renames may replace one.
    if (CreateHardLinkA(to, from, nullptr)) {
        FILE_DISPOSITION_INFO drop = {TRUE};
        if (!SetFileInformationByHandle(h, FileDispositionInfo, &drop, sizeof drop)) DeleteFileA(from);
        return RenameStatus::renamed;
    }
    const DWORD e = GetLastError();
    if (!no_hard_link_here(e)) {
        set_errno_from(e);
        return RenameStatus::refused;
    }
    return rename_by_handle(h, to) ? RenameStatus::renamed : RenameStatus::refused;
}

bool release_file(HeldFile& file) {
    std::FILE* f = file.stream;
    file.stream = nullptr;
    return std::fclose(f) == 0;
}

}  // namespace fd
