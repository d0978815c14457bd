// The picture fdtool inspect --svg draws, read back: one cell per sector,
// placed by cylinder (left to right) and by head and sector (top to bottom),
// coloured as the text map marks it, and red exactly for the sectors the
// mapfile marks unread.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "tests/cli/recovery_cases.h"
#include "tests/support/failing_disk.h"

namespace {

constexpr int kCylinders = 80, kHeads = 2, kSectorsPerTrack = 18;
constexpr int kSectors = kCylinders * kHeads * kSectorsPerTrack;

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

// The sector cells of the picture: their fills, by sector.  Cells are the
// rectangles of the cell size; a cell's cylinder is the rank of its x among
// the cells' x, its head and sector the rank of its y.
std::vector<std::string> svg_cells(const std::string& svg) {
    const std::regex rect(R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="([^"]+)"[^>]*/>)re");
    std::map<std::pair<int, int>, std::string> cells;
    std::set<int> xs, ys;
    for (auto i = std::sregex_iterator(svg.begin(), svg.end(), rect); i != std::sregex_iterator(); ++i) {
        const int x = std::stoi((*i)[1]), y = std::stoi((*i)[2]);
        EXPECT_TRUE(cells.emplace(std::make_pair(x, y), (*i)[5]).second) << "two cells at " << x << "," << y;
        xs.insert(x);
        ys.insert(y);
    }
    EXPECT_EQ(xs.size(), static_cast<std::size_t>(kCylinders));
    EXPECT_EQ(ys.size(), static_cast<std::size_t>(kHeads * kSectorsPerTrack));
    std::vector<std::string> fills(kSectors);
    if (xs.size() != kCylinders || ys.size() != kHeads * kSectorsPerTrack) return fills;
    const std::vector<int> x_rank(xs.begin(), xs.end()), y_rank(ys.begin(), ys.end());
    for (const auto& cell : cells) {
        const int c = static_cast<int>(std::find(x_rank.begin(), x_rank.end(), cell.first.first) - x_rank.begin());
        const int row = static_cast<int>(std::find(y_rank.begin(), y_rank.end(), cell.first.second) - y_rank.begin());
        const int h = row / kSectorsPerTrack, s = row % kSectorsPerTrack;
        fills[(c * kHeads + h) * kSectorsPerTrack + s] = cell.second;
    }
    return fills;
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
    const fdtest::Bytes bytes = fdtest::read_file(dir / "map.svg");
    const std::string svg(bytes.begin(), bytes.end());
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" ", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");

    const std::string marks = text_map(res.out);
    const std::vector<std::string> fills = svg_cells(svg);
    ASSERT_EQ(marks.size(), fills.size());
    const std::map<char, std::string> fill_of = {
        {'.', "#4caf50"}, {'e', "#ffb300"}, {'X', "#d32f2f"}, {'-', "#eeeeee"}};
    std::map<char, int> seen;
    for (int s = 0; s < kSectors; s++) {
        ASSERT_EQ(fill_of.count(marks[s]), 1u) << "sector " << s << " marked '" << marks[s] << "'";
        EXPECT_EQ(fills[s], fill_of.at(marks[s])) << "sector " << s;
        // red exactly where the mapfile marks the sector unread
        EXPECT_EQ(marks[s] == 'X', unread.count(s / 8) == 1) << "sector " << s;
        seen[marks[s]]++;
    }
    // the picture shows every kind: clean, corrected, unread, unused
    EXPECT_EQ(seen['X'], 24);
    EXPECT_GT(seen['e'], 0);
    EXPECT_GT(seen['.'], 0);
    EXPECT_GT(seen['-'], 0);
}

}  // namespace
