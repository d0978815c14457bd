// The native program end to end: real image files, a fresh directory per
// case, exact stdout and stderr bytes, and every file left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/cli/recovery_cases.h"
#include "tests/support/failing_disk.h"

namespace {

using fdtest::CliCase;

class RecoveryCli : public ::testing::TestWithParam<CliCase> {};

// Runs the case in a directory of its own inside another, so that anything
// written outside the working directory shows.
void run_case(fdtest::Scenario s, const std::vector<std::string>& extra_args) {
#ifdef FDRECOVER_SANITIZED
    if (s.options.address_space_limit >= 0) GTEST_SKIP() << "an address-space limit leaves the sanitizers no room";
#endif
    fdtest::TempDir images;
    const std::string image = images / "disk.img";
    fdtest::write_file(image, s.image);
    const std::string map = fdtest::ddrescue_mapfile({});
    fdtest::write_file(images / "disk.map", fdtest::Bytes(map.begin(), map.end()));
    fdtest::TempDir outer;
    if (s.options.as_nobody && getuid() == 0) {
        for (const std::string& path : {image, outer.path()}) {
            const std::string why = fdtest::out_of_reach_of_others(path);
            if (!why.empty()) GTEST_SKIP() << "the case runs the program as uid 65534, but " << why << " (TMPDIR)";
        }
    }
    {
        fdtest::TempDir work(outer.path());
        if (s.prepare) s.prepare(work);
        s.options.cwd = work.path();
        std::vector<std::string> argv = {FDRECOVER_PROGRAM};
        if (s.args.empty()) argv.push_back(image);
        argv.insert(argv.end(), s.args.begin(), s.args.end());
        for (const std::string& a : extra_args) argv.push_back(a == "MAP" ? images / "disk.map" : a);
        fdtest::expect_outcome(s, fdtest::run_program(argv, s.options), work);
        EXPECT_EQ(outer.entries().size(), 1u) << "written outside the working directory";
    }
    EXPECT_EQ(images.entries(), (std::vector<std::string>{"disk.img", "disk.map"}));
    EXPECT_TRUE(fdtest::read_file(image) == s.image) << "the image was changed";
}

TEST_P(RecoveryCli, output_and_files) { run_case(GetParam().make(), {}); }

// The erasure retry changes nothing for a recording recovered without it:
// every case again, beside a mapfile that marks the whole image read.
TEST_P(RecoveryCli, same_beside_a_mapfile_that_marks_everything_read) {
    fdtest::Scenario s = GetParam().make();
    if (!s.args.empty()) GTEST_SKIP() << "a command line of its own";
    run_case(s, {"--mapfile", "MAP"});
}

// Going on past blocks beyond correction changes nothing for a run that
// meets none: every case again with --keep-going, but those that stop at one.
TEST_P(RecoveryCli, same_with_keep_going_unless_a_block_is_beyond_correction) {
    fdtest::Scenario s = GetParam().make();
    if (!s.args.empty()) GTEST_SKIP() << "a command line of its own";
    if (s.err.find("File impaired beyond correction") != std::string::npos) GTEST_SKIP() << "goes on past it";
    run_case(s, {"--keep-going"});
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryCli, ::testing::ValuesIn(fdtest::recovery_cases()),
                         [](const ::testing::TestParamInfo<CliCase>& i) { return std::string(i.param.name); });

}  // namespace
