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
        // Windows opens COM¹-COM³ and LPT¹-LPT³ as ports too: the superscript
        // digits are B9, B2, B3 in code page 1252, C2 B9, C2 B2, C2 B3 in UTF-8
        {"COM\xB9", false}, {"com\xB2", false}, {"LPT\xB3.TXT", false}, {"lpt\xB9 .x", false},
        {"COM\xC2\xB9", false}, {"Lpt\xC2\xB2.log", false}, {"COM\xC2\xB3", false},
        {"COM\xB4", true},  {"LPT\xBC", true}, {"COM\xB9X", true}, {"COM\xC2\xB4", true}, {"CO\xB9", true},
        {"COM\xB9\xB9", true}, {"LPT\xC2\xB9\xB9", true},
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
    for (const NameRules rules : {NameRules::posix, NameRules::windows}) {
        EXPECT_EQ(fd::escape_name("a\x1b[2Jb\x7f\n", rules), "a\\x1B[2Jb\\x7F\\x0A");
        EXPECT_EQ(fd::escape_name("PLAIN.TXT", rules), "PLAIN.TXT");
    }
}

// The UTF-8 forms of the C1 controls (C2 80 .. C2 9F; C2 9B is a terminal's
// CSI) are escaped whole on both systems.  Bytes 0x80-0x9F of any other kind
// are the 8-bit C1 controls of an ISO 8859 terminal on POSIX, and escaped
// there, together with the rest of the UTF-8 sequence they continue, so that
// no lead byte is left alone; in DOS and Windows code pages they are letters,
// kept by the Windows build.  Every other sequence starting with C2 stays.
TEST(StoredName, utf8_c1_controls_are_escaped_and_code_page_letters_kept) {
    const struct {
        const char* name;
        const char* on_posix;
        const char* on_windows;
    } cases[] = {
        {"a\xC2\x9B" "2Jb", "a\\xC2\\x9B2Jb", "a\\xC2\\x9B2Jb"},
        {"\xC2\x80", "\\xC2\\x80", "\\xC2\\x80"},
        {"x\xC2\x9F", "x\\xC2\\x9F", "x\\xC2\\x9F"},
        {"\xC2\xC2\x85", "\xC2\\xC2\\x85", "\xC2\\xC2\\x85"},
        {"\xC2\xA0" "nbsp", "\xC2\xA0" "nbsp", "\xC2\xA0" "nbsp"},
        {"\xC2\x7F", "\xC2\\x7F", "\xC2\\x7F"},
        {"\xC2", "\xC2", "\xC2"},
        {"\xC3\xBC" "ber", "\xC3\xBC" "ber", "\xC3\xBC" "ber"},
        {"\xE9t\xE9", "\xE9t\xE9", "\xE9t\xE9"},
        // 0x9B alone is CSI on an ISO 8859 terminal
        {"\x9B" "2J", "\\x9B2J", "\x9B" "2J"},
        {"\x81" "ber", "\\x81ber", "\x81" "ber"},
        {"\x80\x9F", "\\x80\\x9F", "\x80\x9F"},
        // within UTF-8 (ě is C4 9B, “ is E2 80 9C, 😀 is F0 9F 98 80) the whole sequence
        {"\xC4\x9B" "x", "\\xC4\\x9Bx", "\xC4\x9B" "x"},
        {"\xE2\x80\x9C" "q", "\\xE2\\x80\\x9Cq", "\xE2\x80\x9C" "q"},
        {"\xF0\x9F\x98\x80", "\\xF0\\x9F\\x98\\x80", "\xF0\x9F\x98\x80"},
        // a sequence cut short: the lead byte is no control and stays
        {"\xE2\x80", "\xE2\\x80", "\xE2\x80"},
        {"\xE2\x80" "a", "\xE2\\x80" "a", "\xE2\x80" "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fd::escape_name(c.name, NameRules::posix), c.on_posix) << c.on_posix;
        EXPECT_EQ(fd::escape_name(c.name, NameRules::windows), c.on_windows) << c.on_posix;
    }
}

}  // namespace
