// Writes GNU ddrescue's mapfile (see ddrescue_mapfile.h for the format) of
// a domain of bytes, every one of them finished or a bad sector, with the
// comment and status lines ddrescue writes, so that ddrescuelog and other
// tools that read mapfiles take it.
#ifndef FDRECOVER_IO_DDRESCUE_MAPFILE_WRITER_H
#define FDRECOVER_IO_DDRESCUE_MAPFILE_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "recording/file_ranges.h"

namespace fd {

// The mapfile of bytes 0 .. size - 1 whose bad areas are bad (in rising
// order, apart, within size); everything else is finished.  The rescue
// counts as finished (current status '+', pass 1); created_by names the
// program in the first comment line.
std::string format_ddrescue_mapfile(std::int64_t size, const std::vector<FileRange>& bad, const char* created_by);

}  // namespace fd

#endif
