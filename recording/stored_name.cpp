#include "recording/stored_name.h"

#include <cstdio>
#include <cstring>

namespace fd {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool is_c1_byte(unsigned char c) { return c >= 0x80 && c <= 0x9F; }

// The length of the UTF-8 sequence that starts at p, lead byte and
// continuation bytes (80 .. BF) all there, or 0 when none starts there.
std::size_t utf8_sequence_at(const char* p) {
    const unsigned char lead = static_cast<unsigned char>(p[0]);
    const std::size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                       : 0;
    for (std::size_t i = 1; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x80 || c > 0xBF) return 0;
    }
    return n;
}

// Whether the UTF-8 sequence of n bytes at p is to be escaped whole: the
// encoding of a C1 control (C2 80 .. C2 9F) under both rules; under the
// POSIX rules any sequence with a byte in 80 .. 9F, which an ISO 8859
// terminal takes as a C1 control.
bool escapes_whole(const char* p, std::size_t n, NameRules rules) {
    if (n == 2 && static_cast<unsigned char>(p[0]) == 0xC2 && is_c1_byte(static_cast<unsigned char>(p[1])))
        return true;
    if (rules != NameRules::posix) return false;
    for (std::size_t i = 1; i < n; i++) {
        if (is_c1_byte(static_cast<unsigned char>(p[i]))) return true;
    }
    return false;
}

bool is_kept_out_by_windows(unsigned char c) { return c != '\0' && std::strchr("<>\"|?*", c) != nullptr; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A port number of COMn and LPTn: 1 to 9, or the superscripts ¹ ² ³ that
// Windows takes as 1 to 3, in code page 1252 (B9, B2, B3) or in UTF-8 (C2
// followed by one of those).
bool is_port_number(const char* digit, std::size_t length) {
    const auto superscript = [](char c) { return c == '\xB9' || c == '\xB2' || c == '\xB3'; };
    if (length == 1) return (digit[0] >= '1' && digit[0] <= '9') || superscript(digit[0]);
    return length == 2 && digit[0] == '\xC2' && superscript(digit[1]);
}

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
    if (std::strncmp(base, "COM", 3) == 0 || std::strncmp(base, "LPT", 3) == 0)
        return is_port_number(base + 3, stem - 3);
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

std::string escape_name(const char* name, NameRules rules) {
    std::string out;
    const auto escape = [&out](unsigned char c) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    };
    for (const char* p = name; *p != '\0'; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const std::size_t sequence = utf8_sequence_at(p);
        if (sequence > 0 && escapes_whole(p, sequence, rules)) {
            for (std::size_t i = 0; i < sequence; i++) escape(static_cast<unsigned char>(p[i]));
            p += sequence - 1;
        } else if (is_control(c) || (rules == NameRules::posix && is_c1_byte(c))) {
            escape(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace fd
