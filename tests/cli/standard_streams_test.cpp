// The native program with its standard output or error closed or leading
// into a pipe nobody reads: the console is for the person, the file is the
// job.  The recovered file must come back bit for bit under its name, and
// nothing printed may land in it.
#include <gtest/gtest.h>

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
    for (int row : bad) std::fill_n(s.image.begin() + 4096 * row, 4096, 0);
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", s.image);
    const std::string map = fdtest::ddrescue_mapfile(bad);
    fdtest::write_file(images / "disk.map", fdtest::Bytes(map.begin(), map.end()));

    fdtest::TempDir work;
    s.options.cwd = work.path();
    s.options.out = GetParam().out;
    s.options.err = GetParam().err;
    if (s.options.out != StreamSetup::captured) s.out = "";
    if (s.options.err != StreamSetup::captured) s.err = "";
    fdtest::expect_outcome(
        s, fdtest::run_program({FDRECOVER_PROGRAM, images / "disk.img", "--mapfile", images / "disk.map"}, s.options),
        work);
}

INSTANTIATE_TEST_SUITE_P(Streams, StandardStreams, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamsCase>& i) { return std::string(i.param.name); });

}  // namespace
