// The native program end to end: real image files, a fresh directory per
// case, exact stdout and stderr bytes, and every file left behind.
#include <gtest/gtest.h>

#include "tests/cli/recovery_cases.h"
#include "tests/support/failing_disk.h"

namespace {

using fdtest::CliCase;

class RecoveryCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(RecoveryCli, output_and_files) {
    fdtest::Scenario s = GetParam().make();
    fdtest::TempDir images;
    const std::string image = images / "disk.img";
    fdtest::write_file(image, s.image);
    fdtest::TempDir work;
    if (s.prepare) s.prepare(work);
    s.options.cwd = work.path();
    std::vector<std::string> argv = {FDRECOVER_PROGRAM};
    if (s.args.empty()) argv.push_back(image);
    argv.insert(argv.end(), s.args.begin(), s.args.end());
    fdtest::expect_outcome(s, fdtest::run_program(argv, s.options), work);
}

// The erasure retry changes nothing for a recording recovered without it:
// every case again, beside a mapfile that marks the whole image read.
TEST_P(RecoveryCli, same_beside_a_mapfile_that_marks_everything_read) {
    fdtest::Scenario s = GetParam().make();
    if (!s.args.empty()) GTEST_SKIP() << "a command line of its own";
    fdtest::TempDir images;
    const std::string image = images / "disk.img";
    fdtest::write_file(image, s.image);
    const std::string map = fdtest::ddrescue_mapfile({});
    fdtest::write_file(images / "disk.map", fdtest::Bytes(map.begin(), map.end()));
    fdtest::TempDir work;
    if (s.prepare) s.prepare(work);
    s.options.cwd = work.path();
    fdtest::expect_outcome(
        s, fdtest::run_program({FDRECOVER_PROGRAM, image, "--mapfile", images / "disk.map"}, s.options), work);
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryCli, ::testing::ValuesIn(fdtest::recovery_cases()),
                         [](const ::testing::TestParamInfo<CliCase>& i) { return std::string(i.param.name); });

}  // namespace
