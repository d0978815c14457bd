// fdtool inspect --file-map: the mapfile of the file fdrecover --keep-going
// brings back, read back by GNU ddrescue's own ddrescuelog: its bad areas
// are exactly the ranges fdrecover names, over exactly the file it leaves.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "recording/diskette_layout.h"
#include "tests/cli/recovery_cases.h"

namespace {

using fdtest::Bytes;
using fdtest::RunResult;
using fdtest::TempDir;

// The working directory matters for fdrecover, which leaves its output there. The other calls pass
// full paths and keep the empty default.
RunResult run(const std::vector<std::string>& argv, const std::string& cwd = "") {
    fdtest::RunOptions options;
    options.cwd = cwd;
    return fdtest::run_program(argv, options);
}

// Asked through a shell because `command -v` is a shell builtin. It exits 0 only when the tool is
// found on the PATH.
bool have_ddrescuelog() { return run({"/bin/sh", "-c", "command -v ddrescuelog"}).exit_status == 0; }

// The byte offsets of the mapfile's areas of one status ('+' or '-'), as
// ddrescuelog lists them one byte to a block.
std::string listed(const std::string& map, char status) {
    // With one byte to a block, the block numbers listed are byte offsets, one per line, the same
    // form offsets_named builds.
    const RunResult r = run({"ddrescuelog", "--block-size=1", std::string("--list-blocks=") + status, map});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
}

// "first\n" .. "last\n" for the ranges of fdrecover's lines that begin with prefix.
std::string offsets_named(const std::string& err, const std::string& prefix) {
    std::string out;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        long first = 0, last = 0;
        // Both numbers must parse right after the prefix, so other messages on stderr are passed
        // over.
        if (line.compare(0, prefix.size(), prefix) != 0 ||
            std::sscanf(line.c_str() + prefix.size(), "%ld to %ld", &first, &last) != 2)
            continue;
        // The last offset is inclusive: "1604 to 2067" gives 464 lines.
        for (long i = first; i <= last; i++) out += std::to_string(i) + "\n";
    }
    return out;
}

struct FileMapCase {
    const char* name;
    std::size_t length;
    std::set<int> lost;  // blocks with 12 wrong symbols
    std::string report;  // the report's file-map lines
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the whole struct.
void PrintTo(const FileMapCase& c, std::ostream* os) { *os << c.name; }

// Block 0 holds 212 bytes of the file and each later block 232, so block 7 begins at 212 + 232 * 6
// = 1604. Blocks 7 and 8 touch and merge into one range of 464 bytes; block 129 begins at 29908
// and is cut to 92 bytes by the end of the file. With the header lost the length is unknown, so
// the map runs to the end of block 21: 212 + 232 * 21 = 5084.
const FileMapCase kFileMaps[] = {
    {"clean", 5000, {}, "File map: 5000 bytes, 0 beyond correction in 0 ranges\n"},
    {"lost_blocks", 30000, {7, 8, 80, 129},
     "File map: 30000 bytes, 788 beyond correction in 3 ranges\n"
     "  beyond correction: bytes 1604 to 2067 (464 bytes)\n"
     "  beyond correction: bytes 18540 to 18771 (232 bytes)\n"
     "  beyond correction: bytes 29908 to 29999 (92 bytes)\n"},
    {"header_lost", 5000, {0, 3},
     "File map: 5084 bytes (the length unknown: up to the last block that decodes to data), 444 beyond correction "
     "in 2 ranges\n"
     "  beyond correction: bytes 0 to 211 (212 bytes)\n"
     "  beyond correction: bytes 676 to 907 (232 bytes)\n"},
};

class FileMap : public ::testing::TestWithParam<FileMapCase> {};

TEST_P(FileMap, read_back_by_ddrescuelog_as_fdrecover_names_the_ranges) {
    if (!have_ddrescuelog()) GTEST_SKIP() << "ddrescuelog not installed (Debian package gddrescue)";
    const FileMapCase& c = GetParam();
    fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(c.length, 81), "MAPPED.BIN");
    // Fixed seeds and the set's ascending order make the damage the same on every run.
    std::mt19937 rng(82);
    for (int k : c.lost) r.corrupt_block(k, 12, rng);
    TempDir dir, work;
    fdtest::write_file(dir / "disk.img", r.physical());

    const RunResult inspect = run({FDTOOL_PROGRAM, "inspect", dir / "disk.img", "--file-map", dir / "file.map"});
    EXPECT_EQ(inspect.exit_status, c.lost.empty() ? 0 : 2) << inspect.err;
    EXPECT_EQ(inspect.err, "");
    const std::size_t at = inspect.out.find("File map: ");
    ASSERT_NE(at, std::string::npos) << inspect.out;
    // Compared to the end of the output, so the file map must be the report's last section.
    EXPECT_EQ(inspect.out.substr(at), c.report);

    const std::string map = dir / "file.map";
    const std::string text = [&] {
        const Bytes b = fdtest::read_file(map);
        return std::string(b.begin(), b.end());
    }();
    // rfind with position 0 tests for a prefix; the area lines after it are checked through
    // ddrescuelog.
    EXPECT_EQ(text.rfind("# Mapfile. Created by fdtool inspect --file-map\n"
                         "# current_pos  current_status  current_pass\n"
                         "0x00000000     +               1\n"
                         "#      pos        size  status\n",
                         0),
              0u)
        << text;
    // the whole file that fdrecover --keep-going leaves, and its ranges
    const RunResult recover = run({FDRECOVER_PROGRAM, dir / "disk.img", "--keep-going"}, work.path());
    // With blocks lost, the output is read under the name "datanew", not the stored one.
    const std::size_t length = fdtest::read_file(work / (c.lost.empty() ? "MAPPED.BIN" : "datanew")).size();
    const RunResult status = run({"ddrescuelog", "--show-status", map});
    EXPECT_EQ(status.exit_status, 0) << status.err;
    const std::size_t extent = status.out.find("mapfile extent:");
    ASSERT_NE(extent, std::string::npos) << status.out;
    // 15 is the length of "mapfile extent:", and the 2 takes in " B", so 30000 is compared as
    // "30000 B".
    EXPECT_EQ(status.out.substr(status.out.find_first_not_of(' ', extent + 15), std::to_string(length).size() + 2),
              std::to_string(length) + " B")
        << status.out;
    const std::string lost = listed(map, '-');
    EXPECT_EQ(lost, offsets_named(recover.err, "Beyond correction: bytes "));
    std::set<long> lost_offsets;
    std::istringstream in(lost);
    for (long i; in >> i;) lost_offsets.insert(i);
    std::string right;
    for (std::size_t i = 0; i < length; i++) {
        if (lost_offsets.count(static_cast<long>(i)) == 0) right += std::to_string(i) + "\n";
    }
    // Every offset not listed as bad must be listed as finished, which rules out gaps, other
    // statuses and areas past the file's end.
    EXPECT_EQ(listed(map, '+'), right);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inspect, FileMap, ::testing::ValuesIn(kFileMaps),
                         [](const ::testing::TestParamInfo<FileMapCase>& i) { return std::string(i.param.name); });

}  // namespace
