// How a recording stands: every block the file occupies decoded, the damage
// traced to chunks and sectors, and the margin the worst block has left.
#ifndef FDRECOVER_TOOLS_HEALTH_REPORT_H
#define FDRECOVER_TOOLS_HEALTH_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "codec/rs_decoder.h"
#include "codec/rs_field.h"
#include "recording/block_decoding.h"
#include "recording/unreadable_map.h"
#include "recording/diskette_layout.h"

namespace fdtool {

// What the map shows for one sector; the value is the map's character.
enum SectorState : char {
    unused = '-',      // holds no byte of the file's blocks
    clean = '.',       // holds file blocks and no corrected symbol
    corrected = 'e',   // symbols in it were corrected
    unreadable = 'X',  // it could not be read
    suspect = '?',     // read, but as one byte value repeated (an image without its map)
};

enum class Verdict {
    clean,             // nothing to correct, every chunk read
    recoverable,       // damaged, but every block corrects
    unverified,        // every block decodes, some only without check symbols to spare
    lost,              // a block is beyond correction
    not_a_recording,   // block 0 corrects but describes no file
};

// How one block of the file came out, from best to worst.
enum class BlockState {
    clean,      // decoded with nothing to correct
    corrected,  // symbol errors corrected, or decoded only on the erasure retry
    rebuilt,    // decoded, with some of its symbols in sectors that could not be read
    lost,       // beyond correction
};

// A run of consecutive blocks beyond correction and the file's bytes they held.
struct LostRange {
    std::int32_t first_block = 0, end_block = 0;  // blocks first_block .. end_block - 1
    std::int32_t first_byte = 0, end_byte = 0;    // file bytes first_byte .. end_byte - 1
};

// The least erasure margin over the blocks, and the block that sets it.
struct ErasureMargin {
    int margin = fd::RS_CHECK;
    std::int32_t block = -1;  // -1 before any block decoded
    int erasures = 0, errors = 0;

    // More unreadable chunks (or sectors) the recording can take, and of
    // those the ones after which every block is still verified.
    int more() const { return margin > 0 ? margin : 0; }
    int more_verified() const { return more() > fd::RETRY_SPARE_CHECKS ? more() - fd::RETRY_SPARE_CHECKS : 0; }
};

struct HealthReport {
    Verdict verdict = Verdict::clean;
    bool header_lost = false;     // block 0 is beyond correction: name and length unknown
    std::string name;             // stored name, control bytes escaped
    bool name_plain = false;      // the name passes the recovery program's plain-name rules
    std::int32_t length = 0;      // stored length (valid when verdict is not not_a_recording)
    std::int32_t blocks = 0;      // blocks the file occupies
    std::int32_t clean_blocks = 0, corrected_blocks = 0;
    std::vector<std::int32_t> lost_blocks;
    std::vector<std::int32_t> retried_blocks;     // decoded only on the erasure retry
    std::vector<std::int32_t> unverified_blocks;  // decoded on the retry, not verified
    std::int32_t worst_errors = 0;   // most symbols corrected in one block (without the retry)
    std::int32_t worst_block = -1;   // -1 when no block needed correcting
    std::int32_t chunk_symbols[fd::CHUNK_COUNT] = {};  // corrected symbols per chunk
    // How many more unreadable chunks the recording can take: the least of
    // 23 - erasures - 2 * errors over its blocks, where a block's erasures
    // are its symbols in failed chunks and its errors the symbols corrected
    // elsewhere.
    ErasureMargin erasure_margin;
    // The same counted in sectors: a block's erasures are its symbols in
    // unreadable (and suspect) sectors (each further unreadable sector costs
    // a block at most one erasure, as a chunk does, but touches far fewer
    // blocks).
    ErasureMargin sector_margin;
    // Sectors holding symbols of the file's blocks that read as one byte
    // value repeated (see recording/fill_sectors.h) and that the decode
    // showed wrong, or that hold symbols of blocks beyond correction: shown
    // in the map; in the margin by sector a suspect symbol the decode
    // changed counts as an erasure.
    std::int32_t suspect_sectors = 0;
    // The salvage's second look at the failed chunks, one sector at a time:
    // sectors it set out to read (0 when it did not run) and read.
    std::int32_t salvage_tried = 0, salvage_read = 0;
    fd::UnreadableMap unreadable;
    SectorState sectors[fd::SECTOR_COUNT];
    // The sectors that hold symbols of blocks beyond correction (the text
    // map does not show it).
    bool holds_lost_symbols[fd::SECTOR_COUNT] = {};
    std::vector<BlockState> block_states;  // of the file's blocks, in file order
    std::vector<LostRange> lost_ranges;    // in file order; the header's block when it is lost
    // The size of an image file of the wrong size (see fd::has_wrong_size),
    // which makes the whole report suspect; -1 otherwise.
    std::int64_t suspect_image_size = -1;

    // Check symbols the worst block left unused: 23 - 2*errors.
    int margin_check_symbols() const { return fd::RS_CHECK - 2 * worst_errors; }
};

// Decodes every block the stored file occupies (all of them, also past a
// block beyond correction) and traces each correction to its chunk and
// sector.  unreadable tells what could not be read.
HealthReport analyse_recording(const unsigned char* physical, const fd::UnreadableMap& unreadable);

}  // namespace fdtool

#endif
