// The health report in words: what fdtool inspect prints, and the lines of
// it that the picture shows too.
#ifndef FDRECOVER_TOOLS_HEALTH_TEXT_H
#define FDRECOVER_TOOLS_HEALTH_TEXT_H

#include <string>

#include "tools/health_report.h"

namespace fdtool {

// The report as fdtool inspect prints it, every line ending in a newline.
std::string format_report(const HealthReport& report);

// A chunk by its number and its sectors, as the messages show it: "5 (sectors 40-47)".
std::string sectors_of_chunk(int chunk);

}  // namespace fdtool

#endif
