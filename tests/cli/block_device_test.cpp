// The programs on a real block device: an image attached to a loop device,
// read with O_DIRECT as a diskette drive is.  A device shorter than a
// diskette loses only what it lacks: the chunks past its end count as
// failed, and the run says where the device ends.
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

// The chunk at the device's end reads short (the sectors it holds are
// read), those past it cannot be sought: each is a failed chunk, and the
// file comes back from the rest.
TEST(BlockDevice, a_short_device_loses_only_what_it_lacks) {
    const std::string why = fdtest::LoopDevice::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const struct {
        int short_by;
        std::vector<int> failed_sectors;  // the "Defective sector" lines
    } cases[] = {
        {3 * 4096, {2856, 2864, 2872}},
        {2 * 4096 + 1024, {2856, 2864, 2872}},
        {1024, {2872}},
    };
    const fdtest::Bytes data = fdtest::random_bytes(20000, 71);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.short_by);
        fdtest::Bytes image = fdtest::Recording::of(data, "LOOP.BIN").physical();
        image.resize(image.size() - static_cast<std::size_t>(c.short_by));
        fdtest::TempDir images;
        fdtest::write_file(images / "disk.img", image);
        fdtest::LoopDevice device(images / "disk.img");
        fdtest::TempDir work;
        fdtest::RunOptions options;
        options.cwd = work.path();
        const fdtest::RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, device.path()}, options);
        std::string err;
        for (int sector : c.failed_sectors) err += "Defective sector: " + std::to_string(sector) + "\n";
        err += device.path() + " ends at " + std::to_string(image.size()) +
               " bytes, short of a diskette's 1474560: what lies past its end counts as unreadable.\n";
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out.substr(0, fdtest::kProgress.size()), fdtest::kProgress);
        const std::string created = fdtest::created("LOOP.BIN", data.size());
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), created.size())), created);
        EXPECT_EQ(work.entries(), std::vector<std::string>{"LOOP.BIN"});
        if (fdtest::file_exists(work / "LOOP.BIN")) {
            EXPECT_TRUE(fdtest::read_file(work / "LOOP.BIN") == data);
        }

        const fdtest::RunResult inspect = fdtest::run_program({FDTOOL_PROGRAM, "inspect", device.path()}, {});
        EXPECT_EQ(inspect.err, "fdtool: " + device.path() + " ends at " + std::to_string(image.size()) +
                                   " bytes, short of a diskette's 1474560: what lies past its end counts as "
                                   "unreadable.\n");
        EXPECT_EQ(inspect.exit_status, 1) << inspect.out;
    }
}

// fdtool record --device on a block device (opened plainly, written around
// the page cache): the image written is the one record -o writes.
TEST(BlockDevice, record_writes_the_device) {
    const std::string why = fdtest::LoopDevice::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fdtest::TempDir dir;
    fdtest::write_file(dir / "in.bin", fdtest::random_bytes(30000, 73));
    fdtest::write_file(dir / "blank.img", fdtest::Bytes(1474560, 0xF6));
    ASSERT_EQ(fdtest::run_program({FDTOOL_PROGRAM, "record", dir / "in.bin", "-o", dir / "want.img"}, {}).exit_status,
              0);
    {
        fdtest::LoopDevice device(dir / "blank.img", fdtest::LoopDevice::Access::read_write);
        const fdtest::RunResult r =
            fdtest::run_program({FDTOOL_PROGRAM, "record", dir / "in.bin", "--device", device.path()}, {});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_status, 0);
    }
    EXPECT_TRUE(fdtest::read_file(dir / "blank.img") == fdtest::read_file(dir / "want.img"));
}

#ifndef FDRECOVER_SANITIZED
// An EINVAL from a read after direct reads have worked is a failed read of
// that chunk, not a file system that refuses O_DIRECT: the chunk is reported
// and the reads stay direct.
TEST(BlockDevice, an_einval_after_direct_reads_worked_is_a_failed_read) {
    const std::string why = fdtest::LoopDevice::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const fdtest::Bytes data = fdtest::random_bytes(20000, 72);
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", fdtest::Recording::of(data, "LOOP.BIN").physical());
    fdtest::LoopDevice device(images / "disk.img");
    fdtest::TempDir work;
    fdtest::RunOptions options;
    options.cwd = work.path();
    options.env = {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_CALL_LOG=" + (images / "calls"),
                   "FDTEST_READS_OF=" + device.path(), "FDTEST_FAIL_READS=5:EINVAL"};
    const fdtest::RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, device.path()}, options);
    EXPECT_EQ(r.err, "Defective sector: 32\n");
    EXPECT_EQ(r.out.substr(0, fdtest::kProgress.size()), fdtest::kProgress);
    const std::string created = fdtest::created("LOOP.BIN", data.size());
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), created.size())), created);
    EXPECT_EQ(fdtest::logged_reads(images / "calls"), 360);
}
#endif

}  // namespace
