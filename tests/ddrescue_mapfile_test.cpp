// Reading GNU ddrescue mapfiles: which sectors (and so chunks) of the image
// count as unreadable, and which mapfiles are refused.
#include "io/ddrescue_mapfile.h"
#include "io/ddrescue_mapfile_writer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Asks about each chunk of the image in turn, so a comparison with the result catches a chunk
// marked by mistake as well as one missed.
std::set<int> chunks_of(const fd::UnreadableMap& f) {
    std::set<int> s;
    for (int n = 0; n < fd::CHUNK_COUNT; n++) {
        if (f.chunk_failed(n)) s.insert(n);
    }
    return s;
}

// The same walk at sector level. It is needed because a single unreadable sector already makes its
// whole chunk count as failed, which chunks_of() cannot tell from eight unreadable ones.
std::set<int> sectors_of(const fd::UnreadableMap& f) {
    std::set<int> s;
    for (int n = 0; n < fd::SECTOR_COUNT; n++) {
        if (f.sector_unreadable(n)) s.insert(n);
    }
    return s;
}

// A mapfile that must parse, with the marks it must leave. A chunk is 4096 bytes or 8 sectors of
// 512: an area at 0x7200 is byte 29184, so sector 57, in chunk 7. If the chunks listed are only
// partly unreadable, the sectors must be listed too, since an empty list stands for whole chunks.
struct GoodMap {
    const char* name;
    const char* text;
    std::set<int> unreadable;  // chunks
    std::set<int> sectors;     // unreadable sectors, when not every sector of those chunks
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoodMap. Failure messages then show the case's name instead of a dump of the struct.
void PrintTo(const GoodMap& m, std::ostream* os) { *os << m.name; }

// What ddrescue 1.27 writes for a diskette, then variations of it.
const GoodMap kGoodMaps[] = {
    {"everything_finished",
     "# Mapfile. Created by GNU ddrescue version 1.27\n"
     "# Command line: ddrescue /dev/fd0 disk.img disk.map\n"
     "# Start time:   2026-12-20 10:00:00\n"
     "# Current time: 2026-12-20 10:01:07\n"
     "# Finished\n"
     "# current_pos  current_status  current_pass\n"
     "0x00167E00     +               1\n"
     "#      pos        size  status\n"
     "0x00000000  0x00168000  +\n",
     {},
     {}},
    {"no_comments_decimal_no_pass",
     "0 +\n"
     "0 1474560 +\n",
     {},
     {}},
    {"all_five_status_characters",
     "0x00000000 ?\n"
     "0x00000000  0x00001000  +\n"  // chunk 0 read
     "0x00001000  0x00001000  ?\n"  // chunk 1 not tried
     "0x00002000  0x00001000  *\n"  // chunk 2 not trimmed
     "0x00003000  0x00001000  /\n"  // chunk 3 not scraped
     "0x00004000  0x00001000  -\n"  // chunk 4 bad sector
     "0x00005000  0x00163000  +\n",
     {1, 2, 3, 4},
     {}},
    {"areas_not_aligned_to_chunks",
     "0x0 /\n"
     "0x00000000  0x00007200  +\n"
     "0x00007200  0x00000200  -\n"   // one sector inside chunk 7
     "0x00007400  0x00002E00  +\n"
     "0x0000A200  0x00000E00  -\n"   // the end of chunk 10
     "0x0000B000  0x00000001  -\n"   // one byte at the start of chunk 11
     "0x0000B001  0x00006FFF  +\n"
     "0x00012000  0x00002001  ?\n"   // chunks 18, 19 and one byte of 20
     "0x00014001  0x00153FFF  +\n",
     {7, 10, 11, 18, 19, 20},
     {57, 81, 82, 83, 84, 85, 86, 87, 88, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158,
      159, 160}},
    {"last_chunk_and_an_area_past_the_image",
     "0x00168000 -\n"
     "0x00000000  0x00167FFF  +\n"
     "0x00167FFF  0x00010001  -\n",  // the last byte of the image and beyond
     {359},
     {2879}},
    {"crlf_line_ends_blank_lines_and_upper_case_hex",
     "# made on another system\r\n"
     "\r\n"
     "0X0 + 2\r\n"
     "0x0 0XAB000 +\r\n"
     "\r\n"
     "0xAB000 0x1000 -\r\n"
     "0xAC000 0xBC000 +\r\n",
     {0xAB},
     {}},
};

// Carries one entry of kGoodMaps per test. The map and the error string are locals of the test
// body, so no marks pass from one case to the next.
class GoodMapfile : public ::testing::TestWithParam<GoodMap> {};

TEST_P(GoodMapfile, marks_the_sectors_not_read_and_their_chunks) {
    fd::UnreadableMap bad;
    std::string error;
    // Stops here on a refusal, with the parser's reason shown, because the comparisons below mean
    // nothing for a map that was not filled.
    ASSERT_TRUE(fd::parse_ddrescue_mapfile(GetParam().text, bad, error)) << error;
    const std::set<int> expected = GetParam().unreadable;
    EXPECT_EQ(chunks_of(bad), expected);
    // The map's own count is checked apart from its per-chunk answers, so a chunk touched by two
    // areas and counted twice would show.
    EXPECT_EQ(bad.failed_chunks(), static_cast<int>(expected.size()));
    std::set<int> sectors = GetParam().sectors;
    // Fills in whole chunks where the case lists no sectors: chunks 1 to 4 become sectors 8 to 39,
    // 32 in all. A case with nothing unreadable adds none, and the set stays empty.
    if (sectors.empty()) {
        for (int n : expected) {
            for (int s = 8 * n; s < 8 * n + 8; s++) sectors.insert(s);
        }
    }
    EXPECT_EQ(sectors_of(bad), sectors);
    EXPECT_EQ(bad.unreadable_sectors(), static_cast<int>(sectors.size()));
}

// The case's name becomes the end of the test's name, so each name must be unique in the table and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Ddrescue, GoodMapfile, ::testing::ValuesIn(kGoodMaps),
                         [](const ::testing::TestParamInfo<GoodMap>& i) { return std::string(i.param.name); });

