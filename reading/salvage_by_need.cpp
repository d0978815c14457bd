#include "reading/salvage_by_need.h"

#include <memory>
#include <new>

namespace fd {

BlockState state_of(const BlockOutcome& outcome) {
    if (outcome.result < 0) return BlockState::lost;
    return outcome.verified ? BlockState::with_margin : BlockState::unverified;
}

namespace {

// The need of the file, block by block, and what each unreadable sector is
// worth to it.  A needed block with e symbols in unreadable sectors must
// have at least e - (RS_CHECK - RETRY_SPARE_CHECKS) of them read to decode
// with its margin (at least one, when it falls short for other reasons):
// each of its unreadable sectors is worth that share to it, so that the
// reads go first where blocks are furthest from their margin, and spread
// over the chunks rather than one chunk after the other.
class FileNeed {
public:
    FileNeed(const unsigned char* physical, unsigned char* work, const UnreadableMap& map, const WalkResult& walk,
             const BlockStates& states)
        : physical_(physical), work_(work), map_(map), states_(states) {
        if (!walk.header_lost && !walk.no_recording) {
            blocks_ = walk.blocks;
            // blocks the walk did not reach (it stops at a lost one)
            for (std::int32_t k = 1; k < blocks_; k++) {
                if (states_[k] == BlockState::unknown) decode(k);
            }
        }
        count_worth();
    }

    bool needs(std::int32_t k) const {
        const bool in_file = blocks_ == 0 ? k == 0 : k < blocks_;
        return in_file && states_[k] != BlockState::with_margin;
    }

    bool anything_needed() const {
        const std::int32_t end = blocks_ == 0 ? 1 : blocks_;
        for (std::int32_t k = 0; k < end; k++) {
            if (needs(k)) return true;
        }
        return false;
    }

    // Needed blocks sector s holds symbols of (0 once it is read), and
    // what it is worth to them.
    std::int32_t needed_by(std::int32_t s) const { return needed_by_[s]; }
    double worth(std::int32_t s) const { return worth_[s]; }

    // Sector s was read: its needed blocks decoded again.
    void sector_read(std::int32_t s) {
        bool header_found = false;
        for_each_block_of_sector(s, [&](std::int32_t k) {
            if (!needs(k)) return;
            remove_block(k);
            decode(k);
            if (k == 0 && blocks_ == 0) header_found = take_header();
            if (needs(k)) add_block(k);
        });
        needed_by_[s] = 0;
        worth_[s] = 0;
        if (header_found) count_worth();
    }

private:
    void decode(std::int32_t k) {
        reload_block(physical_, work_, k);
        states_.set(k, state_of(decode_block(physical_, work_, k, &map_)));
    }

    // After block 0 decoded for the first time: the file's blocks from its
    // header, decoded as they stand.  True when the need changed.
    bool take_header() {
        if (states_[0] == BlockState::lost) return false;
        const FileHeader header = read_file_header(block_at(work_, 0));
        if (!header.valid()) return states_[0] == BlockState::with_margin;  // no file: nothing more needed
        blocks_ = blocks_for_length(header.length);
        for (std::int32_t k = 1; k < blocks_; k++) decode(k);
        return true;
    }

    // Adds block k's share to each of its unreadable sectors.
    void add_block(std::int32_t k) {
        int unreadable = 0;
        for (int t = 0; t < RS_N; t++) unreadable += map_.symbol_in_unreadable_sector(k, t) ? 1 : 0;
        const int short_by = unreadable - (RS_CHECK - RETRY_SPARE_CHECKS);
        share_[k] = unreadable == 0 ? 0 : static_cast<double>(short_by > 1 ? short_by : 1) / unreadable;
        spread(k, +1);
    }

    // Takes back what add_block gave; the sectors read since are left out
    // (each is done with).
    void remove_block(std::int32_t k) { spread(k, -1); }

    void spread(std::int32_t k, int sign) {
        for (int t = 0; t < RS_N; t++) {
            const std::int32_t s = sector_of(k, t);
            if (!map_.sector_unreadable(s)) continue;
            needed_by_[s] += sign;
            worth_[s] += sign * share_[k];
        }
    }

    void count_worth() {
        for (std::int32_t& n : needed_by_) n = 0;
        for (double& w : worth_) w = 0;
        const std::int32_t end = blocks_ == 0 ? 1 : blocks_;
        for (std::int32_t k = 0; k < end; k++) {
            if (needs(k)) add_block(k);
        }
    }

