// What every Wine test shares: the Windows programs' paths, one Wine prefix
// for the whole binary (making one takes seconds), and the skip when Wine or
// the programs are missing.
#ifndef FDRECOVER_TESTS_CLI_WINE_FIXTURE_H
#define FDRECOVER_TESTS_CLI_WINE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "tests/support/wine.h"

namespace fdtest {

class WineTest : public ::testing::Test {
protected:
    static const std::string& fdrecover_exe();
    static const std::string& fdtool_exe();

    // The prefix, made on first use.
    static const WinePrefix& prefix();

    void SetUp() override;
};

}  // namespace fdtest

#endif
