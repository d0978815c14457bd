// The picture fdtool inspect --svg draws, read back as XML: well-formed, and
// rendered by librsvg where it is installed; a heading that says what the
// report says; a strip of the file's blocks in file order, each cell the
// worst state of its blocks, with the byte offsets of its ends and of each
// lost run; and one cell per sector, placed by cylinder (left to right) and
// by head and sector (top to bottom), in the state the text map gives it,
// hatched where it holds symbols of a lost block.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "recording/diskette_layout.h"
#include "tests/cli/recovery_cases.h"
#include "tests/support/failing_disk.h"
#include "tests/support/svg_reader.h"

namespace {

using fdtest::XmlElement;

constexpr int kCylinders = 80, kHeads = 2, kSectorsPerTrack = 18;
constexpr int kSectors = kCylinders * kHeads * kSectorsPerTrack;

// The states a cell can be in, as the picture's classes name them, from
// the best to the worst.
const std::vector<std::string> kBlockStates = {"clean", "corrected", "rebuilt", "lost"};

// The text map's character for every sector, from the report.
std::string text_map(const std::string& report) {
    const std::string heading = "cyl  head 0             head 1\n";
    std::size_t at = report.find(heading);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return "";
    at += heading.size();
    std::string marks(kSectors, '?');
    for (int c = 0; c < kCylinders; c++) {
        const std::string line = report.substr(at, report.find('\n', at) - at);
        at += line.size() + 1;
        for (int h = 0; h < kHeads; h++) {
            for (int s = 0; s < kSectorsPerTrack; s++)
                marks[(c * kHeads + h) * kSectorsPerTrack + s] = line.at(5 + h * (kSectorsPerTrack + 1) + s);
        }
    }
    return marks;
}

// The report's line that begins with prefix, without its newline.
std::string report_line(const std::string& report, const std::string& prefix) {
    const std::size_t at = report.rfind("\n" + prefix) != std::string::npos ? report.rfind("\n" + prefix) + 1
                           : report.rfind(prefix, 0) == 0                   ? 0
                                                                            : std::string::npos;
    EXPECT_NE(at, std::string::npos) << prefix;
    if (at == std::string::npos) return "";
    return report.substr(at, report.find('\n', at) - at);
}

struct Picture {
    std::vector<XmlElement> elements;

