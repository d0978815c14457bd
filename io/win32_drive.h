// Windows names of a diskette drive: "A:" or "B:" in either case, reached
// as the raw volume "\\.\A:".  Used by the Windows backends alone.
#ifndef FDRECOVER_IO_WIN32_DRIVE_H
#define FDRECOVER_IO_WIN32_DRIVE_H

#include <windows.h>

#include <string>

namespace fd {

// 'A' or 'B' when path names a diskette drive, else 0.
inline char diskette_drive_letter(const char* path) {
    if (path[0] == '\0' || path[1] != ':' || path[2] != '\0') return 0;
    const char letter = path[0] == 'a' || path[0] == 'b' ? static_cast<char>(path[0] - 'a' + 'A') : path[0];
    return letter == 'A' || letter == 'B' ? letter : 0;
}

// "\\.\A:" for 'A'.
inline std::string raw_volume_path(char letter) { return std::string("\\\\.\\") + letter + ":"; }

// The system's text for a GetLastError code, without its line end.
inline std::string windows_error_text(DWORD code) {
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) n--;
    if (n == 0) return "error " + std::to_string(code);
    return std::string(text, n);
}

}  // namespace fd

#endif
