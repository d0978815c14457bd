// GNU ddrescue's mapfile: which areas of an image were read and which were
// not.  Comment lines start with '#'; the first other line is the current
// position ("pos status [pass]"); then one "pos size status" line per area,
// numbers in hex (0x...) or decimal, areas following each other from 0.
// Status '+' is finished; '?', '*', '/' and '-' are areas not (yet) read.
#ifndef FDRECOVER_IO_DDRESCUE_MAPFILE_H
#define FDRECOVER_IO_DDRESCUE_MAPFILE_H

#include <string>

#include "recording/unreadable_map.h"

namespace fd {

// The status characters of the areas this system reads and writes.
enum class MapfileStatus : char {
    finished = '+',    // read (or, in a map of a recovered file, right)
    bad_sector = '-',  // not read (or beyond correction)
};

// Marks in bad every sector of the diskette image that overlaps an area
// whose status is not finished (and so its chunk as failed).  A malformed
// mapfile, or one that does not cover the whole image, is refused: false,
// with the reason in error.
bool parse_ddrescue_mapfile(const std::string& text, UnreadableMap& bad, std::string& error);

// The same from a file.
bool load_ddrescue_mapfile(const char* path, UnreadableMap& bad, std::string& error);

}  // namespace fd

#endif
