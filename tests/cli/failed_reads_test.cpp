// The native program on a device whose chosen chunks really fail with EIO.
#include <gtest/gtest.h>

#include "tests/cli/recovery_cases.h"
#include "tests/support/failing_disk.h"

namespace {

struct FailedReadsCase {
    const char* name;
    std::set<int> bad;
};

void PrintTo(const FailedReadsCase& c, std::ostream* os) { *os << c.name; }

const FailedReadsCase kFailedReads[] = {
    {"one_chunk", {5}},
    {"first_middle_and_last_chunk", {0, 180, 359}},
    {"eleven_chunks", {0, 1, 2, 50, 99, 100, 200, 255, 256, 300, 359}},
};

class FailedReads : public ::testing::TestWithParam<FailedReadsCase> {};

TEST_P(FailedReads, reported_and_the_file_comes_back) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fdtest::Scenario s = fdtest::with_failed_chunks(GetParam().bad, 11);
    fdtest::FailingDisk disk(s.image, GetParam().bad);
    fdtest::TempDir work;
    s.options.cwd = work.path();
    fdtest::expect_outcome(s, fdtest::run_program({FDRECOVER_PROGRAM, disk.path()}, s.options), work);
}

INSTANTIATE_TEST_SUITE_P(Device, FailedReads, ::testing::ValuesIn(kFailedReads),
                         [](const ::testing::TestParamInfo<FailedReadsCase>& i) { return std::string(i.param.name); });

}  // namespace