    std::vector<const XmlElement*> with_class(const std::string& word) const {
        std::vector<const XmlElement*> found;
        for (const XmlElement& e : elements) {
            if (e.has_class(word)) found.push_back(&e);
        }
        return found;
    }
    // The cells of kind ("block" or "sector"), without the legend's swatches.
    std::vector<const XmlElement*> cells(const std::string& kind) const {
        std::vector<const XmlElement*> found;
        for (const XmlElement* e : with_class(kind)) {
            if (!e->has_class("swatch")) found.push_back(e);
        }
        return found;
    }
    // The texts of the picture's <text> elements.
    std::vector<std::string> texts() const {
        std::vector<std::string> found;
        for (const XmlElement& e : elements) {
            if (e.name == "text") found.push_back(e.text);
        }
        return found;
    }
    bool has_text(const std::string& text) const {
        const std::vector<std::string> all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // The picture's own title, the root's <title>.
    std::string title() const {
        for (const XmlElement& e : elements) {
            if (e.name == "title" && e.parent == 0) return e.text;
        }
        return "";
    }
    // The fill of the legend's swatch for state in the legend of kind
    // ("block" or "sector").
    std::string swatch_fill(const std::string& kind, const std::string& state) const {
        for (const XmlElement* e : with_class("swatch")) {
            if (e->has_class(kind) && e->has_class(state)) return e->attribute("fill");
        }
        return "";
    }
};

// Reads the picture at path, failing the test when it is not well-formed XML.
Picture read_picture(const std::string& path) {
    const fdtest::Bytes bytes = fdtest::read_file(path);
    const std::string svg(bytes.begin(), bytes.end());
    Picture p;
    std::string error;
    EXPECT_TRUE(fdtest::read_xml(svg, p.elements, error)) << error;
    EXPECT_FALSE(p.elements.empty());
    if (!p.elements.empty()) {
        EXPECT_EQ(p.elements[0].name, "svg");
        EXPECT_EQ(p.elements[0].attribute("xmlns"), "http://www.w3.org/2000/svg");
    }
    // every fill that names a pattern names one the picture defines
    std::set<std::string> ids;
    for (const XmlElement& e : p.elements) ids.insert(e.attribute("id"));
    for (const XmlElement& e : p.elements) {
        const std::string fill = e.attribute("fill");
        if (fill.rfind("url(#", 0) == 0) {
            EXPECT_EQ(ids.count(fill.substr(5, fill.size() - 6)), 1u) << fill;
        }
    }
    return p;
}

// The state word (from states) among a cell's classes, "" when none.
std::string state_of(const XmlElement& e, const std::vector<std::string>& states) {
    for (const std::string& s : states) {
        if (e.has_class(s)) return s;
    }
    return "";
}

// The sector cells, by sector: a cell's cylinder is the rank of its x among
// the cells' x, its head and sector the rank of its y.
std::vector<const XmlElement*> sector_cells(const Picture& p) {
    const std::vector<const XmlElement*> cells = p.cells("sector");
    std::set<double> xs, ys;
    std::set<std::pair<double, double>> places;
    for (const XmlElement* e : cells) {
        const double x = std::stod(e->attribute("x")), y = std::stod(e->attribute("y"));
        EXPECT_TRUE(places.emplace(x, y).second) << "two cells at " << x << "," << y;
        xs.insert(x);
        ys.insert(y);
    }
    EXPECT_EQ(cells.size(), static_cast<std::size_t>(kSectors));
    EXPECT_EQ(xs.size(), static_cast<std::size_t>(kCylinders));
    EXPECT_EQ(ys.size(), static_cast<std::size_t>(kHeads * kSectorsPerTrack));
    std::vector<const XmlElement*> by_sector(kSectors, nullptr);
    if (xs.size() != kCylinders || ys.size() != kHeads * kSectorsPerTrack) return by_sector;
    const std::vector<double> x_rank(xs.begin(), xs.end()), y_rank(ys.begin(), ys.end());
    for (const XmlElement* e : cells) {
        const int c = static_cast<int>(std::find(x_rank.begin(), x_rank.end(), std::stod(e->attribute("x"))) - x_rank.begin());
        const int row = static_cast<int>(std::find(y_rank.begin(), y_rank.end(), std::stod(e->attribute("y"))) - y_rank.begin());
        by_sector[(c * kHeads + row / kSectorsPerTrack) * kSectorsPerTrack + row % kSectorsPerTrack] = e;
    }
    return by_sector;
}

// A cell of the strip: the blocks first .. last it stands for and its state.
struct StripCell {
    int first, last;
    std::string state;
    double x, width;
};

std::vector<StripCell> strip_cells(const Picture& p) {
    std::vector<StripCell> cells;
    for (const XmlElement* e : p.cells("block")) {
        const std::string range = e->attribute("data-blocks");
        const std::size_t dash = range.find('-');
        EXPECT_NE(dash, std::string::npos) << range;
        if (dash == std::string::npos) continue;
        cells.push_back({std::stoi(range.substr(0, dash)), std::stoi(range.substr(dash + 1)), state_of(*e, kBlockStates),
                         std::stod(e->attribute("x")), std::stod(e->attribute("width"))});
    }
    std::sort(cells.begin(), cells.end(), [](const StripCell& a, const StripCell& b) { return a.x < b.x; });
    return cells;
}

// The strip shows blocks 0 .. states.size() - 1 in file order, left to right
// without gaps, each cell the same number of blocks (the last may have
// fewer) in the worst state of its blocks.
void expect_strip(const Picture& p, const std::vector<std::string>& states, bool one_cell_a_block) {
    const std::vector<StripCell> cells = strip_cells(p);
    ASSERT_FALSE(cells.empty());
    const int per = cells[0].last - cells[0].first + 1;
    if (one_cell_a_block) {
        EXPECT_EQ(per, 1);
    }
    int next = 0;
    for (std::size_t i = 0; i < cells.size(); i++) {
        const StripCell& c = cells[i];
        ASSERT_EQ(c.first, next) << "cell " << i;
        if (i + 1 < cells.size()) {
            EXPECT_EQ(c.last - c.first + 1, per) << "cell " << i;
            EXPECT_NEAR(c.x + c.width, cells[i + 1].x, 0.011) << "cell " << i;
        }
        std::size_t worst = 0;
        for (int k = c.first; k <= c.last && k < static_cast<int>(states.size()); k++) {
            const auto rank = std::find(kBlockStates.begin(), kBlockStates.end(), states[k]) - kBlockStates.begin();
            worst = std::max(worst, static_cast<std::size_t>(rank));
        }
        EXPECT_EQ(c.state, kBlockStates[worst]) << "cell " << i << " (blocks " << c.first << "-" << c.last << ")";
        next = c.last + 1;
    }
    EXPECT_EQ(next, static_cast<int>(states.size()));
    // a group stands for few enough blocks that the strip stays readable
    EXPECT_GE(cells.front().width, 1.5);
}

// Every cell of one state has the fill of its legend's swatch, and the
// states' fills differ.
void expect_fills_as_the_legend(const Picture& p, const std::string& kind, const std::vector<std::string>& states) {
    std::set<std::string> fills;
    for (const std::string& s : states) {
        const std::string fill = p.swatch_fill(kind, s);
        EXPECT_FALSE(fill.empty()) << "no swatch for " << s;
        EXPECT_TRUE(fills.insert(fill).second) << s << " has the fill of another state: " << fill;
    }
    for (const XmlElement* e : p.cells(kind)) {
        const std::string s = state_of(*e, states);
        if (s.empty() || (kind == "sector" && e->has_class("lost"))) continue;
        EXPECT_EQ(e->attribute("fill"), p.swatch_fill(kind, s)) << kind << " " << s;
    }
}

TEST(InspectSvg, every_sector_drawn_as_the_report_marks_it) {
    fdtest::TempDir dir;
    fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(300000, 80), "MAP.BIN");
    std::mt19937 rng(81);
    for (int k : {0, 10, 700, 1200}) r.corrupt_block(k, 3, rng);
    const std::set<int> unread = {4, 150, 300};
    for (int chunk : unread) r.destroy_chunk(chunk, 0);
    fdtest::write_file(dir / "disk.img", r.physical());
    const std::string map = fdtest::ddrescue_mapfile(unread);
    fdtest::write_file(dir / "disk.map", fdtest::Bytes(map.begin(), map.end()));

