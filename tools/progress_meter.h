// Progress of long work on standard error, drawn only when it is a terminal,
// redrawn only when the shown value changes and at most every 50 ms.
#ifndef FDRECOVER_TOOLS_PROGRESS_METER_H
#define FDRECOVER_TOOLS_PROGRESS_METER_H

#include <chrono>
#include <string>

namespace fdtool {

class ProgressMeter {
public:
    ProgressMeter(std::string what, int total);
    ~ProgressMeter();  // clears the line

    void update(int done);

private:
    std::string what_;
    int total_;
    int shown_ = -1;
    bool active_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace fdtool

#endif
