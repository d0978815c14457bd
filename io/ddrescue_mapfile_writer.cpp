/*
 * Builds the mapfile text in one pass over the bad ranges: a cursor holds the end of the last area
 * written, and each gap before the next range becomes a finished area.
 */
#include "io/ddrescue_mapfile_writer.h"

#include <cstdio>

#include "io/ddrescue_mapfile.h"

namespace fd {

namespace {

// "0x%08llX  0x%08llX  %c": an area line as ddrescue writes it.
std::string area_line(std::int64_t pos, std::int64_t size, MapfileStatus status) {
    char line[64];
    std::snprintf(line, sizeof line, "0x%08llX  0x%08llX  %c\n", static_cast<unsigned long long>(pos),
                  static_cast<unsigned long long>(size), static_cast<char>(status));
    return line;
}

}  // namespace

std::string format_ddrescue_mapfile(std::int64_t size, const std::vector<FileRange>& bad, const char* created_by) {
    std::string text = std::string("# Mapfile. Created by ") + created_by + "\n";
    text += "# current_pos  current_status  current_pass\n";
    char status[64];
    std::snprintf(status, sizeof status, "0x%08llX     %c               %d\n", 0ULL,
                  static_cast<char>(MapfileStatus::finished), 1);
    text += status;
    text += "#      pos        size  status\n";
    std::int64_t pos = 0;
    for (const FileRange& r : bad) {
        // The test keeps out an area of zero length when a bad range starts at 0. With size 0x600
        // and one bad range of 0x200 bytes at 0x200, this writes 0 to 0x1FF as finished, and the
        // line after the loop 0x400 to 0x5FF.
        if (r.offset > pos) text += area_line(pos, r.offset - pos, MapfileStatus::finished);
        text += area_line(r.offset, r.size, MapfileStatus::bad_sector);
        pos = r.end();
    }
    if (size > pos) text += area_line(pos, size - pos, MapfileStatus::finished);
    return text;
}

}  // namespace fd