    const fdtest::RunResult res = fdtest::run_program(
        {FDTOOL_PROGRAM, "inspect", dir / "disk.img", "--mapfile", dir / "disk.map", "--svg", dir / "map.svg"}, {});
    ASSERT_EQ(res.exit_status, 1) << res.err;
    const Picture p = read_picture(dir / "map.svg");

    const std::string marks = text_map(res.out);
    const std::vector<const XmlElement*> cells = sector_cells(p);
    ASSERT_EQ(marks.size(), cells.size());
    const std::map<char, std::string> state_of_mark = {{'.', "clean"}, {'e', "corrected"}, {'X', "unreadable"}, {'-', "unused"}};
    std::map<char, int> seen;
    for (int s = 0; s < kSectors; s++) {
        ASSERT_EQ(state_of_mark.count(marks[s]), 1u) << "sector " << s << " marked '" << marks[s] << "'";
        ASSERT_NE(cells[s], nullptr) << "sector " << s;
        EXPECT_EQ(state_of(*cells[s], {"clean", "corrected", "unreadable", "unused"}), state_of_mark.at(marks[s]))
            << "sector " << s;
        EXPECT_FALSE(cells[s]->has_class("lost")) << "sector " << s;  // every block corrects
        // unreadable exactly where the mapfile marks the sector unread
        EXPECT_EQ(marks[s] == 'X', unread.count(s / 8) == 1) << "sector " << s;
        seen[marks[s]]++;
    }
    // the picture shows every kind: clean, corrected, unread, unused
    EXPECT_EQ(seen['X'], 24);
    EXPECT_GT(seen['e'], 0);
    EXPECT_GT(seen['.'], 0);
    EXPECT_GT(seen['-'], 0);
    expect_fills_as_the_legend(p, "sector", {"unused", "clean", "corrected", "unreadable"});

