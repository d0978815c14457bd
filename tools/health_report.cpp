#include "tools/health_report.h"

#include "codec/rs_decoder.h"
#include "io/platform.h"
#include "recording/block_decoding.h"
#include "recording/block_walk.h"
#include "recording/stored_name.h"

namespace fdtool {

namespace {

// The inspection's part of the walk: every block's outcome and where its
// corrections lie.
class Tracer final : public fd::BlockVisitor {
public:
    explicit Tracer(HealthReport& r) : r_(r) {}

    void block_decoded(std::int32_t k, const fd::BlockOutcome& outcome, const unsigned char* before,
                       const unsigned char* block) override {
        if (outcome.retried) r_.retried_blocks.push_back(k);
        if (outcome.result >= 0 && !outcome.verified) r_.unverified_blocks.push_back(k);
        if (outcome.result < 0) {
            r_.lost_blocks.push_back(k);
            r_.block_states.push_back(BlockState::lost);
            for (int t = 0; t < fd::RS_N; t++) r_.holds_lost_symbols[fd::sector_of(k, t)] = true;
            return;
        }
        // what this block can still take: each further failed chunk, or
        // unreadable sector, costs it at most one erasure
        take(fd::erasure_cost(k, before, block, r_.unreadable, fd::ErasureView::chunks), k, r_.erasure_margin);
        take(sector_cost(k, before, block), k, r_.sector_margin);
        const bool clean = outcome.result == 0 && !outcome.retried;
        // rebuilt: its result took symbols that could not be read as erasures
        const bool rebuilt = outcome.erasures > 0;
        r_.block_states.push_back(rebuilt ? BlockState::rebuilt : clean ? BlockState::clean : BlockState::corrected);
        if (clean) {
            r_.clean_blocks++;
            return;
        }
        r_.corrected_blocks++;
        if (!outcome.retried && outcome.result > r_.worst_errors) {
            r_.worst_errors = outcome.result;
            r_.worst_block = k;
        }
        for (int t = 0; t < fd::RS_N; t++) {
            if (before[t] == block[t]) continue;
            r_.chunk_symbols[fd::chunk_of(k, t)]++;
            corrected_[fd::sector_of(k, t)] = true;
        }
    }

    void payload(std::int32_t, const unsigned char*, std::int32_t) override {}

    bool corrected(int sector) const { return corrected_[sector]; }

private:
    // The cost by sector: a symbol in an unreadable sector is an erasure; so
    // is one the decode changed in a suspect sector (an image without its
    // map: the fill was not what was recorded there), where a suspect
    // symbol the decode kept was read as recorded.
    fd::ErasureCost sector_cost(std::int32_t k, const unsigned char* before, const unsigned char* block) const {
        fd::ErasureCost cost;
        for (int t = 0; t < fd::RS_N; t++) {
            const bool changed = before[t] != block[t];
            if (r_.unreadable.symbol_in_unreadable_sector(k, t) || (changed && r_.unreadable.symbol_in_suspect_sector(k, t)))
                cost.erasures++;
            else if (changed)
                cost.errors++;
        }
        return cost;
    }

    static void take(const fd::ErasureCost& cost, std::int32_t k, ErasureMargin& m) {
        if (m.block >= 0 && cost.margin() >= m.margin) return;
        m = ErasureMargin{cost.margin(), k, cost.erasures, cost.errors};
    }

    HealthReport& r_;
    bool corrected_[fd::SECTOR_COUNT] = {};
};

}  // namespace

HealthReport analyse_recording(const unsigned char* physical, const fd::UnreadableMap& unreadable) {
    HealthReport r;
    r.unreadable = unreadable;
    std::vector<unsigned char> logical(fd::IMAGE_SIZE);

    Tracer tracer(r);
    const fd::WalkResult walk = fd::walk_blocks(physical, logical.data(), &r.unreadable, tracer, fd::AtLostBlock::go_on);
    r.blocks = walk.blocks;
    if (walk.header_lost) {
        r.verdict = Verdict::lost;
        r.header_lost = true;
    } else {
        const fd::FileHeader header = fd::read_file_header(fd::block_at(logical.data(), 0));
        r.name = fd::escape_name(header.name, fd::PLATFORM_NAME_RULES);
        r.name_plain = fd::is_plain_file_name(header.name, fd::PLATFORM_NAME_RULES);
        if (walk.no_recording) {
            r.verdict = Verdict::not_a_recording;
        } else {
            r.length = header.length;
            if (!r.lost_blocks.empty())
                r.verdict = Verdict::lost;
            else if (!r.unverified_blocks.empty())
                r.verdict = Verdict::unverified;
            else if (r.corrected_blocks > 0 || !unreadable.empty())
                r.verdict = Verdict::recoverable;
        }
    }
    // the lost blocks in runs, and the file's bytes each run held
    for (std::size_t i = 0; i < r.lost_blocks.size(); i++) {
        const std::int32_t k = r.lost_blocks[i];
        if (i > 0 && r.lost_ranges.back().end_block == k) {
            r.lost_ranges.back().end_block = k + 1;
        } else {
            r.lost_ranges.push_back(LostRange{k, k + 1, 0, 0});
        }
    }
    for (LostRange& range : r.lost_ranges) {
        range.first_byte = fd::first_file_byte(range.first_block);
        const std::int32_t end = fd::first_file_byte(range.end_block);
        range.end_byte = end < r.length ? end : r.length;
    }
    // the map: the sectors the file's blocks use, the corrections traced to
    // theirs, and the sectors that could not be read
    const std::int32_t used_end = fd::BLOCK_SIZE * r.blocks;  // logical bytes 0 .. used_end-1
    for (int s = 0; s < fd::SECTOR_COUNT; s++) {
        r.sectors[s] = fd::first_logical_byte_of_sector(s) < used_end ? clean : unused;
        if (tracer.corrected(s)) r.sectors[s] = corrected;
        if (unreadable.sector_unreadable(s)) r.sectors[s] = SectorState::unreadable;
        // a fill is shown as suspect where it proved wrong (a symbol of it
        // corrected) or holds symbols of blocks beyond correction: a fill
        // that every block bears out is what was recorded (a tiny file's
        // block 0 is mostly zeros, alone in sectors of zeros)
        if (unreadable.sector_suspect(s) && (tracer.corrected(s) || r.holds_lost_symbols[s])) {
            r.sectors[s] = SectorState::suspect;
            r.suspect_sectors++;
        }
    }
    return r;
}

}  // namespace fdtool
