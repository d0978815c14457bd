#include "recording/stored_name.h"

#include <gtest/gtest.h>

namespace {

using fd::NameRules;

TEST(StoredName, plain_names_pass_and_others_are_refused) {
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"HELLO.TXT", true}, {"a", true},        {".profile", true}, {"CONFIG.SYS", true}, {"COM0", true},
        {"LPT10", true},     {"nulx", true},     {"\xE9t\xE9", true}, {"", false},          {".", false},
        {"..", false},       {"a/b", false},     {"/etc", false},    {"..\\x", false},     {"C:x", false},
        {"x.", false},       {"x ", false},      {"a\x1b[2J", false}, {"tab\there", false}, {"del\x7f", false},
        {"CON", false},      {"con", false},     {"Prn", false},     {"AUX.txt", false},   {"nul.txt", false},
        {"NUL.tar.gz", false}, {"com1", false},  {"COM9.LOG", false}, {"lpt9", false},     {"LPT1", false},
        {"nul .txt", false},
        // the console's own device names
        {"CONIN$", false},   {"conout$", false}, {"CONIN$.TXT", false}, {"Conout$ .x", false},
        {"CONIN", true},     {"CONOUT", true},   {"CONIN$X", true},  {"CONOUT$$", true},
        // DOS and Windows code pages put letters at 0x80-0x9F (cp437: ü é â ä;
        // cp1252: Š Œ Ž)
        {"\x81" "BER.TXT", true}, {"\x84" "\x94" "\x9A", true}, {"\x8A" "\x8C" "\x8E", true},
    };
    for (const NameRules rules : {NameRules::posix, NameRules::windows}) {
        for (const auto& c : cases)
            EXPECT_EQ(fd::is_plain_file_name(c.name, rules), c.plain)
                << "'" << c.name << "' under the " << (rules == NameRules::windows ? "Windows" : "POSIX") << " rules";
    }
}

// Windows keeps < > " | ? * out of file names (a rename to one fails with
// "Invalid argument"); POSIX file systems hold them.
TEST(StoredName, characters_windows_keeps_out_of_names) {
    for (const char* name : {"a<b", "a>b", "say\"hi\"", "a|b", "what?", "*.*", "<>\"|?*"}) {
        EXPECT_FALSE(fd::is_plain_file_name(name, NameRules::windows)) << name;
        EXPECT_TRUE(fd::is_plain_file_name(name, NameRules::posix)) << name;
    }
}

TEST(StoredName, control_bytes_are_escaped) {
    EXPECT_EQ(fd::escape_name("a\x1b[2Jb\x7f\n"), "a\\x1B[2Jb\\x7F\\x0A");
    EXPECT_EQ(fd::escape_name("PLAIN.TXT"), "PLAIN.TXT");
}

// The UTF-8 forms of the C1 controls (C2 80 .. C2 9F; C2 9B is a terminal's
// CSI) are escaped whole; the same bytes alone are code-page letters and
// stay, as does every other sequence starting with C2.
TEST(StoredName, utf8_c1_controls_are_escaped_and_code_page_letters_kept) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"a\xC2\x9B" "2Jb", "a\\xC2\\x9B2Jb"},
        {"\xC2\x80", "\\xC2\\x80"},
        {"x\xC2\x9F", "x\\xC2\\x9F"},
        {"\xC2\xC2\x85", "\xC2\\xC2\\x85"},
        {"\xC2\xA0" "nbsp", "\xC2\xA0" "nbsp"},
        {"\xC2\x7F", "\xC2\\x7F"},
        {"\xC2", "\xC2"},
        {"\x9B" "2J", "\x9B" "2J"},
        {"\x81" "ber", "\x81" "ber"},
        {"\xC3\xBC" "ber", "\xC3\xBC" "ber"},
    };
    for (const auto& c : cases) EXPECT_EQ(fd::escape_name(c.name), c.shown) << c.shown;
}

}  // namespace
