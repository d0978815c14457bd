// The map of the file that fdrecover --keep-going brings back from a
// recording: its length and the ranges of it that blocks beyond correction
// hold, for fdtool inspect --file-map.
#ifndef FDRECOVER_TOOLS_FILE_MAP_H
#define FDRECOVER_TOOLS_FILE_MAP_H

#include <cstdint>
#include <string>
#include <vector>

#include "recording/file_ranges.h"
#include "recording/unreadable_map.h"

namespace fdtool {

struct FileMap {
    bool no_recording = false;  // block 0 decodes but describes no file: nothing comes back
    bool header_lost = false;   // block 0 beyond correction: the length is where the data ends
    std::int32_t length = 0;    // of the file that comes back
    std::vector<fd::FileRange> lost;        // beyond correction, as read
    std::vector<fd::FileRange> unverified;  // decoded without check symbols to spare
};

// Walks the recording as fdrecover --keep-going does (unreadable tells what
// could not be read).
FileMap map_recovered_file(const unsigned char* physical, const fd::UnreadableMap& unreadable);

// The map's lines in the report, each ending in a newline.
std::string format_file_map(const FileMap& map);

// The map as a GNU ddrescue mapfile of the recovered file: '+' for the bytes
// that decode, '-' for those of blocks beyond correction.
std::string file_map_mapfile(const FileMap& map);

}  // namespace fdtool

#endif
