#include "recording/stored_name.h"

#include <cstdio>
#include <cstring>

namespace fd {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The UTF-8 encoding of a C1 control starts at p: C2 followed by 80 .. 9F.
bool is_utf8_c1_control(const char* p) {
    const unsigned char lead = static_cast<unsigned char>(p[0]);
    const unsigned char next = static_cast<unsigned char>(p[1]);
    return lead == 0xC2 && next >= 0x80 && next <= 0x9F;
}

bool is_kept_out_by_windows(unsigned char c) { return c != '\0' && std::strchr("<>\"|?*", c) != nullptr; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows opens a device for these whatever follows the first dot, and
// ignores spaces before it ("nul .txt" is NUL too).
bool is_device_name(const char* name) {
    std::size_t stem = std::strcspn(name, ".");
    while (stem > 0 && name[stem - 1] == ' ') stem--;
    char base[8] = {};
    if (stem < 3 || stem > 7) return false;
    for (std::size_t i = 0; i < stem; i++) base[i] = upper(name[i]);
    static const char* const plain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* d : plain) {
        if (std::strcmp(base, d) == 0) return true;
    }
    if (stem == 4 && (std::strncmp(base, "COM", 3) == 0 || std::strncmp(base, "LPT", 3) == 0))
        return base[3] >= '1' && base[3] <= '9';
    return false;
}

}  // namespace

bool is_plain_file_name(const char* name, NameRules rules) {
    const std::size_t n = std::strlen(name);
    if (n == 0) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (std::size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c == ':' || is_control(c)) return false;
        if (rules == NameRules::windows && is_kept_out_by_windows(c)) return false;
    }
    if (name[n - 1] == '.' || name[n - 1] == ' ') return false;
    return !is_device_name(name);
}

std::string escape_name(const char* name) {
    std::string out;
    const auto escape = [&out](unsigned char c) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    };
    for (const char* p = name; *p != '\0'; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (is_utf8_c1_control(p)) {
            escape(c);
            escape(static_cast<unsigned char>(*++p));
        } else if (is_control(c)) {
            escape(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace fd
