// Sectors of an image file that read as a fill.
//
// The commonest copy of a failing diskette writes zeros (or some other
// fixed byte) where a sector could not be read, and keeps no list of them.
// In a recording a sector holds one symbol of each of about 510 blocks,
// spread over some 720 consecutive blocks, so a sector of one repeated byte
// in a sound recording needs some 167 KB of that byte in a row in the file
// (or lies past the file's blocks, which the writer leaves zero): in a copy
// of a failing diskette it is almost always a sector that was not read.
// Such sectors are suspect; a block that does not correct otherwise takes
// its symbols there as erasures.  Only for an image file read without a
// mapfile: a device's reads are what the drive gave, and a mapfile says
// exactly which sectors were read.
#ifndef FDRECOVER_RECORDING_FILL_SECTORS_H
#define FDRECOVER_RECORDING_FILL_SECTORS_H

#include "recording/unreadable_map.h"

namespace fd {

// Marks suspect in map every sector of physical (IMAGE_SIZE bytes) that is
// not already unreadable and whose SECTOR_SIZE bytes are all one value.
void mark_suspect_sectors(const unsigned char* physical, UnreadableMap& map);

}  // namespace fd

#endif
