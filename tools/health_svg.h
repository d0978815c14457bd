// The health report as a picture: an SVG drawing of the recording's damage.
#ifndef FDRECOVER_TOOLS_HEALTH_SVG_H
#define FDRECOVER_TOOLS_HEALTH_SVG_H

#include <string>

#include "tools/health_report.h"

namespace fdtool {

// The sector map as an SVG picture.
std::string sector_map_svg(const HealthReport& report);

}  // namespace fdtool

#endif
