/*
 * Draws a "what done/total" counter that overwrites itself on one line of standard error, and
 * blanks it on destruction.
 */
#include "tools/progress_meter.h"

#include <cstdio>

#include "io/platform.h"

namespace fdtool {

ProgressMeter::ProgressMeter(std::string what, int total)
    : what_(std::move(what)), total_(total), active_(fd::stream_is_console(stderr)) {}

ProgressMeter::~ProgressMeter() {
    if (active_ && shown_ >= 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(what_.size()) + 16, "");
}

void ProgressMeter::update(int done) {
    if (!active_ || done == shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first value and the final total skip the 50 ms limit, so short work still shows and the
    // count ends complete.
    if (shown_ >= 0 && done != total_ && now - last_ < std::chrono::milliseconds(50)) return;
    last_ = now;
    shown_ = done;
    std::fprintf(stderr, "\r%s %d/%d", what_.c_str(), done, total_);
    std::fflush(stderr);
}

}  // namespace fdtool
