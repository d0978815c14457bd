// The native program with its standard output or error closed or leading
// into a pipe nobody reads: the console is for the person, the file is the
// job.  The recovered file must come back bit for bit under its name, and
// nothing printed may land in it.
#include <gtest/gtest.h>

#include <random>

#include "recording/diskette_layout.h"
#include "tests/cli/recovery_cases.h"
#include "tests/support/failing_disk.h"

namespace {

using fdtest::StreamSetup;

struct StreamsCase {
    const char* name;
    StreamSetup out, err;
};

void PrintTo(const StreamsCase& c, std::ostream* os) { *os << c.name; }

const StreamsCase kStreams[] = {
    {"stdout_closed", StreamSetup::closed, StreamSetup::captured},
    {"stderr_closed", StreamSetup::captured, StreamSetup::closed},
    {"both_closed", StreamSetup::closed, StreamSetup::closed},
    {"stdout_a_closed_pipe", StreamSetup::broken_pipe, StreamSetup::captured},
    {"stderr_a_closed_pipe", StreamSetup::captured, StreamSetup::broken_pipe},
    {"both_closed_pipes", StreamSetup::broken_pipe, StreamSetup::broken_pipe},
};

class StandardStreams : public ::testing::TestWithParam<StreamsCase> {};

// The largest file read beside a mapfile that marks chunks unread, so that
// both streams are written to: progress, a marker for nearly every block
// (more than a stream buffer holds, so some are written while "datanew" is
// open) and the completion line on standard output, "Defective sector" lines
// on standard error.
TEST_P(StandardStreams, the_file_comes_back_whole) {
    const std::set<int> bad = {5, 77, 200, 301};
    fdtest::Scenario s = fdtest::with_failed_chunks(bad, 21, 1, 23, fd::MAX_FILE_LENGTH);
    ASSERT_EQ(s.files.count("RESCUE.BIN"), 1u);
    for (int n : bad) std::fill_n(s.image.begin() + 4096 * n, 4096, 0);
    s.options.out = GetParam().out;
    s.options.err = GetParam().err;
    if (s.options.out != StreamSetup::captured) s.out = "";
    if (s.options.err != StreamSetup::captured) s.err = "";
    fdtest::expect_outcome_through_mapfile(FDRECOVER_PROGRAM, s, fdtest::ddrescue_mapfile(bad));
}

// The largest file, a wrong symbol in every block: a marker for every block,
// more than a stream buffer holds, so that some are written while "datanew"
// is open.
struct ClosedStdoutRun {
    fdtest::Bytes data = fdtest::random_bytes(fd::MAX_FILE_LENGTH, 22);
    fdtest::TempDir images;
    fdtest::TempDir work;
    std::string image = images / "disk.img";
    ClosedStdoutRun() {
        fdtest::Recording r = fdtest::Recording::of(data, "RESCUE.BIN");
        std::mt19937 rng(22);
        for (int k = 0; k < fd::BLOCK_COUNT; k++) r.corrupt_block(k, 1, rng);
        fdtest::write_file(image, r.physical());
    }
};

// A closed standard output in a system without a null device (a /dev of its
// own, empty): the place is filled with something no data file can be, and
// the file comes back bit for bit, nothing printed in it.
TEST(ClosedStreams, without_a_null_device_nothing_printed_lands_in_the_file) {
    if (!fdtest::mount_namespace_possible()) GTEST_SKIP() << "needs root and unshare for a /dev of its own";
    ClosedStdoutRun run;
    fdtest::RunOptions options;
    options.cwd = run.work.path();
    const fdtest::RunResult r = fdtest::run_program(
        fdtest::in_own_mount_namespace("mount -t tmpfs none /dev && exec 1>&-", {FDRECOVER_PROGRAM, run.image}),
        options);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(run.work.entries(), std::vector<std::string>{"RESCUE.BIN"});
    EXPECT_TRUE(fdtest::read_file(run.work / "RESCUE.BIN") == run.data);
}

// What stands in for a closed standard output, the null device or, without
// it, the root directory; with neither the run ends at once, touching
// nothing, and says so where it can.  The preloaded library makes the opens
// fail.
TEST(ClosedStreams, the_stand_in_for_a_closed_stdout) {
#ifdef FDRECOVER_SANITIZED
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizers' runtime";
#endif
    {
        SCOPED_TRACE("no null device");
        ClosedStdoutRun run;
        fdtest::RunOptions options;
        options.cwd = run.work.path();
        options.out = StreamSetup::closed;
        options.env = {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_NO_OPEN=/dev/null"};
        const fdtest::RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, run.image}, options);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(run.work.entries(), std::vector<std::string>{"RESCUE.BIN"});
        EXPECT_TRUE(fdtest::read_file(run.work / "RESCUE.BIN") == run.data);
    }
    {
        SCOPED_TRACE("neither the null device nor the root directory");
        ClosedStdoutRun run;
        fdtest::RunOptions options;
        options.cwd = run.work.path();
        options.out = StreamSetup::closed;
        options.env = {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_NO_OPEN=/dev/null:/",
                       "FDTEST_CALL_LOG=" + (run.images / "calls"), "FDTEST_READS_OF=" + run.image};
        const fdtest::RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, run.image}, options);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err,
                  "Couldn't open the null device or anything else in place of a closed standard stream; nothing was "
                  "read.\n");
        EXPECT_TRUE(run.work.entries().empty());
        EXPECT_EQ(fdtest::logged_reads(run.images / "calls"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, StandardStreams, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamsCase>& i) { return std::string(i.param.name); });

}  // namespace