// A mapfile that must be refused, with the complete message expected. The text is compared
// exactly, so rewording a message in the parser means changing it here.
struct BadMap {
    const char* name;
    const char* text;
    const char* error;
};

void PrintTo(const BadMap& m, std::ostream* os) { *os << m.name; }

// Syntax and placement errors name their line, counted from 1 with the current position line
// included. Falling short of the image shows only after the last area, so that message gives the
// end reached instead: 0x167000 is 1470464, one chunk less than 1474560.
const BadMap kBadMaps[] = {
    {"empty", "", "no current position line and no areas"},
    {"only_comments", "# Mapfile\n# nothing else\n", "no current position line and no areas"},
    {"no_areas", "0x0 +\n", "its areas end at byte 0, short of the image's 1474560"},
    {"short_of_the_image", "0x0 +\n0x0 0x167000 +\n", "its areas end at byte 1470464, short of the image's 1474560"},
    {"current_line_missing", "0x0 0x168000 +\n",
     "line 1: expected the current position line 'pos status [pass]'"},
    {"unknown_current_status", "0x0 X\n0x0 0x168000 +\n",
     "line 1: expected the current position line 'pos status [pass]'"},
    {"unknown_area_status", "0x0 +\n0x0 0x168000 F\n",
     "line 2: expected an area line 'pos size status' (status one of ? * / - +)"},
    {"area_with_two_fields", "0x0 +\n0x0 0x168000\n",
     "line 2: expected an area line 'pos size status' (status one of ? * / - +)"},
    {"area_with_a_fourth_field", "0x0 +\n0x0 0x168000 + extra\n",
     "line 2: expected an area line 'pos size status' (status one of ? * / - +)"},
    {"bad_hex_digit", "0x0 +\n0x0 0x16G000 +\n",
     "line 2: expected an area line 'pos size status' (status one of ? * / - +)"},
    {"negative_number", "0x0 +\n0 -4096 -\n",
     "line 2: expected an area line 'pos size status' (status one of ? * / - +)"},
    {"bare_0x", "0x +\n0x0 0x168000 +\n", "line 1: expected the current position line 'pos status [pass]'"},
    {"number_too_large", "0x0 +\n0x0 0xFFFFFFFFFFFFFFFFFF +\n",
     "line 2: the number 0xFFFFFFFFFFFFFFFFFF is larger than any device"},
    // numbers that wrap around 2^64 when read digit by digit: to 1,474,560,560
    // (the image and more) and to 0
    {"size_that_wraps_to_past_the_image", "0x0 +\n0 18446744075184112176 +\n",
     "line 2: the number 18446744075184112176 is larger than any device"},
    {"size_of_exactly_2_to_the_64", "0x0 +\n0 18446744073709551616 +\n",
     "line 2: the number 18446744073709551616 is larger than any device"},
    {"hex_size_of_exactly_2_to_the_64", "0x0 +\n0x0 0x10000000000000000 +\n",
     "line 2: the number 0x10000000000000000 is larger than any device"},
    {"current_position_that_wraps", "18446744073709551617 +\n0 1474560 +\n",
     "line 1: the number 18446744073709551617 is larger than any device"},
    {"first_area_not_at_0", "0x0 +\n0x1000 0x167000 +\n",
     "line 2: the area does not start where the one before it ends"},
    {"gap_between_areas", "0x0 +\n0x0 0x1000 +\n0x2000 0x166000 +\n",
     "line 3: the area does not start where the one before it ends"},
    {"overlapping_areas", "0x0 +\n0x0 0x2000 +\n0x1000 0x167000 -\n",
     "line 3: the area does not start where the one before it ends"},
    {"area_of_size_0", "0x0 +\n0x0 0x0 -\n0x0 0x168000 +\n", "line 2: an area of size 0"},
    {"not_a_mapfile_at_all", "\x7f" "ELF\x02\x01\x01\n", "line 1: expected the current position line 'pos status [pass]'"},
};

