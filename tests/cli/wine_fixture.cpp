/*
 * Gives the Wine tests their program paths and one WinePrefix, built by the first prefix() call
 * and shared by later ones.
 */
#include "tests/cli/wine_fixture.h"

#include <memory>

namespace fdtest {

namespace {

// ends with the process (its server stopped, its directory removed)
std::unique_ptr<WinePrefix>& the_prefix() {
    static std::unique_ptr<WinePrefix> prefix;
    return prefix;
}

}  // namespace

const std::string& WineTest::fdrecover_exe() {
    static const std::string exe = std::string(FDRECOVER_WIN32_DIR) + "/fdrecover.exe";
    return exe;
}

const std::string& WineTest::fdtool_exe() {
    static const std::string exe = std::string(FDRECOVER_WIN32_DIR) + "/fdtool.exe";
    return exe;
}

const WinePrefix& WineTest::prefix() {
    if (!the_prefix()) the_prefix() = std::make_unique<WinePrefix>();
    return *the_prefix();
}

void WineTest::SetUp() {
    const std::string why = WinePrefix::unavailable(FDRECOVER_WIN32_MISSING);
    // A skip in SetUp() keeps the test body from running, so a skipped test never reaches prefix()
    // and starts no Wine.
    if (!why.empty()) GTEST_SKIP() << why;
}

}  // namespace fdtest
