// The salvage driven by what the file needs: after the capture and a walk
// over the blocks that would lose the file, single sectors are read again,
// only those that hold symbols of blocks the file needs and that are still
// short of their margin (decoded, and verified), the most useful first, in
// passes, and only until every block of the file decodes with its margin.
#ifndef FDRECOVER_READING_SALVAGE_BY_NEED_H
#define FDRECOVER_READING_SALVAGE_BY_NEED_H

#include <cstdint>

#include "io/disk_device.h"
#include "io/sector_salvage.h"
#include "recording/block_decoding.h"
#include "recording/block_walk.h"
#include "recording/diskette_layout.h"
#include "recording/unreadable_map.h"

namespace fd {

// What a walk found of each block, as far as the salvage cares.
enum class BlockState : unsigned char {
    unknown,      // not decoded (the walk did not reach it)
    lost,         // beyond correction
    unverified,   // decoded, without check symbols to spare
    with_margin,  // decoded and verified: nothing more to read for it
};

BlockState state_of(const BlockOutcome& outcome);

// The state of every block after a walk; blocks it did not reach are unknown.
class BlockStates {
public:
    BlockState operator[](std::int32_t k) const { return state_[k]; }
    void set(std::int32_t k, BlockState s) { state_[k] = s; }

private:
    BlockState state_[BLOCK_COUNT] = {};
};

// Salvage passes an fdrecover run makes by default: one read of every
// needed sector, then two more rounds over those still needed while the
// file is still lost or unverified.
constexpr int DEFAULT_SALVAGE_PASSES = 3;

// Reads sectors of map again through device (SectorReader) into physical,
// by need.  walk and states are what the walk over the image as captured
// found.  The need: while block 0 does not decode, only block 0; after
// that block 0 and the blocks of the stored length; of them, those not
// with_margin.  A sector is worth a read while it is unreadable and holds a
// symbol of a needed block.  Within a pass the most useful sector is read
// first: what it is worth to the needed blocks it holds (most to those
// furthest from their margin) times the odds that it reads (what the reads
// so far tell of where the bad sectors lie: in its chunk, along its track
// and at its place in the neighbouring tracks); among
// those close to the best, the next one in device order, so that the head
// sweeps.  After every sector that reads only the needed blocks it holds
// are decoded again.  Pass 1 reads every sector worth a read once (with
// whole_picture every unreadable sector, in device order, whatever the file
// needs); passes 2 .. passes read again those still worth it.  The salvage
// ends as soon as nothing is needed (after pass 1 with whole_picture), when
// the passes are done, and at once when the device says it has gone.  It is not
// begun (ran false, the device untouched) when no sector is worth a read.
// Fails with cannot_open or no_memory (working memory or staging) before
// any read.  map and physical keep every sector read.
SalvageResult salvage_by_need(DiskDevice& device, unsigned char* physical, UnreadableMap& map, const WalkResult& walk,
                              const BlockStates& states, SalvageListener& listener, int passes,
                              bool whole_picture = false);

}  // namespace fd

#endif
