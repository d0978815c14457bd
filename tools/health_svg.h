// The health report as a picture: an SVG drawing of the recording's damage.
#ifndef FDRECOVER_TOOLS_HEALTH_SVG_H
#define FDRECOVER_TOOLS_HEALTH_SVG_H

#include <string>

#include "tools/health_report.h"

namespace fdtool {

// The report as an SVG picture: a heading (the stored file, the verdict,
// the block counts, the erasure margin), a strip of the file's blocks in
// file order coloured by how each came out, with the byte offsets of its
// ends and of where each lost run begins, and the map of the 2,880 sectors
// with cylinder and head labels.  Each cell carries its state as a class
// ("block lost", "sector unreadable"), and each legend swatch too.
std::string health_svg(const HealthReport& report);

}  // namespace fdtool

#endif
