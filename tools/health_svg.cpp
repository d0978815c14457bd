#include "tools/health_svg.h"

#include <cstdio>

namespace fdtool {

namespace {

std::string format(const char* f, long long a = 0, long long b = 0, long long c = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

}  // namespace

std::string sector_map_svg(const HealthReport& r) {
    // one column per cylinder, head 0 above head 1, sector 1 at the top
    constexpr int cell = 10, gap = 12, left = 40, top = 30;
    const int width = left + fd::CYLINDERS * cell + 10;
    const int height = top + fd::HEADS * fd::SECTORS_PER_TRACK * cell + gap + 40;
    std::string svg = format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%lld\" height=\"%lld\">\n", width, height);
    svg += "<title>Sector map of a 1.44 MB diskette</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"2\" y=\"20\" font-family=\"sans-serif\" font-size=\"12\">cylinders 0-79 left to right; head 0 above, head 1 below</text>\n";
    for (int c = 0; c < fd::CYLINDERS; c++) {
        for (int h = 0; h < fd::HEADS; h++) {
            for (int s = 0; s < fd::SECTORS_PER_TRACK; s++) {
                const char* fill = "#dddddd";
                switch (r.sectors[fd::sector_at(c, h, s)]) {
                case clean: fill = "#4caf50"; break;
                case corrected: fill = "#ffb300"; break;
                case unreadable: fill = "#d32f2f"; break;
                case unused: fill = "#eeeeee"; break;
                }
                const int x = left + c * cell;
                const int y = top + (h * fd::SECTORS_PER_TRACK + s) * cell + h * gap;
                char rect[160];
                std::snprintf(rect, sizeof rect,
                              "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" stroke=\"white\"/>\n", x, y,
                              cell, cell, fill);
                svg += rect;
            }
        }
    }
    const int ly = top + fd::HEADS * fd::SECTORS_PER_TRACK * cell + gap + 25;
    svg += format("<text x=\"2\" y=\"%lld\" font-family=\"sans-serif\" font-size=\"12\">", ly);
    svg += "green clean, amber corrected, red unreadable, grey no part of the file</text>\n</svg>\n";
    return svg;
}

}  // namespace fdtool
