// The native program end to end: real image files, a fresh directory per
// case, exact stdout and stderr bytes, and every file left behind.
#include <gtest/gtest.h>

#include "tests/cli/recovery_cases.h"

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

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryCli, ::testing::ValuesIn(fdtest::recovery_cases()),
                         [](const ::testing::TestParamInfo<CliCase>& i) { return std::string(i.param.name); });

}  // namespace
