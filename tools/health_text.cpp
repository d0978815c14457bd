/*
 * Turns a finished HealthReport into plain text without changing it or printing anything.
 * format_report builds the full report top to bottom in one string and takes several of its lines
 * from the smaller public functions, which can also be called on their own, so a shared line reads
 * the same wherever it is shown. Small helpers cut long number lists short and word the margins.
 * The margin figures are quoted only after margin_known has accepted the report, and the sections
 * on damage appear only when the report has something to put in them.
 */
#include "tools/health_text.h"

#include <cstdio>

#include "recording/block_decoding.h"
#include "tools/tool_io.h"

namespace fdtool {

namespace {

// The parameters are long long so that an int or std::int32_t argument is widened before it
// reaches snprintf; every conversion in f must therefore be %lld. Arguments that f does not use
// are ignored, and text past 159 characters is cut off.
std::string format(const char* f, long long a = 0, long long b = 0, long long c = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

// " n1 n2 ...": the first 20 numbers (of blocks or sectors), then " ..."
// when there are more.
std::string first_numbers(const std::vector<std::int32_t>& numbers) {
    std::string out;
    // Each number brings its own leading space, so callers append the list straight after a colon,
    // and an empty list adds nothing.
    for (std::size_t i = 0; i < numbers.size() && i < 20; i++) out += " " + std::to_string(numbers[i]);
    if (numbers.size() > 20) out += " ...";
    return out;
}

// The sectors for which is(s) holds, in device order.
template <typename P>
std::vector<std::int32_t> sectors_where(P is) {
    std::vector<std::int32_t> sectors;
    for (std::int32_t s = 0; s < fd::SECTOR_COUNT; s++) {
        if (is(s)) sectors.push_back(s);
    }
    return sectors;
}

// "N more unreadable UNITs, M with every block verified".  A block rebuilt
// from its unreadable sectors may be past what its failed chunks as
// erasures take: no more chunks then.
std::string margin_counts(const ErasureMargin& m, const std::string& unit) {
    // The temporary strings behind the c_str() pointers live until the end of the whole return
    // expression, so they are still valid while plural reads them.
    return plural(m.more(), ("more unreadable " + unit).c_str(), ("more unreadable " + unit + "s").c_str()) + ", " +
           std::to_string(m.more_verified()) + " with every block verified";
}

// "LABEL: <margin_counts> (worst block K: E symbols in unreadable WHERE, R
// symbol errors elsewhere)".
std::string margin_line(const char* label, const ErasureMargin& m, const std::string& unit, const char* where) {
    // The wording of where follows "in unreadable", so "or suspect sectors" reads as "in
    // unreadable or suspect sectors". m.block is printed as it stands, which is why format_report
    // checks margin_known first.
    return std::string(label) + ": " + margin_counts(m, unit) + " (worst block " + std::to_string(m.block) + ": " +
           plural(m.erasures, "symbol", "symbols") + " in unreadable " + where + ", " +
           plural(m.errors, "symbol error", "symbol errors") + " elsewhere)\n";
}

// A margin needs a block to be measured on: with a block already lost, or with a negative block
// number standing for no worst block, there is none to quote.
bool margin_known(const HealthReport& r) { return r.lost_blocks.empty() && r.erasure_margin.block >= 0; }

}  // namespace

std::string sectors_of_chunk(int n) {
    // The last sector is the one before the next chunk's first: for chunk 5 the next chunk starts
    // at sector 48, so the range ends at 47.
    return format("%lld (sectors %lld-%lld)", n, fd::first_sector_of_chunk(n), fd::first_sector_of_chunk(n + 1) - 1);
}

std::string stored_file_line(const HealthReport& r) {
    // Tested before the verdict: when block 0 could not be corrected, nothing can be said about
    // whether it held a valid header.
    if (r.header_lost) return "Stored file: unknown (block 0, which holds the header, is beyond correction)";
    if (r.verdict == Verdict::not_a_recording) return "Stored file: none (block 0 holds no valid file header)";
    return "Stored file: '" + r.name + "', " + plural(r.length, "byte", "bytes") + " in " +
           plural(r.blocks, "block", "blocks") +
           (r.name_plain ? "" : " (not a plain file name: fdrecover leaves the file in datanew)");
}

std::string block_counts(const HealthReport& r) {
    return std::to_string(r.blocks) + " total, " + std::to_string(r.clean_blocks) + " clean, " +
           std::to_string(r.corrected_blocks) + " corrected, " + std::to_string(r.lost_blocks.size()) +
           " beyond correction";
}

std::string erasure_margin_summary(const HealthReport& r) {
    if (!margin_known(r)) return "none (blocks are beyond correction)";
    std::string out = margin_counts(r.erasure_margin, "chunk");
    // With no unreadable chunk the margin by sector is left out and the text stays at the chunk
    // figure.
    if (!r.unreadable.empty()) out += "; by sector: " + margin_counts(r.sector_margin, "sector");
    return out;
}

std::string verdict_line(const HealthReport& r) {
    std::string out;
    switch (r.verdict) {
    case Verdict::clean:
        out = "Verdict: clean";
        break;
    case Verdict::recoverable:
        out = "Verdict: damaged but fully recoverable; make a new copy";
        break;
    case Verdict::unverified:
        out = "Verdict: decodes, but not verified; the file may be wrong";
        break;
    case Verdict::lost:
        out = "Verdict: not recoverable";
        break;
    case Verdict::not_a_recording:
        out = "Verdict: not a recording";
        break;
    }
    // A negative size means the image is not suspect; 0 is a real size and is reported. The note
    // is added to whichever verdict was chosen, so even "clean" carries it.
    if (r.suspect_image_size >= 0)
        out += "; the image is suspect (" + std::to_string(r.suspect_image_size) + " bytes, not " +
               std::to_string(fd::IMAGE_SIZE) + ")";
    return out;
}

std::string format_report(const HealthReport& r) {
    std::string out = stored_file_line(r) + "\n";
    out += "Chunks: " + std::to_string(fd::CHUNK_COUNT - r.unreadable.failed_chunks()) + " read, " +
           std::to_string(r.unreadable.failed_chunks()) + " unreadable";
    if (!r.unreadable.empty()) {
        out += ":";
        // Every failed chunk is named with its sector range, without the limit of 20 that
        // first_numbers puts on the lists below.
        for (int n = 0; n < fd::CHUNK_COUNT; n++) {
            if (r.unreadable.chunk_failed(n)) out += " " + sectors_of_chunk(n);
        }
    }
    out += "\n";
    if (!r.unreadable.empty()) {
        // the sectors of the failed chunks: read on a second look, or not
        out += "Sectors: " + std::to_string(fd::SECTORS_PER_CHUNK * r.unreadable.failed_chunks() - r.unreadable.unreadable_sectors()) +
               " of the failed chunks read, " + std::to_string(r.unreadable.unreadable_sectors()) + " unreadable:" +
               first_numbers(sectors_where([&](std::int32_t s) { return r.unreadable.sector_unreadable(s); })) + "\n";
    }
    // Suspect sectors are counted apart from the unreadable ones, so this line can appear even
    // when every chunk was read.
    if (r.suspect_sectors > 0) {
        out += "Suspect: " + plural(r.suspect_sectors, "sector", "sectors") +
               " of the file read as one byte value repeated, as a copy fills what it could not read "
               "(taken as erasures where a block needs them):" +
               first_numbers(sectors_where([&](std::int32_t s) { return r.sectors[s] == SectorState::suspect; })) + "\n";
    }
    if (r.salvage_tried > 0)
        out += "Salvage: " + std::to_string(r.salvage_read) + " of the " + std::to_string(r.salvage_tried) +
               " unreadable sectors read again, one at a time\n";
    out += "Blocks: " + block_counts(r);
    if (!r.lost_blocks.empty()) {
        // block_counts ends with the number beyond correction, so the block numbers that follow
        // the colon are the lost ones.
        out += ":" + first_numbers(r.lost_blocks);
    }
    out += "\n";
    // A negative worst_block means no block needed correcting, so the full capacity of the code is
    // shown as the margin. Otherwise the worst block's errors are taken off: with a limit of 11
    // and 4 errors, 7 more symbol errors are left.
    if (r.worst_block < 0) {
        out += "Worst block: none needed correcting; margin " + plural(fd::RS_CHECK, "check symbol", "check symbols") +
               " (" + plural(fd::RS_MAX_ERRORS, "symbol error", "symbol errors") + " per block)\n";
    } else {
        out += "Worst block: " + std::to_string(r.worst_block) + " with " +
               plural(r.worst_errors, "symbol error", "symbol errors") + " of the " + std::to_string(fd::RS_MAX_ERRORS) + " the code can take; margin " +
               plural(r.margin_check_symbols(), "check symbol", "check symbols") + " (" +
               plural(fd::RS_MAX_ERRORS - r.worst_errors, "more symbol error", "more symbol errors") + " per block)\n";
    }
    out += "Erasure retry: ";
    if (r.retried_blocks.empty()) {
        out += "no block needed it\n";
    } else {
        out += plural(static_cast<long long>(r.retried_blocks.size()), "block", "blocks") +
               " decoded only with the unreadable rows as erasures:" + first_numbers(r.retried_blocks) + "\n";
    }
    if (!r.unverified_blocks.empty()) {
        out += "Unverified: " + plural(static_cast<long long>(r.unverified_blocks.size()), "block", "blocks") +
               " rebuilt with fewer than " + std::to_string(fd::RETRY_SPARE_CHECKS) +
               " check symbols to spare (fdrecover leaves the file in datanew):" + first_numbers(r.unverified_blocks) +
               "\n";
    }
    if (!margin_known(r)) {
        out += "Erasure margin: " + erasure_margin_summary(r) + "\n";
    } else {
        out += margin_line("Erasure margin", r.erasure_margin, "chunk", "rows");
        // Suspect sectors are tested first because the wording must then name both kinds; plain
        // unreadable sectors get the shorter wording, and with neither the line is left out.
        if (r.suspect_sectors > 0)
            out += margin_line("Erasure margin by sector", r.sector_margin, "sector", "or suspect sectors");
        else if (!r.unreadable.empty())
            out += margin_line("Erasure margin by sector", r.sector_margin, "sector", "sectors");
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
        // Only a strictly greater count replaces the current choice, so of equally damaged rows
        // the lowest numbered is named.
        for (int n : damaged) most = r.chunk_symbols[n] > r.chunk_symbols[most] ? n : most;
        out += "; most: row " + sectors_of_chunk(most) + " with " +
               plural(r.chunk_symbols[most], "corrected symbol", "corrected symbols");
    }
    out += "\n";
    // This one space and the space that starts each item make a two-space indent.
    std::string line = " ";
    for (int n : damaged) {
        const std::string item = " " + std::to_string(n) + ":" + std::to_string(r.chunk_symbols[n]);
        // The length is tested before the item is added, so no line grows past 72 characters. An
        // item is far shorter than that, so a line is never written out without one.
        if (line.size() + item.size() > 72) {
            out += line + "\n";
            line = " ";
        }
        line += item;
    }
    // The loop writes a line only when the next item does not fit, so the last one is still
    // pending here.
    if (!damaged.empty()) out += line + "\n";
    out += std::string("Sector map ('.' clean, 'e' corrected, 'X' unreadable, ") +
           (r.suspect_sectors > 0 ? "'?' suspect, " : "") + "'-' holds no part of the file):\n";
    // The columns are spaced by hand: five characters for the cylinder, then head 1 starts 19
    // after head 0, which fits 18 sectors and the space between the heads. A change to the row
    // format below must be matched here.
    out += "cyl  head 0             head 1\n";
    for (int c = 0; c < fd::CYLINDERS; c++) {
        out += format("%2lld   ", c);
        for (int h = 0; h < fd::HEADS; h++) {
            // The value of each SectorState is itself the character drawn, so those values must
            // agree with the legend above.
            for (int s = 0; s < fd::SECTORS_PER_TRACK; s++) out += static_cast<char>(r.sectors[fd::sector_at(c, h, s)]);
            out += h == 0 ? " " : "\n";
        }
    }
    return out + verdict_line(r) + "\n";
}

}  // namespace fdtool