    // the axis: cylinders every 10, both heads named
    for (const char* label : {"0", "10", "40", "70", "79", "head 0", "head 1"}) EXPECT_TRUE(p.has_text(label)) << label;
    EXPECT_EQ(report_line(res.out, "Verdict: "), "Verdict: damaged but fully recoverable; make a new copy");
    EXPECT_NE(p.title().find(report_line(res.out, "Verdict: ")), std::string::npos) << p.title();
}

// 300,000 bytes in 1,294 blocks: blocks 500-509 and 1000 beyond correction,
// block 20 corrected, chunk 7 unreadable (its blocks rebuilt from it).
// A copy made without a map, whose fill lies where blocks are lost: the
// suspect sectors that hold their symbols are hatched over their own
// colour, with a pattern the picture defines (read_picture checks it).
TEST(InspectSvg, suspect_sectors_of_lost_blocks_hatched) {
    fdtest::TempDir dir;
    fdtest::Bytes image = fdtest::Recording::of(fdtest::random_bytes(300000, 82), "FILL.BIN").physical();
    // the second sector of 30 chunks: 30 erasures in each block there
    for (int n = 0; n < 30; n++) std::fill_n(image.begin() + fd::SECTOR_SIZE * (8 * n + 1), fd::SECTOR_SIZE, 0);
    fdtest::write_file(dir / "disk.img", image);
    const fdtest::RunResult res =
        fdtest::run_program({FDTOOL_PROGRAM, "inspect", dir / "disk.img", "--svg", dir / "map.svg"}, {});
    EXPECT_EQ(report_line(res.out, "Verdict: "), "Verdict: not recoverable") << res.out << res.err;
    const Picture p = read_picture(dir / "map.svg");
    int hatched = 0;
    for (const XmlElement* e : p.cells("sector")) hatched += e->has_class("suspect") && e->has_class("lost");
    EXPECT_EQ(hatched, 30);
}

TEST(InspectSvg, the_strip_shows_every_block_and_where_the_file_is_lost) {
    fdtest::TempDir dir;
    fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(300000, 82), "LOST.BIN");
    const int blocks = fd::blocks_for_length(300000);
    std::mt19937 rng(83);
    std::set<int> lost = {1000};
    for (int k = 500; k < 510; k++) lost.insert(k);
    for (int k : lost) r.corrupt_block(k, 12, rng);
    r.corrupt_block(20, 3, rng);
    r.destroy_chunk(7, 0);
    fdtest::write_file(dir / "disk.img", r.physical());
    const std::string map = fdtest::ddrescue_mapfile({7});
    fdtest::write_file(dir / "disk.map", fdtest::Bytes(map.begin(), map.end()));

    const fdtest::RunResult res = fdtest::run_program(
        {FDTOOL_PROGRAM, "inspect", dir / "disk.img", "--mapfile", dir / "disk.map", "--svg", dir / "map.svg"}, {});
    ASSERT_EQ(res.exit_status, 2) << res.err;
    const Picture p = read_picture(dir / "map.svg");

