#include "tools/health_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "recording/diskette_layout.h"
#include "tools/health_text.h"
#include "tools/tool_io.h"

namespace fdtool {

namespace {

// The page: a heading, the strip of the file's blocks, the sector map.  The
// strip and the map share their left edge and their width, one map column
// per cylinder.
constexpr int WIDTH = 900;
constexpr int LEFT = 60;                       // room for the head labels
constexpr int CELL = 10;                       // a sector, in the map
constexpr int MAP_WIDTH = fd::CYLINDERS * CELL;  // 800; the strip's width too
constexpr int HEAD_GAP = 12;                   // between head 0 and head 1
constexpr int MAX_STRIP_CELLS = 400;           // past this, a cell stands for several blocks
constexpr double CHAR_WIDTH = 7.0;             // a character of the 11-pixel labels, at most near enough

// What a cell shows, named as the picture's classes and legends name it.
// Worse states come later: a group of blocks takes the last of its own.
enum class Shade { unused, clean, corrected, rebuilt, lost, suspect, unreadable };

const char* class_of(Shade s) {
    switch (s) {
    case Shade::unused: return "unused";
    case Shade::clean: return "clean";
    case Shade::corrected: return "corrected";
    case Shade::rebuilt: return "rebuilt";
    case Shade::lost: return "lost";
    case Shade::suspect: return "suspect";
    case Shade::unreadable: return "unreadable";
    }
    return "unused";
}

// The Okabe-Ito colours, told apart with the commonest colour blindness;
// what is beyond correction is hatched as well, and unreadable sectors black.
const char* fill_of(Shade s) {
    switch (s) {
    case Shade::unused: return "#e4e4e4";
    case Shade::clean: return "#56b4e9";      // sky blue
    case Shade::corrected: return "#f0e442";  // yellow
    case Shade::rebuilt: return "#e69f00";    // orange
    case Shade::lost: return "url(#lost)";    // vermillion, hatched
    case Shade::suspect: return "#cc79a7";    // reddish purple
    case Shade::unreadable: return "#000000";
    }
    return "#e4e4e4";
}

Shade shade_of(BlockState s) {
    switch (s) {
    case BlockState::clean: return Shade::clean;
    case BlockState::corrected: return Shade::corrected;
    case BlockState::rebuilt: return Shade::rebuilt;
    case BlockState::lost: return Shade::lost;
    }
    return Shade::lost;
}

// What the map shows for sector s: the text map's state, and whether it
// holds symbols of blocks beyond correction besides (drawn hatched over its
// colour, so that the damage that lost them still shows).
struct SectorShade {
    Shade base;
    bool lost;
};

SectorShade shade_of_sector(const HealthReport& r, int s) {
    switch (r.sectors[s]) {
    case SectorState::unused: return {Shade::unused, false};
    case SectorState::clean: return {Shade::clean, r.holds_lost_symbols[s]};
    case SectorState::corrected: return {Shade::corrected, r.holds_lost_symbols[s]};
    case SectorState::unreadable: return {Shade::unreadable, false};
    case SectorState::suspect: return {Shade::suspect, r.holds_lost_symbols[s]};
    }
    return {Shade::unused, false};
}

// The hatch that marks what is beyond correction: black stripes over colour.
std::string hatch(const std::string& id, const char* colour) {
    return "<pattern id=\"" + id +
           "\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
           "<rect width=\"6\" height=\"6\" fill=\"" + colour + "\"/><rect width=\"2\" height=\"6\" fill=\"#000000\"/></pattern>\n";
}

// text as XML character data: the markup characters as entities, and any
// byte that is not part of well-formed UTF-8 (a name in a DOS code page) as
// "\xNN", as the messages write control bytes.
std::string xml_text(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += static_cast<char>(c);
            }
            i++;
            continue;
        }
        // the length of a well-formed sequence starting here, or 0
        std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        std::uint32_t code = n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
        for (std::size_t j = 1; j < n; j++) {
            const unsigned char d = i + j < text.size() ? static_cast<unsigned char>(text[i + j]) : 0;
            if ((d & 0xC0) != 0x80) {
                n = 0;
                break;
            }
            code = code << 6 | (d & 0x3Fu);
        }
        // no overlong forms, surrogates, code points past U+10FFFF, or the
        // two that XML does not allow
        if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
            n = 0;
        if (n == 0) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            i++;
        } else {
            out += text.substr(i, n);
            i += n;
        }
    }
    return out;
}