    const unsigned char* physical_;
    unsigned char* work_;
    const UnreadableMap& map_;
    BlockStates states_;
    std::int32_t blocks_ = 0;  // the file's blocks; 0 while block 0 does not decode (or holds no header)
    std::int32_t needed_by_[SECTOR_COUNT];
    double worth_[SECTOR_COUNT];
    double share_[BLOCK_COUNT] = {};  // what each needed block gave each of its unreadable sectors
};

// What the salvage has learnt of where the bad sectors lie, for the odds
// that a sector reads.  A chunk failed in the capture because at least one
// of its sectors is bad.  Damage has a shape on the drive: it runs along a
// track (a worn or dirty patch) and across neighbouring tracks at the same
// place in the track (a scratch from the hub outwards), so a sector whose
// neighbours on the drive are bad is likely bad itself: its suspicion is
// raised by each of them.  While none of a chunk's sectors has failed on
// its own, its bad sector is one of those not yet tried, each as likely as
// its suspicion says (the last one left is bad for sure); once one has
// failed the others mostly read, unless they too are suspect.
class SectorOdds {
public:
    explicit SectorOdds(const UnreadableMap& map) : map_(map) {}

    // A sector that reads leaves the map of unreadable sectors.
    void saw(std::int32_t s, bool ok) { failed_[s] = !ok; }

    // The odds (0 .. 1) that a read of unreadable sector s succeeds.
    double of_reading(std::int32_t s) const {
        if (failed_[s]) return RETRY_ODDS;
        const std::int32_t first = first_sector_of_chunk(chunk_of_sector(s));
        double untried_suspicion = 0;
        bool one_failed = false;
        for (std::int32_t i = first; i < first + SECTORS_PER_CHUNK; i++) {
            if (failed_[i]) one_failed = true;
            if (untried(i)) untried_suspicion += suspicion(i);
        }
        if (one_failed) {
            const double bad = AFTER_A_FAILURE_BAD * suspicion(s);
            return bad < MOST_LIKELY_BAD ? 1.0 - bad : 1.0 - MOST_LIKELY_BAD;
        }
        return 1.0 - suspicion(s) / untried_suspicion;  // the chunk's bad sector is one of the untried
    }

private:
    static constexpr double RETRY_ODDS = 0.1;
    static constexpr double AFTER_A_FAILURE_BAD = 0.05;  // a chunk's second bad sector, with no neighbour bad
    static constexpr double MOST_LIKELY_BAD = 0.9;
    // how much more likely bad a sector is for each bad neighbour: in its
    // track, and at its place in a neighbouring track
    static constexpr double BAD_IN_TRACK = 12;
    static constexpr double BAD_ACROSS = 6;
    static constexpr std::int32_t RUN_GAP = 2;

    bool untried(std::int32_t s) const { return map_.sector_unreadable(s) && !failed_[s]; }

    // Sector s failed on its own, or it is the only one of its failed
    // chunk left untried while none of the others failed.
    bool known_bad(std::int32_t s) const {
        if (failed_[s]) return true;
        if (!untried(s)) return false;
        const std::int32_t first = first_sector_of_chunk(chunk_of_sector(s));
        for (std::int32_t i = first; i < first + SECTORS_PER_CHUNK; i++) {
            if (i != s && (untried(i) || failed_[i])) return false;
        }
        return true;
    }

    // How much more likely than any other sector s is to be bad, from what
    // is known around it: the sectors next to it in its track (and, where
    // the track shows a run of bad sectors, the nearest sector known either
    // way before it and after it), and the sectors at its place in the two
    // tracks either side (the other head of its cylinder, or the next
    // cylinder) and two tracks away (the same head on the neighbouring
    // cylinders).
    double suspicion(std::int32_t s) const {
        const std::int32_t track_first = s / SECTORS_PER_TRACK * SECTORS_PER_TRACK;
        const std::int32_t track_end = track_first + SECTORS_PER_TRACK;
        const bool run = shows_a_run(track_first);
        double w = 1;
        for (const std::int32_t d : {-1, 1}) {
            std::int32_t n = s + d;
            while (run && n >= track_first && n < track_end && unknown(n)) n += d;
            if (n >= track_first && n < track_end && known_bad(n)) w *= BAD_IN_TRACK;
        }
        for (const std::int32_t d : {-2 * SECTORS_PER_TRACK, -SECTORS_PER_TRACK, SECTORS_PER_TRACK, 2 * SECTORS_PER_TRACK}) {
            const std::int32_t n = s + d;
            if (n >= 0 && n < SECTOR_COUNT && known_bad(n)) w *= BAD_ACROSS;
        }
        return w;
    }

    // Two sectors known to be bad at most RUN_GAP apart in the track that
    // begins at sector first.
    bool shows_a_run(std::int32_t first) const {
        std::int32_t last_bad = -SECTORS_PER_TRACK;
        for (std::int32_t i = first; i < first + SECTORS_PER_TRACK; i++) {
            if (!known_bad(i)) continue;
            if (i - last_bad <= RUN_GAP) return true;
            last_bad = i;
        }
        return false;
    }