    std::vector<std::string> states(blocks, "clean");
    for (int k = 0; k < blocks; k++) {
        bool in_chunk_7 = false;
        for (int t = 0; t < 255; t++) in_chunk_7 = in_chunk_7 || fd::chunk_of(k, t) == 7;
        if (lost.count(k))
            states[k] = "lost";
        else if (in_chunk_7)
            states[k] = "rebuilt";
        else if (k == 20)
            states[k] = "corrected";
    }
    ASSERT_EQ(states[20], "corrected");  // block 20 has no symbol in chunk 7
    expect_strip(p, states, false);
    expect_fills_as_the_legend(p, "block", kBlockStates);

    // the heading says what the report says
    const std::string stored = report_line(res.out, "Stored file: ");
    EXPECT_EQ(stored, "Stored file: 'LOST.BIN', 300000 bytes in 1294 blocks");
    EXPECT_TRUE(p.has_text(stored));
    EXPECT_TRUE(p.has_text("Verdict: not recoverable"));
    const std::string blocks_line = report_line(res.out, "Blocks: ");
    const std::string counts = blocks_line.substr(0, blocks_line.find(':', 8));  // without the list of lost blocks
    EXPECT_NE(counts.find(", 11 beyond correction"), std::string::npos) << counts;
    const std::vector<std::string> texts = p.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(counts + ";", 0) == 0; }))
        << counts;
    EXPECT_TRUE(p.has_text("Erasure margin: none (blocks are beyond correction)"));
    EXPECT_NE(p.title().find("'LOST.BIN'"), std::string::npos) << p.title();
    EXPECT_NE(p.title().find("Verdict: not recoverable"), std::string::npos) << p.title();

    // the strip's ends and the first byte of each lost run: block k > 0
    // begins with file byte 212 + 232 (k - 1)
    EXPECT_TRUE(p.has_text("byte 0"));
    EXPECT_TRUE(p.has_text("300000"));
    EXPECT_TRUE(p.has_text(std::to_string(212 + 232 * 499)));
    EXPECT_TRUE(p.has_text(std::to_string(212 + 232 * 999)));
    EXPECT_EQ(p.with_class("lost-start").size(), 2u);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("Lost: 11 blocks in 2 runs, file bytes 115980-118299, 231980-232211") == 0;
    })) << "no line of the lost runs";

    // the sectors that hold symbols of the lost blocks are hatched, and only they
    std::set<int> lost_sectors;
    for (int k : lost) {
        for (int t = 0; t < 255; t++) lost_sectors.insert(fd::sector_of(k, t));
    }
    const std::string marks = text_map(res.out);
    const std::vector<const XmlElement*> cells = sector_cells(p);
    ASSERT_EQ(cells.size(), marks.size());
    for (int s = 0; s < kSectors; s++) {
        ASSERT_NE(cells[s], nullptr);
        EXPECT_EQ(cells[s]->has_class("lost"), lost_sectors.count(s) == 1 && marks[s] != 'X') << "sector " << s;
    }
}

