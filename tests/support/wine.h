// The Windows program under Wine: a fresh prefix, drive A: as a link to an
// image, and the console bytes as a Windows console would receive them.
#ifndef FDRECOVER_TESTS_SUPPORT_WINE_H
#define FDRECOVER_TESTS_SUPPORT_WINE_H

#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace fdtest {

class WinePrefix {
public:
    // Why the Windows programs cannot be run here, or "" when they can;
    // why_not_built is the build's reason for not building them ("" when built).
    static std::string unavailable(const std::string& why_not_built);

    WinePrefix();  // makes the prefix and starts its server (takes some seconds)
    ~WinePrefix();  // stops the server

    // Runs exe with args and drive A: linked to image ("" for no drive A: at
    // all).  Runs on one image may run side by side.
    // Line ends are given back as "\n": the program's stdout and stderr are
    // text-mode streams of the Windows C runtime, which writes "\r\n" for
    // every "\n"; that is the platform's convention, not the program's text.
    RunResult run(const std::string& exe, const std::string& image, RunOptions options,
                  const std::vector<std::string>& args = {}) const;

private:
    void stop_server() const;

    TempDir dir_;
    std::string prefix_;
};

}  // namespace fdtest

#endif
