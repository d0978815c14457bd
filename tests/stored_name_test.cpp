#include "recording/stored_name.h"

#include <gtest/gtest.h>

namespace {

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
    };
    for (const auto& c : cases) EXPECT_EQ(fd::is_plain_file_name(c.name), c.plain) << "'" << c.name << "'";
}

TEST(StoredName, control_bytes_are_escaped) {
    EXPECT_EQ(fd::escape_name("a\x1b[2Jb\x7f\n"), "a\\x1B[2Jb\\x7F\\x0A");
    EXPECT_EQ(fd::escape_name("PLAIN.TXT"), "PLAIN.TXT");
}

}  // namespace
