// The Windows programs as files: each is a PE32 console program for the
// i386 that asks Windows for nothing but its own DLLs (the C and C++
// runtimes are linked in, so it runs on a bare Windows).  Read from the
// built files' headers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <string>

#include "tests/support/recordings.h"

namespace {

// A PE file's fields, little-endian, at file offsets.
class PeFile {
public:
    explicit PeFile(fdtest::Bytes bytes) : b_(std::move(bytes)) {}

    std::uint32_t u16(std::size_t at) const { return at + 2 <= b_.size() ? b_[at] | b_[at + 1] << 8 : 0; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }

    std::size_t coff() const { return u32(0x3C) + 4; }          // after "PE\0\0"
    std::size_t optional() const { return coff() + 20; }
    bool signed_pe() const { return u32(0x3C) + 4 <= b_.size() && u32(u32(0x3C)) == 0x00004550; }

    // The file offset of a relative virtual address, or 0.
    std::size_t offset_of(std::uint32_t rva) const {
        const std::size_t sections = optional() + u16(coff() + 16);
        for (std::uint32_t i = 0; i < u16(coff() + 2); i++) {
            const std::size_t s = sections + 40 * i;
            const std::uint32_t start = u32(s + 12), size = u32(s + 16);
            if (rva >= start && rva < start + size) return u32(s + 20) + (rva - start);
        }
        return 0;
    }

    std::string text_at(std::size_t at) const {
        std::string s;
        while (at < b_.size() && b_[at] != 0) s += static_cast<char>(b_[at++]);
        return s;
    }

    // The names of the DLLs its import directory lists, in capitals.
    std::set<std::string> imported_dlls() const {
        std::set<std::string> dlls;
        std::size_t d = offset_of(u32(optional() + 104));  // data directory 1: imports
        for (; d != 0 && u32(d + 12) != 0; d += 20) {
            std::string name = text_at(offset_of(u32(d + 12)));
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            dlls.insert(name);
        }
        return dlls;
    }

private:
    fdtest::Bytes b_;
};

TEST(Win32Programs, pe32_console_programs_for_the_i386_with_the_runtime_linked_in) {
    const std::string dir = FDRECOVER_WIN32_DIR;
    if (dir.empty()) GTEST_SKIP() << "the Windows programs were not built: " << FDRECOVER_WIN32_MISSING;
    for (const char* program : {"fdrecover.exe", "fdtool.exe"}) {
        SCOPED_TRACE(program);
        const std::string path = dir + "/" + program;
        ASSERT_EQ(access(path.c_str(), R_OK), 0) << path << " has not been built";
        const PeFile pe(fdtest::read_file(path));
        ASSERT_TRUE(pe.signed_pe());
        EXPECT_EQ(pe.u16(pe.coff()), 0x014Cu) << "machine: i386";
        EXPECT_EQ(pe.u16(pe.optional()), 0x010Bu) << "PE32, not PE32+";
        EXPECT_EQ(pe.u16(pe.optional() + 68), 3u) << "subsystem: console";
        const std::set<std::string> dlls = pe.imported_dlls();
        EXPECT_EQ(dlls.count("KERNEL32.DLL"), 1u);
        for (const std::string& dll : dlls)
            EXPECT_TRUE(dll == "KERNEL32.DLL" || dll == "MSVCRT.DLL") << dll << " is not part of Windows";
    }
}

}  // namespace