    // Neither read nor known to be bad.
    bool unknown(std::int32_t s) const { return untried(s) && !known_bad(s); }

    const UnreadableMap& map_;
    bool failed_[SECTOR_COUNT] = {};  // its last read on its own failed
};

// Sectors within this share of the best value count as equally worth a
// read: among them the one the head reaches first is read, so that the
// reads sweep the diskette instead of seeking back and forth.
constexpr double CLOSE_ENOUGH = 0.8;

// The sector most worth a read among those not tried in this pass, or -1:
// what it is worth to the needed blocks it holds times the odds that it
// reads; of those close enough to the best, the first at or after sector
// head in device order (round to the start).  count is how many are worth
// a read.
// value is working memory of SECTOR_COUNT entries.  With every_sector all
// unreadable sectors not tried are worth the same.
std::int32_t most_worth(const FileNeed& need, const SectorOdds& odds, const UnreadableMap& map, const bool* tried,
                        bool every_sector, std::int32_t head, double* value, std::int32_t& count) {
    double best = 0;
    count = 0;
    for (std::int32_t s = 0; s < SECTOR_COUNT; s++) {
        value[s] = -1;
        if (tried[s] || !map.sector_unreadable(s)) continue;
        if (every_sector) {
            count++;
            value[s] = best = 1;
            continue;
        }
        if (need.needed_by(s) == 0) continue;
        count++;
        // a sector sure to fail still comes last, not never
        const double odds_of_reading = odds.of_reading(s);
        value[s] = need.worth(s) * (odds_of_reading > 0.001 ? odds_of_reading : 0.001);
        if (value[s] > best) best = value[s];
    }
    if (count == 0) return -1;
    for (std::int32_t i = 0; i < SECTOR_COUNT; i++) {
        const std::int32_t s = (head + i) % SECTOR_COUNT;
        if (value[s] >= 0 && value[s] >= CLOSE_ENOUGH * best) return s;
    }
    return -1;
}

}  // namespace

SalvageResult salvage_by_need(DiskDevice& device, unsigned char* physical, UnreadableMap& map, const WalkResult& walk,
                              const BlockStates& states, SalvageListener& listener, int passes,
                              bool whole_picture) {
    SalvageResult result;
    result.sectors_tried = map.unreadable_sectors();
    const std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[IMAGE_SIZE]);
    if (work == nullptr) {
        result.ran = true;
        result.status = CaptureStatus::no_memory;
        return result;
    }
    const std::unique_ptr<bool[]> tried(new (std::nothrow) bool[SECTOR_COUNT]());
    const std::unique_ptr<double[]> value(new (std::nothrow) double[SECTOR_COUNT]);
    const std::unique_ptr<SectorOdds> odds_kept(new (std::nothrow) SectorOdds(map));
    const std::unique_ptr<FileNeed> need_kept(
        tried && value && odds_kept ? new (std::nothrow) FileNeed(physical, work.get(), map, walk, states) : nullptr);
    if (need_kept == nullptr) {
        result.ran = true;
        result.status = CaptureStatus::no_memory;
        return result;
    }
    FileNeed& need = *need_kept;
    SectorOdds& odds = *odds_kept;
    std::int32_t planned = 0;
    std::int32_t head = 0;
    if (!need.anything_needed() ||
        most_worth(need, odds, map, tried.get(), whole_picture, head, value.get(), planned) < 0)
        return result;

    result.ran = true;
    SectorReader reader(device);
    result.status = reader.open();
    if (result.status != CaptureStatus::complete) return result;
    for (int pass = 1; pass <= passes && need.anything_needed(); pass++) {
        result.passes++;
        for (std::int32_t s = 0; s < SECTOR_COUNT; s++) tried[s] = false;
        const bool every_sector = whole_picture && pass == 1;
        for (;;) {
            const std::int32_t s = most_worth(need, odds, map, tried.get(), every_sector, head, value.get(), planned);
            if (s < 0) break;
            head = s;
            tried[s] = true;
            const bool ok = reader.read(s, physical, map);
            result.sector_reads++;
            odds.saw(s, ok);
            if (ok) {
                result.sectors_read++;
                need.sector_read(s);
            }
            // planned counted s itself
            listener.sector_done(result.sector_reads, result.sector_reads + planned - 1, ok);
            if (device.gone()) {
                result.device_gone = true;
                return result;
            }
            if (!every_sector && !need.anything_needed()) break;
        }
    }
    return result;
}

}  // namespace fd