// Carries one entry of kBadMaps per test, each starting from its own map.
class BadMapfile : public ::testing::TestWithParam<BadMap> {};

TEST_P(BadMapfile, is_refused_with_its_reason) {
    fd::UnreadableMap bad;
    bad.mark_chunk(42);  // left as it was on refusal
    std::string error;
    EXPECT_FALSE(fd::parse_ddrescue_mapfile(GetParam().text, bad, error));
    EXPECT_EQ(error, GetParam().error);
    // Chunk 42 alone must remain: an emptied map would lack it, and marks made before the faulty
    // line was met would add others.
    EXPECT_EQ(chunks_of(bad), std::set<int>{42});
}

INSTANTIATE_TEST_SUITE_P(Ddrescue, BadMapfile, ::testing::ValuesIn(kBadMaps),
                         [](const ::testing::TestParamInfo<BadMap>& i) { return std::string(i.param.name); });

// The reasons expected are the system's own texts for a missing file and for a directory. Both
// calls share one error string, so the second also has to replace what the first left there.
TEST(DdrescueMapfileLoad, reports_why_a_file_cannot_be_read) {
    fd::UnreadableMap bad;
    std::string error;
    EXPECT_FALSE(fd::load_ddrescue_mapfile("/nonexistent/disk.map", bad, error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(fd::load_ddrescue_mapfile("/", bad, error));
    EXPECT_EQ(error, "Is a directory");
}

// What the writer writes the reader reads back: its bad areas, wherever they
// start and end, and nothing else; a domain with no bad area is all read.
TEST(DdrescueMapfileWriter, read_back_as_written) {
    // Each bad range is a start and a length in bytes, and a sector counts as unreadable if any
    // byte of it is bad. The range {1000, 100} covers bytes 1000 to 1099 and crosses 1024, so it
    // marks sectors 1 and 2; {4096, 513} runs one byte past sector 8 into sector 9.
    const struct {
        const char* name;
        std::vector<fd::FileRange> bad;
        std::set<int> sectors;
    } cases[] = {
        {"nothing bad", {}, {}},
        {"first and last byte", {{0, 1}, {fd::IMAGE_SIZE - 1, 1}}, {0, fd::SECTOR_COUNT - 1}},
        {"across a sector boundary", {{1000, 100}, {4096, 513}}, {1, 2, 8, 9}},
        {"adjacent to the next", {{512, 512}, {1536, 10}}, {1, 3}},
    };
    for (const auto& c : cases) {
        const std::string text = fd::format_ddrescue_mapfile(fd::IMAGE_SIZE, c.bad, "a test");
        fd::UnreadableMap bad;
        std::string error;
        // A refusal ends the whole test, leaving later cases unrun, so the message carries the
        // case's name and the text that was written.
        ASSERT_TRUE(fd::parse_ddrescue_mapfile(text, bad, error)) << c.name << ": " << error << "\n" << text;
        EXPECT_EQ(sectors_of(bad), c.sectors) << c.name << "\n" << text;
    }
    // The exact text is checked on a domain of 300 bytes, which the parser would refuse as shorter
    // than the image. The gap between the two bad ranges becomes a read area from 100 (0x64) to
    // 200 (0xC8), and since the last range ends at 300, no read area follows it.
    EXPECT_EQ(fd::format_ddrescue_mapfile(300, {{0, 100}, {200, 100}}, "a test"),
              "# Mapfile. Created by a test\n"
              "# current_pos  current_status  current_pass\n"
              "0x00000000     +               1\n"
              "#      pos        size  status\n"
              "0x00000000  0x00000064  -\n"
              "0x00000064  0x00000064  +\n"
              "0x000000C8  0x00000064  -\n");
}

}  // namespace