// v hundredths of a pixel as an SVG number: 12345 -> "123.45", 1200 -> "12"
// (v >= 0).  Positions are whole hundredths, worked out in integers where
// they are not whole pixels, so that every build writes the same picture.
std::string hundredths(std::int64_t v) {
    std::string s = std::to_string(v / 100);
    const int fraction = static_cast<int>(v % 100);
    if (fraction != 0) {
        s += '.';
        s += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) s += static_cast<char>('0' + fraction % 10);
    }
    return s;
}

std::string number(double v) { return hundredths(std::llround(v * 100)); }

std::string text_at(double x, double y, int size, const std::string& text, const char* extra = "") {
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" font-size=\"" + std::to_string(size) + "\"" + extra +
           ">" + xml_text(text) + "</text>\n";
}

std::string rect(const std::string& classes, const std::string& fill, double x, double y, double w, double h,
                 const std::string& extra) {
    return "<rect class=\"" + classes + "\" x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(w) +
           "\" height=\"" + number(h) + "\" fill=\"" + fill + "\"" + extra;
}

std::string rect(const char* kind, Shade shade, double x, double y, double w, double h, const std::string& extra) {
    return rect(std::string(kind) + " " + class_of(shade), fill_of(shade), x, y, w, h, extra);
}

// A row of swatches of the cells of kind ("block" or "sector"), each with
// its words, from x = LEFT; the sectors' Shade::lost is the hatch alone,
// drawn over their colours.
std::string legend(double y, const char* kind, const std::vector<std::pair<Shade, const char*>>& entries) {
    std::string svg;
    double x = LEFT;
    for (const auto& e : entries) {
        const bool hatch_only = std::string(kind) == "sector" && e.first == Shade::lost;
        svg += rect(std::string("swatch ") + kind + " " + class_of(e.first),
                    hatch_only ? "url(#lost-unused)" : fill_of(e.first), x, y - 10, 12, 12, " stroke=\"#555555\"/>\n");
        svg += text_at(x + 17, y, 11, e.second);
        x += 17 + CHAR_WIDTH * static_cast<double>(std::string(e.second).size()) + 18;
    }
    return svg;
}

