// fdrecover --keep-going past blocks beyond correction: exact output, every
// block that decodes in "datanew", those beyond correction as read (their
// bytes in unreadable sectors zero), the damaged ranges named, and nothing
// under the stored name.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "recording/block_walk.h"
#include "recording/diskette_layout.h"
#include "recording/file_ranges.h"
#include "tests/cli/recovery_cases.h"
#include "tests/support/failing_disk.h"

namespace {

using fdtest::Bytes;
using fdtest::Recording;
using fdtest::Scenario;

std::string bytes(std::int32_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string lost_line(std::int32_t first, std::int32_t last) {
    return "Beyond correction: bytes " + std::to_string(first) + " to " + std::to_string(last) + " of the file (" +
           bytes(last - first + 1) + "), left as read.\n";
}

std::string unverified_line(std::int32_t first, std::int32_t last) {
    return "May be wrong: bytes " + std::to_string(first) + " to " + std::to_string(last) + " of the file (" +
           bytes(last - first + 1) + "), rebuilt without check symbols to spare.\n";
}

std::string kept_line(int lost, int length, const std::string& share) {
    return std::to_string(lost) + " of the file's " + std::to_string(length) + " bytes (" + share +
           "%) could not be corrected; the file is in datanew, those bytes as read.\n";
}

std::string kept_without_header_line(int lost, int length, const std::string& share) {
    return "The name and length of the file could not be read (block 0 is beyond correction); " + std::to_string(lost) +
           " of the " + std::to_string(length) +
           " bytes in datanew (" + share + "%) could not be corrected and are as read, and the file may end before or "
           "after them.\n";
}

// The markers of blocks 0 .. blocks-1: X for a lost block, E for one
// corrected, . for a clean one every 80th.
std::string markers(int blocks, const std::set<int>& corrected, const std::set<int>& lost) {
    std::string out;
    for (int k = 0; k < blocks; k++) {
        if (lost.count(k))
            out += "X";
        else if (corrected.count(k))
            out += "E";
        else if (k % 80 == 0)
            out += ".";
    }
    return out;
}

// data with the payload of every lost block as the damaged recording holds it.
Bytes with_lost_as_read(const Bytes& data, const Recording& damaged, const std::set<int>& lost) {
    Bytes out = data;
    const auto length = static_cast<std::int32_t>(data.size());
    for (int k : lost) {
        const fd::FileRange r = fd::payload_range(k, length);
        const std::size_t from = 256 * static_cast<std::size_t>(k) + (k == 0 ? fd::HEADER_SIZE : 0);
        std::copy_n(damaged.logical.begin() + static_cast<long>(from), r.size, out.begin() + r.offset);
    }
    return out;
}

// Runs the program with --keep-going on the image (beside mapfile when
// given) and checks the scenario.
void run_keep_going(Scenario s, const std::string& mapfile = "") {
    fdtest::TempDir images, work;
    fdtest::write_file(images / "disk.img", s.image);
    std::vector<std::string> argv = {FDRECOVER_PROGRAM, images / "disk.img", "--keep-going"};
    if (!mapfile.empty()) {
        fdtest::write_file(images / "disk.map", Bytes(mapfile.begin(), mapfile.end()));
        argv.insert(argv.end(), {"--mapfile", images / "disk.map"});
    }
    s.options.cwd = work.path();
    fdtest::expect_outcome(s, fdtest::run_program(argv, s.options), work);
}

struct LostBlocksCase {
    const char* name;
    std::size_t length;
    std::set<int> lost;       // 12 wrong symbols each
    std::set<int> corrected;  // 5 wrong symbols each
    std::string err;          // the range lines and the last line
};

void PrintTo(const LostBlocksCase& c, std::ostream* os) { *os << c.name; }

// 5000 bytes: blocks 0 .. 21, the last one 148 bytes; 30000 bytes: blocks
// 0 .. 129, the last one 92 bytes from byte 29908.
const LostBlocksCase kLostBlocks[] = {
    {"one_block", 5000, {5}, {}, lost_line(1140, 1371) + kept_line(232, 5000, "4.7")},
    {"adjacent_blocks_merged_and_the_last_block_cut", 30000, {7, 8, 80, 129}, {10, 79, 81},
     lost_line(1604, 2067) + lost_line(18540, 18771) + lost_line(29908, 29999) + kept_line(788, 30000, "2.7")},
    {"every_block_but_the_header", 1000, {1, 2, 3, 4}, {0},
     lost_line(212, 999) + kept_line(788, 1000, "78.8")},
    {"a_last_block_of_one_byte", 213, {1}, {}, lost_line(212, 212) + kept_line(1, 213, "0.5")},
};

class KeepGoing : public ::testing::TestWithParam<LostBlocksCase> {};

TEST_P(KeepGoing, every_block_that_decodes_and_the_lost_ones_as_read) {
    const LostBlocksCase& c = GetParam();
    const Bytes data = fdtest::random_bytes(c.length, 71);
    Recording r = Recording::of(data, "KEPT.BIN");
    std::mt19937 rng(72);
    for (int k : c.lost) r.corrupt_block(k, 12, rng);
    for (int k : c.corrected) r.corrupt_block(k, 5, rng);
    Scenario s;
    s.image = r.physical();
    s.out = fdtest::kProgress + markers(fd::blocks_for_length(static_cast<std::int32_t>(c.length)), c.corrected, c.lost);
    s.err = c.err;
    s.files["datanew"] = with_lost_as_read(data, r, c.lost);
    run_keep_going(s);
}

INSTANTIATE_TEST_SUITE_P(LostBlocks, KeepGoing, ::testing::ValuesIn(kLostBlocks),
                         [](const ::testing::TestParamInfo<LostBlocksCase>& i) { return std::string(i.param.name); });

// Without the header every block of the image is decoded; "datanew" holds
// block 0's payload as read and every later payload up to the last block
// that decodes to data (the writer fills the rest of the image with zero
// blocks).  Lost blocks past it, the file's own or not, are not taken.
TEST(KeepGoing, without_the_header_the_blocks_up_to_the_last_that_holds_data) {
    const struct {
        const char* name;
        std::set<int> lost;
        std::int32_t kept;  // bytes in datanew
        std::string err;
    } cases[] = {
        // 5000 bytes end 148 bytes into block 21, the rest of it zero
        {"only block 0", {0}, 212 + 21 * 232,
         lost_line(0, 211) + kept_without_header_line(212, 5084, "4.2")},
        {"the last two blocks and one past the file too", {0, 3, 20, 21, 100}, 212 + 19 * 232,
         lost_line(0, 211) + lost_line(676, 907) + kept_without_header_line(444, 4620, "9.7")},
    };
    const Bytes data = fdtest::random_bytes(5000, 73);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r = Recording::of(data, "LOST.HDR");
        std::mt19937 rng(74);
        for (int k : c.lost) r.corrupt_block(k, 12, rng);
        Bytes padded = data;
        padded.resize(fd::MAX_FILE_LENGTH, 0);
        Bytes kept = with_lost_as_read(padded, r, c.lost);
        kept.resize(static_cast<std::size_t>(c.kept));
        Scenario s;
        s.image = r.physical();
        s.out = fdtest::kProgress + markers(fd::BLOCK_COUNT, {}, c.lost);
        s.err = c.err;
        s.files["datanew"] = kept;
        run_keep_going(s);
    }
}

// Chunks 256 .. 285 unreadable, their bytes garbage in the image and marked
// in the mapfile: block 0 holds none of them; a block with up to 23 symbols
// there is rebuilt by the erasure retry (unverified past 19), one with more
// is lost, its payload as read but its bytes in the unreadable chunks zero.
TEST(KeepGoing, unreadable_bytes_of_a_lost_block_are_zero_and_the_retry_is_used) {
    std::set<int> bad;
    for (int n = 256; n < 286; n++) bad.insert(n);
    const Bytes data = fdtest::random_bytes(60000, 75);
    const auto length = static_cast<std::int32_t>(data.size());
    Recording r = Recording::of(data, "ZEROS.BIN");
    for (int n : bad) r.destroy_chunk(n, 0xAA);
    std::set<int> corrected, unverified, lost;
    Bytes expected = data;
    for (int k = 0; k < fd::blocks_for_length(length); k++) {
        int hits = 0;
        for (int t = 0; t < fd::RS_N; t++) hits += static_cast<int>(bad.count(fd::chunk_of(k, t)));
        if (hits == 0) continue;
        if (hits <= fd::RS_CHECK) {
            corrected.insert(k);
            if (fd::RS_CHECK - hits < fd::RETRY_SPARE_CHECKS) unverified.insert(k);
            continue;
        }
        lost.insert(k);
        const fd::FileRange range = fd::payload_range(k, length);
        for (int t = 0; t < range.size; t++)
            expected[range.offset + t] = bad.count(fd::chunk_of(k, t)) ? 0 : r.block(k)[t];
    }
    ASSERT_FALSE(lost.empty());
    ASSERT_FALSE(unverified.empty());
    Scenario s;
    s.image = r.physical();
    s.out = fdtest::kProgress + markers(fd::blocks_for_length(length), corrected, lost);
    for (int n : bad) s.err += "Defective sector: " + std::to_string(fd::first_sector_of_chunk(n)) + "\n";
    const std::vector<fd::FileRange> lost_ranges = fd::block_ranges({lost.begin(), lost.end()}, length);
    for (const fd::FileRange& range : lost_ranges) s.err += lost_line(range.offset, range.end() - 1);
    for (const fd::FileRange& range : fd::block_ranges({unverified.begin(), unverified.end()}, length))
        s.err += unverified_line(range.offset, range.end() - 1);
    const auto lost_bytes = static_cast<int>(fd::bytes_in(lost_ranges));
    const long tenths = (1000L * lost_bytes + length - 1) / length;
    s.err += kept_line(lost_bytes, length, std::to_string(tenths / 10) + "." + std::to_string(tenths % 10));
    s.files["datanew"] = expected;
    run_keep_going(s, fdtest::ddrescue_mapfile(bad));
}

// Read from a device whose sectors fail, the run reads the failed chunks
// again one sector at a time as it does without the option: the blocks the
// salvage saves come back, and only a block damaged beyond any reading is
// lost.
TEST(KeepGoing, the_salvage_saves_what_it_can) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    std::mt19937 pick(62);
    const std::set<int> sectors = fdtest::scattered_sectors(60, pick);
    constexpr std::size_t kLength = 300000;
    Scenario s = fdtest::with_lost_sectors(sectors, 76, kLength, fdtest::LostAs::salvaged);
    const Bytes data = s.files.at("SECTORS.BIN");
    // block 700: 12 wrong symbols in sectors that read
    Recording r = Recording::of(data, "SECTORS.BIN");
    std::mt19937 rng(77);
    int wrong = 0;
    for (int t = 0; t < fd::RS_N && wrong < 12; t += 7) {
        if (sectors.count(fd::sector_of(700, t))) continue;
        r.corrupt(256 * 700 + t, rng);
        wrong++;
    }
    s.image = r.physical();
    // the salvage goes on for block 700, which it cannot save: its reading
    // as the run walks, past the lost block
    std::set<int> failed;
    for (int sector : sectors) failed.insert(fd::chunk_of_sector(sector));
    const fdtest::SalvagedReading salvaged =
        fdtest::read_as_salvaged(s.image, sectors, failed, {}, 2, fd::AtLostBlock::hand_on_all);
    s.err.clear();
    for (int chunk : failed) s.err += "Defective sector: " + std::to_string(fd::first_sector_of_chunk(chunk)) + "\n";
    s.err += fdtest::salvage_summary(salvaged.read, salvaged.tried);
    // without the salvage most of the file would be lost
    fd::UnreadableMap chunks;
    Bytes captured = s.image;
    for (int sector : sectors) {
        chunks.mark_chunk(fd::chunk_of_sector(sector));
        std::fill_n(captured.begin() + fd::CHUNK_SIZE * fd::chunk_of_sector(sector), fd::CHUNK_SIZE, 0);
    }
    Bytes logical(fd::IMAGE_SIZE);
    ASSERT_TRUE(fdtest::walk_would_lose_the_file(captured.data(), logical.data(), chunks));

    fdtest::FailingDisk disk(s.image, sectors, fdtest::FailingDisk::Bad::sectors);
    fdtest::TempDir work;
    s.options.cwd = work.path();
    const fdtest::RunResult res = fdtest::run_program({FDRECOVER_PROGRAM, disk.path(), "--keep-going"}, s.options);
    const fd::FileRange block = fd::payload_range(700, static_cast<std::int32_t>(kLength));
    EXPECT_EQ(res.err, s.err + lost_line(block.offset, block.end() - 1) + kept_line(232, 300000, "0.1"));
    EXPECT_EQ(std::count(res.out.begin(), res.out.end(), 'X'), 1) << res.out;
    EXPECT_EQ(work.entries(), std::vector<std::string>{"datanew"});
    Bytes expected = with_lost_as_read(data, r, {700});
    for (int t = 0; t < block.size; t++) {
        if (sectors.count(fd::sector_of(700, t))) expected[block.offset + t] = 0;
    }
    EXPECT_TRUE(fdtest::read_file(work / "datanew") == expected);
}

}  // namespace
