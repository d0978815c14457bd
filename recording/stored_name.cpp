#include "recording/stored_name.h"

#include <cstdio>
#include <cstring>

namespace fd {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows opens a device for these whatever follows the first dot, and
// ignores spaces before it ("nul .txt" is NUL too).
bool is_device_name(const char* name) {
    std::size_t stem = std::strcspn(name, ".");
    while (stem > 0 && name[stem - 1] == ' ') stem--;
    char base[5] = {};
    if (stem < 3 || stem > 4) return false;
    for (std::size_t i = 0; i < stem; i++) base[i] = upper(name[i]);
    static const char* const plain[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* d : plain) {
        if (std::strcmp(base, d) == 0) return true;
    }
    if (stem == 4 && (std::strncmp(base, "COM", 3) == 0 || std::strncmp(base, "LPT", 3) == 0))
        return base[3] >= '1' && base[3] <= '9';
    return false;
}

}  // namespace

bool is_plain_file_name(const char* name) {
    const std::size_t n = std::strlen(name);
    if (n == 0) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (std::size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c == ':' || is_control(c)) return false;
    }
    if (name[n - 1] == '.' || name[n - 1] == ' ') return false;
    return !is_device_name(name);
}

std::string escape_name(const char* name) {
    std::string out;
    for (const char* p = name; *p != '\0'; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (is_control(c)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace fd
