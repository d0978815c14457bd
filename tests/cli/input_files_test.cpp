// What the programs take as input: a FIFO (or anything else that is neither
// a regular file nor a device) is refused at once instead of hanging the open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/recordings.h"
#include "tests/support/run_program.h"

namespace {

using fdtest::RunResult;
using fdtest::TempDir;

// Bounded by timeout(1): a program that hangs at the open fails the test
// instead of hanging the suite.
RunResult run_bounded(const std::vector<std::string>& argv, const std::string& cwd) {
    std::vector<std::string> bounded = {"timeout", "-s", "KILL", "5"};
    bounded.insert(bounded.end(), argv.begin(), argv.end());
    fdtest::RunOptions options;
    options.cwd = cwd;
    return fdtest::run_program(bounded, options);
}

TEST(InputFiles, a_fifo_is_refused_by_every_program) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fdtest::write_file(dir / "small.bin", fdtest::Bytes(100, 'x'));
    fdtest::write_file(dir / "disk.img", fdtest::Recording::of(fdtest::random_bytes(100, 1), "A").physical());
    const struct {
        const char* name;
        std::vector<std::string> argv;
        int exit_status;
        std::string err;
    } cases[] = {
        {"fdrecover FIFO", {FDRECOVER_PROGRAM, fifo}, 0,
         fifo + " is neither a diskette device nor an image file; nothing was read.\n"},
        {"fdrecover --mapfile FIFO", {FDRECOVER_PROGRAM, dir / "disk.img", "--mapfile", fifo}, 0,
         "Couldn't use the mapfile " + fifo + " (not a regular file); nothing was read.\n"},
        {"fdtool record FIFO", {FDTOOL_PROGRAM, "record", fifo, "-o", dir / "out.img"}, 3,
         "fdtool: " + fifo + ": not a regular file\n"},
        {"fdtool inspect FIFO", {FDTOOL_PROGRAM, "inspect", fifo}, 3,
         "fdtool: " + fifo + " is neither a diskette device nor an image file; nothing was read.\n"},
        {"fdtool inspect --mapfile FIFO", {FDTOOL_PROGRAM, "inspect", dir / "disk.img", "--mapfile", fifo}, 3,
         "fdtool: " + fifo + ": not a regular file\n"},
        // a FIFO as the device to write: no reader, so no such device
        {"fdtool record --device FIFO", {FDTOOL_PROGRAM, "record", dir / "small.bin", "--device", fifo, "--name", "A"}, 3,
         "fdtool: " + fifo + ": No such device or address\n"},
        // a directory is no better
        {"fdrecover DIR", {FDRECOVER_PROGRAM, dir.path()}, 0,
         dir.path() + " is neither a diskette device nor an image file; nothing was read.\n"},
    };
    for (const auto& c : cases) {
        TempDir work;
        const RunResult r = run_bounded(c.argv, work.path());
        EXPECT_EQ(r.signal, 0) << c.name << ": hung at the open";
        EXPECT_EQ(r.exit_status, c.exit_status) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_TRUE(work.entries().empty()) << c.name;
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"disk.img", "fifo", "small.bin"}));
}

}  // namespace
