// main for a test binary that CTest runs as one test: the cases that skipped
// are counted aloud, and when every case skipped the binary ends with
// FDTEST_SKIPPED_STATUS (the test's SKIP_RETURN_CODE) so that CTest shows the
// test as skipped, not passed.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    const int run = unit.test_to_run_count();
    const int skipped = unit.skipped_test_count();
    if (skipped > 0) std::printf("%d of %d cases skipped\n", skipped, run);
    if (status == 0 && run > 0 && skipped == run) return FDTEST_SKIPPED_STATUS;
    return status;
}
