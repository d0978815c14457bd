// The programs on a real block device: an image attached to a loop device,
// read with O_DIRECT as a diskette drive is.  The size of a device is not
// checked as an image file's is: a device shorter than a diskette stops the
// run at the first seek past its end.
#include <gtest/gtest.h>

#include "tests/cli/recovery_cases.h"
#include "tests/support/loop_device.h"

namespace {

TEST(BlockDevice, read_with_o_direct_and_the_file_comes_back) {
    const std::string why = fdtest::LoopDevice::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const fdtest::Bytes data = fdtest::random_bytes(20000, 70);
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", fdtest::Recording::of(data, "LOOP.BIN").physical());
    fdtest::LoopDevice device(images / "disk.img");

    fdtest::TempDir work;
    fdtest::RunOptions options;
    options.cwd = work.path();
#ifndef FDRECOVER_SANITIZED
    // a preloaded library cannot come before the sanitizers' runtime
    options.env = {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_CALL_LOG=" + (images / "calls")};
#endif
    const fdtest::RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, device.path()}, options);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, fdtest::kProgress + fdtest::markers(data.size()) + fdtest::created("LOOP.BIN", data.size()));
    EXPECT_EQ(work.entries(), std::vector<std::string>{"LOOP.BIN"});
    if (fdtest::file_exists(work / "LOOP.BIN")) {
        EXPECT_TRUE(fdtest::read_file(work / "LOOP.BIN") == data);
    }
#ifndef FDRECOVER_SANITIZED
    const fdtest::Bytes calls = fdtest::read_file(images / "calls");
    EXPECT_NE(std::string(calls.begin(), calls.end()).find("direct reads\n"), std::string::npos)
        << "the device was not read with O_DIRECT";
#endif

    const fdtest::RunResult inspect = fdtest::run_program({FDTOOL_PROGRAM, "inspect", device.path()}, {});
    EXPECT_EQ(inspect.err, "");
    EXPECT_EQ(inspect.exit_status, 0);
    EXPECT_NE(inspect.out.find("Verdict: clean\n"), std::string::npos) << inspect.out;
}

// Three chunks short: the read at the device's end fails, the seek past it
// ends the run; nothing is said of the size and nothing is written.
TEST(BlockDevice, a_short_device_stops_at_the_seek_past_its_end) {
    const std::string why = fdtest::LoopDevice::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fdtest::Bytes image = fdtest::Recording::of(fdtest::random_bytes(20000, 71), "LOOP.BIN").physical();
    image.resize(image.size() - 3 * 4096);
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", image);
    fdtest::LoopDevice device(images / "disk.img");
    fdtest::TempDir work;
    fdtest::RunOptions options;
    options.cwd = work.path();
    const fdtest::RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, device.path()}, options);
    EXPECT_EQ(r.err, "Defective sector: 2856\nCouldn't seek!");
    EXPECT_TRUE(work.entries().empty());
}

}  // namespace
