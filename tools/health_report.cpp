#include "tools/health_report.h"

#include <cstdio>
#include <cstring>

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
            return;
        }
        // what this block can still take: each further failed chunk, or
        // unreadable sector, costs it at most one erasure
        take(fd::erasure_cost(k, before, block, r_.unreadable, fd::ErasureView::chunks), k, r_.erasure_margin);
        take(fd::erasure_cost(k, before, block, r_.unreadable, fd::ErasureView::sectors), k, r_.sector_margin);
        if (outcome.result == 0 && !outcome.retried) {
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

    bool payload(std::int32_t, const unsigned char*, std::int32_t) override { return true; }

    bool corrected(int sector) const { return corrected_[sector]; }

private:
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
    fd::gf_init();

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
    if (r.verdict == Verdict::clean && !unreadable.empty()) r.verdict = Verdict::recoverable;
    // the map: the sectors the file's blocks use, the corrections traced to
    // theirs, and the sectors that could not be read
    const std::int32_t used_end = fd::BLOCK_SIZE * r.blocks;  // logical bytes 0 .. used_end-1
    for (int s = 0; s < fd::SECTOR_COUNT; s++) {
        const std::int32_t first = fd::logical_index(fd::SECTOR_SIZE * s);  // the sector's first logical byte
        r.sectors[s] = first < used_end ? clean : unused;
        if (tracer.corrected(s)) r.sectors[s] = corrected;
        if (unreadable.sector_unreadable(s)) r.sectors[s] = SectorState::unreadable;
    }
    return r;
}

