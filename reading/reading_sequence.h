// The one way both programs read a diskette: the capture, one walk over the
// blocks, and only when that walk would lose the file the salvage by need;
// the blocks are walked again only when the salvage read something.  The
// caller's visitor sees every walk, and is told when one starts again.
#ifndef FDRECOVER_READING_READING_SEQUENCE_H
#define FDRECOVER_READING_READING_SEQUENCE_H

#include <cstdint>

#include "io/disk_device.h"
#include "io/chunk_capture.h"
#include "io/sector_salvage.h"
#include "reading/gentle_capture.h"
#include "reading/salvage_by_need.h"
#include "recording/block_walk.h"
#include "recording/unreadable_map.h"

namespace fd {

// The most salvage passes after the first that --retries may ask for.
constexpr int MAX_RETRIES = 1000;

// Reads a --retries count into retries: digits only, at most MAX_RETRIES;
// false (retries untouched) otherwise.
bool read_retries(const char* text, int& retries);

struct ReadingOptions {
    // Salvage passes after the first (GNU ddrescue's -r): 0 reads each
    // needed sector once.
    int retries = DEFAULT_SALVAGE_PASSES - 1;
    // The first pass reads only the sectors that hold the file (block 0's
    // first), not the whole diskette.
    bool gentle = false;
    // The first salvage pass reads every unreadable sector once, not only
    // those the file needs, so that what is left unreadable is what the
    // diskette cannot give (fdtool inspect's picture).
    bool whole_picture = false;
    // An image file read without its mapfile: the sectors that read as one
    // byte value repeated are suspect (see recording/fill_sectors.h).
    bool suspect_fills = false;
};

// Told of the reading as it goes: every chunk of the capture (or every
// read of the gentle first pass), the end of the capture, every sector
// the salvage reads.
class ReadingListener : public CaptureListener, public GentleListener, public SalvageListener {
public:
    void chunk_attempted(std::int32_t, bool) override {}
    void part_read(const SectorRun&, bool, std::int32_t, std::int32_t) override {}
    void sector_done(std::int32_t, std::int32_t, bool) override {}

    // The capture attempted everything it set out to read; the blocks are
    // walked next.
    // found is what the device's open found.
    virtual void captured(const DiskDevice&, const DeviceOpening&) {}
};

// A visitor of walks that may be walked again.
class WalkVisitor : public BlockVisitor {
public:
    // The blocks are walked again from the start: what the last walk told
    // no longer holds.
    virtual void walk_again() = 0;
};

// A visitor that keeps nothing, for a caller that walks the blocks itself
// once the reading is over, or needs only the reading's findings.
class NoWalkVisitor : public WalkVisitor {
public:
    void block_decoded(std::int32_t, const BlockOutcome&, const unsigned char*, const unsigned char*) override {}
    void payload(std::int32_t, const unsigned char*, std::int32_t) override {}
    void walk_again() override {}
};

// The capture's status (on any but complete nothing was walked), what the
// device's open found, and the rest of the reading.
struct Reading : CaptureResult {
    WalkResult walk;        // the last walk
    SalvageResult salvage;  // ran false when not needed
    GentleResult gentle;    // the gentle first pass, when asked for
};

// Captures device into physical (IMAGE_SIZE bytes), marking in unreadable
// what could not be read, walks the blocks through logical (IMAGE_SIZE
// bytes) with visitor, and, when reads failed, the device can give
// something new (it has not gone, nor is it an image beside its mapfile)
// and the walk found block 0 or another block of the file lost or
// unverified, reads sectors again by need (salvage_by_need, 1 + retries
// passes) and walks again when one of them read.  With suspect_fills and
// an image file, the fill sectors are marked suspect before the walk.
// at_lost is the walks' rule at a lost block.
Reading read_recording(DiskDevice& device, unsigned char* physical, unsigned char* logical, UnreadableMap& unreadable,
                       ReadingListener& listener, WalkVisitor& visitor, AtLostBlock at_lost,
                       const ReadingOptions& options);

}  // namespace fd

#endif
