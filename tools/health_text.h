// The health report in words: what fdtool inspect prints, and the lines of
// it that the picture shows too.
#ifndef FDRECOVER_TOOLS_HEALTH_TEXT_H
#define FDRECOVER_TOOLS_HEALTH_TEXT_H

#include <string>

#include "tools/health_report.h"

namespace fdtool {

// The report as fdtool inspect prints it, every line ending in a newline.
std::string format_report(const HealthReport& report);

// The lines the picture shows too, without their newline:
// "Stored file: 'NAME', N bytes in B blocks" (or what stands for it when
// there is no header),
std::string stored_file_line(const HealthReport& report);
// "B total, C clean, K corrected, L beyond correction",
std::string block_counts(const HealthReport& report);
// "N more unreadable chunks, M with every block verified[; by sector: ...]"
// or "none (blocks are beyond correction)",
std::string erasure_margin_summary(const HealthReport& report);
// and "Verdict: ...".
std::string verdict_line(const HealthReport& report);

// A chunk by its number and its sectors, as the messages show it: "5 (sectors 40-47)".
std::string sectors_of_chunk(int chunk);

}  // namespace fdtool

#endif