// Labels along a line: each is placed on the first of two rows where it
// overlaps no other, or left out (its tick stays).  In hundredths of a pixel.
class LabelRows {
public:
    // Whether text, anchored at x as anchor says ("start", "middle",
    // "end"), found a row; which one then.
    bool place(std::int64_t x, const std::string& text, const char* anchor, int& row) {
        const std::int64_t w = static_cast<std::int64_t>(CHAR_WIDTH * 100) * static_cast<std::int64_t>(text.size());
        const std::int64_t from = anchor[0] == 's' ? x : anchor[0] == 'e' ? x - w : x - w / 2;
        constexpr std::int64_t apart = 800;
        for (row = 0; row < 2; row++) {
            bool free = true;
            for (const auto& taken : rows_[row])
                free = free && (from + w + apart < taken.first || from > taken.second + apart);
            if (free) {
                rows_[row].emplace_back(from, from + w);
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::pair<std::int64_t, std::int64_t>> rows_[2];
};

// The strip of the file's blocks, in file order, its top at y; returns the
// SVG and moves y below it.
std::string block_strip(const HealthReport& r, double& y) {
    const std::int32_t blocks = static_cast<std::int32_t>(r.block_states.size());
    if (blocks == 0) return "";
    const std::int32_t per = (blocks + MAX_STRIP_CELLS - 1) / MAX_STRIP_CELLS;  // blocks a cell
    const std::int32_t cells = (blocks + per - 1) / per;
    // where block k begins on the strip, in hundredths of a pixel
    const auto x_of = [&](std::int32_t k) {
        return std::int64_t{LEFT} * 100 + std::int64_t{MAP_WIDTH} * 100 * k / (std::int64_t{per} * cells);
    };
    std::string svg = text_at(10, y, 12,
                              per == 1 ? "The file's blocks in file order, one cell a block:"
                                       : "The file's blocks in file order, one cell for " + std::to_string(per) +
                                             " blocks (the worst of them):");
    const double top = y + 8, height = 28;
    for (std::int32_t c = 0; c < cells; c++) {
        const std::int32_t first = c * per, last = std::min(blocks, first + per) - 1;
        BlockState worst = BlockState::clean;
        for (std::int32_t k = first; k <= last; k++) worst = std::max(worst, r.block_states[k]);
        const std::int64_t x0 = x_of(first), x1 = x_of(last + 1);
        const std::string blocks_text = first == last ? "block " + std::to_string(first)
                                                      : "blocks " + std::to_string(first) + "-" + std::to_string(last);
        const char* words = worst == BlockState::clean       ? "clean"
                            : worst == BlockState::corrected ? "corrected"
                            : worst == BlockState::rebuilt   ? "rebuilt from unreadable sectors"
                                                             : "beyond correction";
        svg += rect("block", shade_of(worst), x0 / 100.0, top, (x1 - x0) / 100.0, height,
                    " data-blocks=\"" + std::to_string(first) + "-" + std::to_string(last) + "\"><title>" + blocks_text +
                        ": " + words + "</title></rect>\n");
    }
    svg += "<rect x=\"" + std::to_string(LEFT) + "\" y=\"" + number(top) + "\" width=\"" + std::to_string(MAP_WIDTH) +
           "\" height=\"" + number(height) + "\" fill=\"none\" stroke=\"#555555\"/>\n";

    // byte offsets: the file's ends, and where each lost run begins
    const bool length_known = !r.header_lost && r.verdict != Verdict::not_a_recording;
    LabelRows labels;
    int row = 0;
    const double label_y = top + height + 15;
    const auto label = [&](std::int64_t x, const std::string& text, const char* anchor) {
        if (labels.place(x, text, anchor, row))
            svg += text_at(x / 100.0, label_y + 12 * row, 11, text, (std::string(" text-anchor=\"") + anchor + "\"").c_str());
    };
    label(x_of(0), "byte 0", "start");
    label(x_of(blocks), length_known ? std::to_string(r.length) : "length unknown", "end");
    for (const LostRange& range : r.lost_ranges) {
        const std::int64_t x = x_of(range.first_block);
        svg += "<line class=\"lost-start\" x1=\"" + hundredths(x) + "\" y1=\"" + number(top + height) + "\" x2=\"" +
               hundredths(x) + "\" y2=\"" + number(top + height + 4) + "\" stroke=\"#000000\"/>\n";
        label(x, std::to_string(range.first_byte), "middle");
    }

    // the lost runs in words too, as many as the line holds
    std::string lost;
    if (r.header_lost) {
        lost = "Lost: block 0, which holds the header: the file's name and length are unknown";
    } else if (r.lost_ranges.empty()) {
        lost = "Lost: nothing";
    } else {
        lost = "Lost: " + plural(static_cast<long long>(r.lost_blocks.size()), "block", "blocks") + " in " +
               plural(static_cast<long long>(r.lost_ranges.size()), "run", "runs") + ", file bytes";
        std::size_t shown = 0;
        for (const LostRange& range : r.lost_ranges) {
            const std::string item = " " + std::to_string(range.first_byte) + "-" + std::to_string(range.end_byte - 1);
            if (lost.size() + item.size() > 120) break;
            lost += (shown++ == 0 ? "" : ",") + item;
        }
        if (shown < r.lost_ranges.size()) lost += " and " + std::to_string(r.lost_ranges.size() - shown) + " more";
    }
    y = label_y + 12 + 18;
    svg += text_at(10, y, 12, lost);
    y += 20;
    svg += legend(y, "block",
                  {{Shade::clean, "clean"},
                      {Shade::corrected, "corrected"},
                      {Shade::rebuilt, "rebuilt from unreadable sectors"},
                      {Shade::lost, "beyond correction (lost)"}});
    y += 30;
    return svg;
}

// The sector map, one column per cylinder, head 0 above head 1, sector 1 at
// the top, its caption at y; returns the SVG and moves y below it.
std::string sector_map(const HealthReport& r, double& y) {
    std::string svg = text_at(10, y, 12,
                              "Sector map: cylinders 0-79 left to right; head 0 above head 1, sectors 1-18 top to "
                              "bottom");
    y += 16;
    for (int c = 0; c < fd::CYLINDERS; c += 10)
        svg += text_at(LEFT + c * CELL + CELL / 2.0, y, 10, std::to_string(c), " text-anchor=\"middle\"");
    svg += text_at(LEFT + (fd::CYLINDERS - 1) * CELL + CELL / 2.0, y, 10, std::to_string(fd::CYLINDERS - 1),
                   " text-anchor=\"middle\"");
    const double top = y + 6;
    const int track_height = fd::SECTORS_PER_TRACK * CELL;
    for (int h = 0; h < fd::HEADS; h++) {
        const double head_top = top + h * (track_height + HEAD_GAP);
        svg += text_at(4, head_top + track_height / 2.0 + 4, 11, "head " + std::to_string(h));
        svg += text_at(LEFT - 3, head_top + CELL - 2, 9, "1", " text-anchor=\"end\"");
        svg += text_at(LEFT - 3, head_top + track_height - 2, 9, std::to_string(fd::SECTORS_PER_TRACK),
                       " text-anchor=\"end\"");
        svg += "<g stroke=\"#ffffff\">\n";
        for (int c = 0; c < fd::CYLINDERS; c++) {
            for (int s = 0; s < fd::SECTORS_PER_TRACK; s++) {
                const SectorShade shade = shade_of_sector(r, fd::sector_at(c, h, s));
                const std::string base = class_of(shade.base);
                svg += rect("sector " + base + (shade.lost ? " lost" : ""),
                            shade.lost ? "url(#lost-" + base + ")" : fill_of(shade.base), LEFT + c * CELL,
                            head_top + s * CELL, CELL, CELL, "/>\n");
            }
        }
        svg += "</g>\n";
    }
    y = top + fd::HEADS * track_height + HEAD_GAP + 22;
    std::vector<std::pair<Shade, const char*>> sector_legend = {{Shade::unused, "no part of the file"},
                                                                 {Shade::clean, "clean"},
                                                                 {Shade::corrected, "symbols corrected"},
                                                                 {Shade::unreadable, "unreadable"}};
    if (r.suspect_sectors > 0) sector_legend.push_back({Shade::suspect, "read as one repeated byte (suspect)"});
    sector_legend.push_back({Shade::lost, "hatched: symbols of lost blocks"});
    svg += legend(y, "sector", sector_legend);
    y += 18;
    return svg;
}

}  // namespace

std::string health_svg(const HealthReport& r) {
    std::int32_t rebuilt = 0;
    for (BlockState s : r.block_states) rebuilt += s == BlockState::rebuilt;
    const std::string blocks = "Blocks: " + block_counts(r) +
                               (rebuilt > 0 ? "; " + std::to_string(rebuilt) + " rebuilt from unreadable sectors" : "");
    const std::string margin = "Erasure margin: " + erasure_margin_summary(r);

    std::string body = text_at(10, 24, 15, stored_file_line(r), " font-weight=\"bold\"");
    body += text_at(10, 46, 14, verdict_line(r), " font-weight=\"bold\"");
    body += text_at(10, 66, 12, blocks);
    body += text_at(10, 84, 12, margin);
    double y = 112;
    body += block_strip(r, y);
    body += sector_map(r, y);

    const int height = static_cast<int>(y);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(WIDTH) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(WIDTH) + " " + std::to_string(height) +
           "\" role=\"img\" aria-labelledby=\"title desc\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
    svg += "<title id=\"title\">" + xml_text(stored_file_line(r) + ". " + verdict_line(r)) + "</title>\n";
    svg += "<desc id=\"desc\">" + xml_text(blocks + ". " + margin + ".") + "</desc>\n";
    svg += "<defs>\n" + hatch("lost", "#d55e00") + hatch("lost-clean", fill_of(Shade::clean)) +
           hatch("lost-corrected", fill_of(Shade::corrected)) + hatch("lost-suspect", fill_of(Shade::suspect)) +
           hatch("lost-unused", "#ffffff") + "</defs>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    return svg + body + "</svg>\n";
}

}  // namespace fdtool
