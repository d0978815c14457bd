#include "reading/salvage_by_need.h"

#include <memory>
#include <new>

namespace fd {

BlockState state_of(const BlockOutcome& outcome) {
    if (outcome.result < 0) return BlockState::lost;
    return outcome.verified ? BlockState::with_margin : BlockState::unverified;
}

namespace {

// Calls f(k) for every block k that holds a code symbol (t < RS_N) in
// sector s; a block holds at most one byte of any sector.
template <typename F>
void for_each_block_of_sector(std::int32_t s, F f) {
    for (std::int32_t o = SECTOR_SIZE * s; o < SECTOR_SIZE * (s + 1); o++) {
        const std::int32_t i = logical_index(o);
        if (i % BLOCK_SIZE < RS_N) f(i / BLOCK_SIZE);
    }
}

// The need of the file, block by block, and what each unreadable sector is
// worth to it.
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

    // Needed blocks sector s holds symbols of (0 once it is read).
    std::int32_t worth(std::int32_t s) const { return worth_[s]; }

    // Sector s was read: its needed blocks decoded again.
    void sector_read(std::int32_t s) {
        worth_[s] = 0;
        bool header_found = false;
        for_each_block_of_sector(s, [&](std::int32_t k) {
            if (!needs(k)) return;
            decode(k);
            if (k == 0 && blocks_ == 0) {
                header_found = take_header();
            } else if (!needs(k)) {
                add_block(k, -1);
            }
        });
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

    void add_block(std::int32_t k, std::int32_t delta) {
        for (int t = 0; t < RS_N; t++) {
            const std::int32_t s = sector_of(k, t);
            if (map_.sector_unreadable(s)) worth_[s] += delta;
        }
    }

    void count_worth() {
        for (std::int32_t& w : worth_) w = 0;
        const std::int32_t end = blocks_ == 0 ? 1 : blocks_;
        for (std::int32_t k = 0; k < end; k++) {
            if (needs(k)) add_block(k, +1);
        }
    }

    const unsigned char* physical_;
    unsigned char* work_;
    const UnreadableMap& map_;
    BlockStates states_;
    std::int32_t blocks_ = 0;  // the file's blocks; 0 while block 0 does not decode (or holds no header)
    std::int32_t worth_[SECTOR_COUNT];
};

// The sector most worth a read among those not tried in this pass, or -1;
// count is how many are worth one.
std::int32_t most_worth(const FileNeed& need, const UnreadableMap& map, const bool* tried, std::int32_t& count) {
    std::int32_t best = -1;
    count = 0;
    for (std::int32_t s = 0; s < SECTOR_COUNT; s++) {
        if (tried[s] || !map.sector_unreadable(s) || need.worth(s) == 0) continue;
        count++;
        if (best < 0 || need.worth(s) > need.worth(best)) best = s;
    }
    return best;
}

}  // namespace

SalvageResult salvage_by_need(DiskDevice& device, unsigned char* physical, UnreadableMap& map, const WalkResult& walk,
                              const BlockStates& states, SalvageListener& listener, int passes) {
    SalvageResult result;
    result.sectors_tried = map.unreadable_sectors();
    const std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[IMAGE_SIZE]);
    if (work == nullptr) {
        result.ran = true;
        result.status = CaptureStatus::no_memory;
        return result;
    }
    FileNeed need(physical, work.get(), map, walk, states);
    const std::unique_ptr<bool[]> tried(new (std::nothrow) bool[SECTOR_COUNT]());
    if (tried == nullptr) {
        result.ran = true;
        result.status = CaptureStatus::no_memory;
        return result;
    }
    std::int32_t planned = 0;
    if (!need.anything_needed() || most_worth(need, map, tried.get(), planned) < 0) return result;

    result.ran = true;
    SectorReader reader(device);
    result.status = reader.open();
    if (result.status != CaptureStatus::complete) return result;
    for (int pass = 1; pass <= passes && need.anything_needed(); pass++) {
        result.passes++;
        for (std::int32_t s = 0; s < SECTOR_COUNT; s++) tried[s] = false;
        for (;;) {
            const std::int32_t s = most_worth(need, map, tried.get(), planned);
            if (s < 0) break;
            tried[s] = true;
            const SectorReader::Read r = reader.read(s, physical, map);
            if (r == SectorReader::Read::cannot_seek) {
                result.status = CaptureStatus::cannot_seek;
                return result;
            }
            result.sector_reads++;
            const bool ok = r == SectorReader::Read::ok;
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
            if (!need.anything_needed()) break;
        }
    }
    return result;
}

}  // namespace fd