namespace {

std::string format(const char* f, long long a = 0, long long b = 0, long long c = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

std::string plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// " k1 k2 ...": the first 20 block numbers, then " ..." when there are more.
std::string first_blocks(const std::vector<std::int32_t>& blocks) {
    std::string out;
    for (std::size_t i = 0; i < blocks.size() && i < 20; i++) out += " " + std::to_string(blocks[i]);
    if (blocks.size() > 20) out += " ...";
    return out;
}

// "LABEL: N more unreadable UNITs, M with every block verified (worst block
// K: E symbols in unreadable WHERE, R symbol errors elsewhere)".  A block
// rebuilt from its unreadable sectors may be past what its failed chunks as
// erasures take: no more chunks then.
std::string margin_line(const char* label, const ErasureMargin& m, const std::string& unit, const char* where) {
    const int more = m.margin > 0 ? m.margin : 0;
    const int verified = more > fd::RETRY_SPARE_CHECKS ? more - fd::RETRY_SPARE_CHECKS : 0;
    return std::string(label) + ": " +
           plural(more, ("more unreadable " + unit).c_str(), ("more unreadable " + unit + "s").c_str()) + ", " +
           std::to_string(verified) + " with every block verified (worst block " + std::to_string(m.block) + ": " +
           plural(m.erasures, "symbol", "symbols") + " in unreadable " + where + ", " +
           plural(m.errors, "symbol error", "symbol errors") + " elsewhere)\n";
}

}  // namespace

std::string sectors_of_chunk(int n) {
    return format("%lld (sectors %lld-%lld)", n, fd::first_sector_of_chunk(n), fd::first_sector_of_chunk(n + 1) - 1);
}

std::string format_report(const HealthReport& r) {
    std::string out;
    if (r.header_lost) {
        out += "Stored file: unknown (block 0, which holds the header, is beyond correction)\n";
    } else if (r.verdict == Verdict::not_a_recording) {
        out += "Stored file: none (block 0 holds no valid file header)\n";
    } else {
        out += "Stored file: '" + r.name + "', " + plural(r.length, "byte", "bytes") + " in " +
               plural(r.blocks, "block", "blocks") +
               (r.name_plain ? "" : " (not a plain file name: fdrecover leaves the file in datanew)") + "\n";
    }
    out += "Chunks: " + std::to_string(fd::CHUNK_COUNT - r.unreadable.failed_chunks()) + " read, " +
           std::to_string(r.unreadable.failed_chunks()) + " unreadable";
    if (!r.unreadable.empty()) {
        out += ":";
        for (int n = 0; n < fd::CHUNK_COUNT; n++) {
            if (r.unreadable.chunk_failed(n)) out += " " + sectors_of_chunk(n);
        }
    }
    out += "\n";
    if (!r.unreadable.empty()) {
        // the sectors of the failed chunks: read on a second look, or not
        out += "Sectors: " + std::to_string(fd::SECTORS_PER_CHUNK * r.unreadable.failed_chunks() - r.unreadable.unreadable_sectors()) +
               " of the failed chunks read, " + std::to_string(r.unreadable.unreadable_sectors()) + " unreadable:";
        int listed = 0;
        for (int s = 0; s < fd::SECTOR_COUNT; s++) {
            if (!r.unreadable.sector_unreadable(s)) continue;
            if (listed++ == 20) {
                out += " ...";
                break;
            }
            out += " " + std::to_string(s);
        }
        out += "\n";
    }
    if (r.salvage_tried > 0)
        out += "Salvage: " + std::to_string(r.salvage_read) + " of the " + std::to_string(r.salvage_tried) +
               " unreadable sectors read again, one at a time\n";
    out += "Blocks: " + std::to_string(r.blocks) + " total, " + std::to_string(r.clean_blocks) + " clean, " +
           std::to_string(r.corrected_blocks) + " corrected, " + std::to_string(r.lost_blocks.size()) +
           " beyond correction";
    if (!r.lost_blocks.empty()) {
        out += ":" + first_blocks(r.lost_blocks);
    }
    out += "\n";
    if (r.worst_block < 0) {
        out += "Worst block: none needed correcting; margin 23 check symbols (11 symbol errors per block)\n";
    } else {
        out += "Worst block: " + std::to_string(r.worst_block) + " with " +
               plural(r.worst_errors, "symbol error", "symbol errors") + " of the 11 the code can take; margin " +
               plural(r.margin_check_symbols(), "check symbol", "check symbols") + " (" +
               plural(11 - r.worst_errors, "more symbol error", "more symbol errors") + " per block)\n";
    }
    out += "Erasure retry: ";
    if (r.retried_blocks.empty()) {
        out += "no block needed it\n";
    } else {
        out += plural(static_cast<long long>(r.retried_blocks.size()), "block", "blocks") +
               " decoded only with the unreadable rows as erasures:" + first_blocks(r.retried_blocks) + "\n";
    }
    if (!r.unverified_blocks.empty()) {
        out += "Unverified: " + plural(static_cast<long long>(r.unverified_blocks.size()), "block", "blocks") +
               " rebuilt with fewer than " + std::to_string(fd::RETRY_SPARE_CHECKS) +
               " check symbols to spare (fdrecover leaves the file in datanew):" + first_blocks(r.unverified_blocks) +
               "\n";
    }
    if (!r.lost_blocks.empty() || r.erasure_margin.block < 0) {
        out += "Erasure margin: none (blocks are beyond correction)\n";
    } else {
        out += margin_line("Erasure margin", r.erasure_margin, "chunk", "rows");
        if (!r.unreadable.empty()) out += margin_line("Erasure margin by sector", r.sector_margin, "sector", "sectors");
    }
    // every damaged chunk as chunk:symbols, wrapped; the most damaged named in full
    std::vector<int> damaged;
    for (int n = 0; n < fd::CHUNK_COUNT; n++) {
        if (r.chunk_symbols[n] > 0) damaged.push_back(n);
    }
    out += "Damaged rows (4096-byte chunks of 8 sectors): " +
           (damaged.empty() ? std::string("none") : plural(static_cast<long long>(damaged.size()), "row", "rows"));
    if (!damaged.empty()) {
        int most = damaged[0];
        for (int n : damaged) most = r.chunk_symbols[n] > r.chunk_symbols[most] ? n : most;
        out += "; most: row " + sectors_of_chunk(most) + " with " +
               plural(r.chunk_symbols[most], "corrected symbol", "corrected symbols");
    }
    out += "\n";
    std::string line = " ";
    for (int n : damaged) {
        const std::string item = " " + std::to_string(n) + ":" + std::to_string(r.chunk_symbols[n]);
        if (line.size() + item.size() > 72) {
            out += line + "\n";
            line = " ";
        }
        line += item;
    }
    if (!damaged.empty()) out += line + "\n";
    out += "Sector map ('.' clean, 'e' corrected, 'X' unreadable, '-' holds no part of the file):\n";
    out += "cyl  head 0             head 1\n";
    for (int c = 0; c < fd::CYLINDERS; c++) {
        out += format("%2lld   ", c);
        for (int h = 0; h < fd::HEADS; h++) {
            for (int s = 0; s < fd::SECTORS_PER_TRACK; s++) out += static_cast<char>(r.sectors[fd::sector_at(c, h, s)]);
            out += h == 0 ? " " : "\n";
        }
    }
    switch (r.verdict) {
    case Verdict::clean:
        out += "Verdict: clean";
        break;
    case Verdict::recoverable:
        out += "Verdict: damaged but fully recoverable; make a new copy";
        break;
    case Verdict::unverified:
        out += "Verdict: decodes, but not verified; the file may be wrong";
        break;
    case Verdict::lost:
        out += "Verdict: not recoverable";
        break;
    case Verdict::not_a_recording:
        out += "Verdict: not a recording";
        break;
    }
    if (r.suspect_image_size >= 0)
        out += "; the image is suspect (" + std::to_string(r.suspect_image_size) + " bytes, not " +
               std::to_string(fd::IMAGE_SIZE) + ")";
    return out + "\n";
}

std::string sector_map_svg(const HealthReport& r) {
    // one column per cylinder, head 0 above head 1, sector 1 at the top
    constexpr int cell = 10, gap = 12, left = 40, top = 30;
    const int width = left + fd::CYLINDERS * cell + 10;
    const int height = top + fd::HEADS * fd::SECTORS_PER_TRACK * cell + gap + 40;
    std::string svg = format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%lld\" height=\"%lld\">\n", width, height);
    svg += "<title>Sector map of a 1.44 MB diskette</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"2\" y=\"20\" font-family=\"sans-serif\" font-size=\"12\">cylinders 0-79 left to right; head 0 above, head 1 below</text>\n";
    for (int c = 0; c < fd::CYLINDERS; c++) {
        for (int h = 0; h < fd::HEADS; h++) {
            for (int s = 0; s < fd::SECTORS_PER_TRACK; s++) {
                const char* fill = "#dddddd";
                switch (r.sectors[fd::sector_at(c, h, s)]) {
                case clean: fill = "#4caf50"; break;
                case corrected: fill = "#ffb300"; break;
                case unreadable: fill = "#d32f2f"; break;
                case unused: fill = "#eeeeee"; break;
                }
                const int x = left + c * cell;
                const int y = top + (h * fd::SECTORS_PER_TRACK + s) * cell + h * gap;
                char rect[160];
                std::snprintf(rect, sizeof rect,
                              "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" stroke=\"white\"/>\n", x, y,
                              cell, cell, fill);
                svg += rect;
            }
        }
    }
    const int ly = top + fd::HEADS * fd::SECTORS_PER_TRACK * cell + gap + 25;
    svg += format("<text x=\"2\" y=\"%lld\" font-family=\"sans-serif\" font-size=\"12\">", ly);
    svg += "green clean, amber corrected, red unreadable, grey no part of the file</text>\n</svg>\n";
    return svg;
}

}  // namespace fdtool