// A small file gets one cell a block; the picture of every outcome, header
// lost included, is well-formed and names its verdict.
TEST(InspectSvg, one_cell_a_block_for_a_small_file_and_every_outcome_drawn) {
    fdtest::TempDir dir;
    const fdtest::Bytes data = fdtest::random_bytes(20000, 84);
    const int blocks = fd::blocks_for_length(20000);
    const struct {
        const char* name;
        std::set<int> lost;
        std::string verdict;
    } cases[] = {
        {"clean", {}, "Verdict: clean"},
        {"a lost block", {40}, "Verdict: not recoverable"},
        {"the header lost", {0}, "Verdict: not recoverable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fdtest::Recording r = fdtest::Recording::of(data, "SMALL.BIN");
        std::mt19937 rng(85);
        for (int k : c.lost) r.corrupt_block(k, 12, rng);
        fdtest::write_file(dir / "disk.img", r.physical());
        const fdtest::RunResult res =
            fdtest::run_program({FDTOOL_PROGRAM, "inspect", dir / "disk.img", "--svg", dir / "map.svg", "--force"}, {});
        ASSERT_NE(res.exit_status, 3) << res.err;
        const Picture p = read_picture(dir / "map.svg");
        EXPECT_EQ(report_line(res.out, "Verdict: "), c.verdict);
        EXPECT_TRUE(p.has_text(c.verdict));
        EXPECT_NE(p.title().find(c.verdict), std::string::npos) << p.title();
        EXPECT_TRUE(p.has_text(report_line(res.out, "Stored file: ")));
        if (c.lost.count(0)) {
            // nothing is known past block 0: the strip is that block alone
            expect_strip(p, {"lost"}, true);
            EXPECT_TRUE(p.has_text("length unknown"));
            continue;
        }
        std::vector<std::string> states(blocks, "clean");
        for (int k : c.lost) states[k] = "lost";
        expect_strip(p, states, true);
    }
}

// Markup characters and a byte that is not UTF-8 (a DOS code page letter) in
// the stored name are written so that the picture stays well-formed.
TEST(InspectSvg, a_stored_name_with_markup_and_a_code_page_letter_stays_well_formed) {
    fdtest::TempDir dir;
    fdtest::write_file(dir / "disk.img", fdtest::Recording::of(fdtest::random_bytes(1000, 86), "A&B<\"C\">\xE9.TXT").physical());
    const fdtest::RunResult res = fdtest::run_program({FDTOOL_PROGRAM, "inspect", dir / "disk.img", "--svg", dir / "map.svg"}, {});
    ASSERT_EQ(res.exit_status, 0) << res.err;
    const Picture p = read_picture(dir / "map.svg");
    EXPECT_NE(p.title().find("'A&B<\"C\">\\xE9.TXT'"), std::string::npos) << p.title();
    const std::string why = fdtest::rsvg_convert_missing();
    if (!why.empty()) GTEST_SKIP() << why << ": the picture's rendering is not checked";
    EXPECT_EQ(fdtest::render_svg(dir / "map.svg", dir / "map.png"), "");
}

// librsvg renders the picture into a PNG of the picture's size.
TEST(InspectSvg, renders_with_librsvg) {
    const std::string why = fdtest::rsvg_convert_missing();
    if (!why.empty()) GTEST_SKIP() << why;
    fdtest::TempDir dir;
    fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(300000, 87), "RENDER.BIN");
    std::mt19937 rng(88);
    for (int k : {3, 4, 900}) r.corrupt_block(k, 12, rng);
    for (int k : {10, 11}) r.corrupt_block(k, 5, rng);
    r.destroy_chunk(200, 0);
    fdtest::write_file(dir / "disk.img", r.physical());
    const std::string map = fdtest::ddrescue_mapfile({200});
    fdtest::write_file(dir / "disk.map", fdtest::Bytes(map.begin(), map.end()));
    const fdtest::RunResult res = fdtest::run_program(
        {FDTOOL_PROGRAM, "inspect", dir / "disk.img", "--mapfile", dir / "disk.map", "--svg", dir / "map.svg"}, {});
    ASSERT_EQ(res.exit_status, 2) << res.err;
    const Picture p = read_picture(dir / "map.svg");
    ASSERT_EQ(fdtest::render_svg(dir / "map.svg", dir / "map.png"), "");
    const fdtest::Bytes png = fdtest::read_file(dir / "map.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_TRUE(fdtest::Bytes(png.begin(), png.begin() + 8) == (fdtest::Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    // the IHDR chunk's width and height, big-endian
    const auto be32 = [&](std::size_t at) {
        return static_cast<long>(png[at]) << 24 | static_cast<long>(png[at + 1]) << 16 | static_cast<long>(png[at + 2]) << 8 | png[at + 3];
    };
    EXPECT_EQ(be32(16), std::stol(p.elements[0].attribute("width")));
    EXPECT_EQ(be32(20), std::stol(p.elements[0].attribute("height")));
}

}  // namespace
