// The native program on a device whose single sectors really fail with EIO
// (read around the page cache, so that a good sector beside a bad one
// reads), and on the same damage as ddrescue leaves it: an image with zeros
// in the bad sectors and a mapfile that marks them.  The patterns are the
// ways ageing diskettes fail: scattered bad sectors, a radial scratch (the
// same sector of consecutive tracks), whole tracks.  Each is beyond what the
// failed chunks as erasures can take, and comes back bit for bit.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "recording/diskette_layout.h"
#include "recording/unreadable_map.h"
#include "recording/block_walk.h"
#include "tests/cli/recovery_cases.h"
#include "tests/support/failing_disk.h"

namespace {

struct SectorPattern {
    const char* name;
    std::set<int> lost;
    bool needs_salvage;  // beyond what the failed chunks as erasures take
};

void PrintTo(const SectorPattern& p, std::ostream* os) { *os << p.name; }

std::set<int> scattered(int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    return fdtest::scattered_sectors(n, rng);
}

using fdtest::radial_scratch;
using fdtest::whole_tracks;

const SectorPattern kPatterns[] = {
    {"five_scattered_sectors", scattered(5, 61), false},
    {"sixty_scattered_sectors", scattered(60, 62), true},
    {"ninety_scattered_sectors", scattered(90, 64), true},
    {"radial_scratch_over_40_tracks", radial_scratch(10, 40, 7), true},
    {"radial_scratch_over_72_tracks", radial_scratch(81, 72, 13), true},
    // within the first 230 chunks, so that a block's symbols lie in all 25
    // failed chunks, and starting in each sector column as often
    {"eight_whole_tracks", whole_tracks({4, 10, 25, 31, 44, 63, 86, 101}), true},
};

constexpr std::size_t kLength = fd::MAX_FILE_LENGTH;

class BadSectors : public ::testing::TestWithParam<SectorPattern> {};

// The pattern is what it says: beyond the chunk erasures or not.
TEST_P(BadSectors, needs_the_salvage_as_it_says) {
    const SectorPattern& p = GetParam();
    fdtest::Scenario s = fdtest::with_lost_sectors(p.lost, 60, kLength, fdtest::LostAs::mapfile);
    fd::UnreadableMap chunks;
    fdtest::Bytes captured = s.image;
    for (int sector : p.lost) {
        const int chunk = fd::chunk_of_sector(sector);
        chunks.mark_chunk(chunk);
        std::fill_n(captured.begin() + fd::CHUNK_SIZE * chunk, fd::CHUNK_SIZE, 0);
    }
    fdtest::Bytes logical(fd::IMAGE_SIZE);
    EXPECT_EQ(fdtest::walk_would_lose_the_file(captured.data(), logical.data(), chunks), p.needs_salvage);
}

TEST_P(BadSectors, from_the_device_the_salvage_brings_the_file_back) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fdtest::Scenario s = fdtest::with_lost_sectors(
        GetParam().lost, 60, kLength, GetParam().needs_salvage ? fdtest::LostAs::salvaged : fdtest::LostAs::failed_chunks);
    fdtest::FailingDisk disk(s.image, GetParam().lost, fdtest::FailingDisk::Bad::sectors);
    fdtest::TempDir work;
    s.options.cwd = work.path();
    fdtest::expect_outcome(s, fdtest::run_program({FDRECOVER_PROGRAM, disk.path()}, s.options), work);
}

TEST_P(BadSectors, through_a_ddrescue_mapfile) {
    fdtest::Scenario s = fdtest::with_lost_sectors(GetParam().lost, 60, kLength, fdtest::LostAs::mapfile);
    for (int sector : GetParam().lost) std::fill_n(s.image.begin() + fd::SECTOR_SIZE * sector, fd::SECTOR_SIZE, 0);
    fdtest::expect_outcome_through_mapfile(FDRECOVER_PROGRAM, s, fdtest::ddrescue_mapfile_of_sectors(GetParam().lost));
}

// fdtool inspect reads as fdrecover does, the salvage included, but every
// sector of the failed chunks once, not only those the file needs: the
// sectors that stay unreadable, shown one by one, are those that cannot be
// read, and the file is found recoverable.
TEST_P(BadSectors, inspect_reads_like_the_recovery) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const SectorPattern& p = GetParam();
    fdtest::Scenario s = fdtest::with_lost_sectors(p.lost, 60, kLength, fdtest::LostAs::mapfile);
    fdtest::FailingDisk disk(s.image, p.lost, fdtest::FailingDisk::Bad::sectors);
    const fdtest::RunResult r = fdtest::run_program({FDTOOL_PROGRAM, "inspect", disk.path()}, {});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;  // damaged but fully recoverable
    std::set<int> chunks;
    for (int sector : p.lost) chunks.insert(fd::chunk_of_sector(sector));
    const int tried = 8 * static_cast<int>(chunks.size());
    const int lost = static_cast<int>(p.lost.size());
    const std::string salvage = "Salvage: " + std::to_string(tried - lost) + " of the " + std::to_string(tried) +
                                " unreadable sectors read again, one at a time\n";
    EXPECT_EQ(r.out.find(salvage) != std::string::npos, p.needs_salvage) << r.out;
    const std::string sectors = "Sectors: " + std::to_string(p.needs_salvage ? tried - lost : 0) +
                                " of the failed chunks read, " + std::to_string(p.needs_salvage ? lost : tried) +
                                " unreadable:";
    EXPECT_NE(r.out.find(sectors), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Verdict: damaged but fully recoverable; make a new copy\n"), std::string::npos) << r.out;
}

// The commonest copy: dd conv=noerror,sync, zeros where a sector could not
// be read and no list of them.  The zeroed sectors are taken as erasures
// where a block needs them, so the copy recovers as the same copy beside an
// exact mapfile does; nothing is said of sectors no one knows were bad.
TEST_P(BadSectors, a_copy_without_its_map) {
    fdtest::Scenario s = fdtest::with_lost_sectors(GetParam().lost, 60, kLength, fdtest::LostAs::mapfile);
    for (int sector : GetParam().lost) std::fill_n(s.image.begin() + fd::SECTOR_SIZE * sector, fd::SECTOR_SIZE, 0);
    s.err.clear();
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", s.image);
    fdtest::TempDir work;
    s.options.cwd = work.path();
    fdtest::expect_outcome(s, fdtest::run_program({FDRECOVER_PROGRAM, images / "disk.img"}, s.options), work);
}

// fdtool inspect shows the zeroed sectors as suspect and counts them in its
// margin by sector; beside the mapfile the mapfile says what was read.
TEST_P(BadSectors, inspect_shows_a_copys_fill_as_suspect) {
    const SectorPattern& p = GetParam();
    fdtest::Scenario s = fdtest::with_lost_sectors(p.lost, 60, kLength, fdtest::LostAs::mapfile);
    for (int sector : p.lost) std::fill_n(s.image.begin() + fd::SECTOR_SIZE * sector, fd::SECTOR_SIZE, 0);
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", s.image);
    const std::string map = fdtest::ddrescue_mapfile_of_sectors(p.lost);
    fdtest::write_file(images / "disk.map", fdtest::Bytes(map.begin(), map.end()));
    const std::string suspect = "Suspect: " + std::to_string(p.lost.size()) + " sectors of the file read as one byte";

    const fdtest::RunResult alone = fdtest::run_program({FDTOOL_PROGRAM, "inspect", images / "disk.img"}, {});
    EXPECT_EQ(alone.exit_status, 1) << alone.out << alone.err;  // damaged but fully recoverable
    EXPECT_NE(alone.out.find(suspect), std::string::npos) << alone.out;
    EXPECT_NE(alone.out.find("'?' suspect"), std::string::npos) << alone.out;
    EXPECT_NE(alone.out.find("Erasure margin by sector: "), std::string::npos) << alone.out;
    EXPECT_NE(alone.out.find("in unreadable or suspect sectors"), std::string::npos) << alone.out;

    const fdtest::RunResult beside =
        fdtest::run_program({FDTOOL_PROGRAM, "inspect", images / "disk.img", "--mapfile", images / "disk.map"}, {});
    EXPECT_EQ(beside.exit_status, 1) << beside.out << beside.err;
    EXPECT_EQ(beside.out.find("Suspect:"), std::string::npos) << beside.out;
}

INSTANTIATE_TEST_SUITE_P(Sectors, BadSectors, ::testing::ValuesIn(kPatterns),
                         [](const ::testing::TestParamInfo<SectorPattern>& i) { return std::string(i.param.name); });

// A file that holds long runs of zeros fills whole sectors with them, and
// those read as a copy's fill: they must change nothing for the blocks that
// correct without them.  400 KB of zeros amid random data, and blocks with
// 11 errors each (all the code takes) in and around the zeros.
TEST(BadSectors, a_file_with_long_runs_of_zeros_comes_back_as_before) {
    fdtest::Bytes data = fdtest::random_bytes(1000000, 66);
    std::fill_n(data.begin() + 300000, 400000, 0);
    fdtest::Recording r = fdtest::Recording::of(data, "ZEROS.BIN");
    const fdtest::Bytes clean = r.logical;
    std::mt19937 rng(67);
    for (int k = 1000; k < 3600; k += 37) r.corrupt_block(k, 11, rng);
    const fdtest::Bytes image = r.physical();
    fdtest::Recording as_read;
    as_read.logical = fdtest::Bytes(fd::IMAGE_SIZE);
    fd::deinterleave_image(image.data(), as_read.logical.data());

    fdtest::Scenario s;
    s.image = image;
    s.out = fdtest::kProgress + fdtest::markers(data.size(), fdtest::damaged_blocks(clean, as_read.logical)) +
            fdtest::created("ZEROS.BIN", data.size());
    s.files["ZEROS.BIN"] = data;
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", s.image);
    fdtest::TempDir work;
    s.options.cwd = work.path();
    fdtest::expect_outcome(s, fdtest::run_program({FDRECOVER_PROGRAM, images / "disk.img"}, s.options), work);
}

// One bad sector in many chunks: the failed chunks leave zeros, and the zero
// word is a codeword.  Block 0 then "decodes" into a header of length 0 and
// no name (every chunk failed), or is "corrected" to the zero word (244 of
// its 255 symbols zero); neither may stand, and the salvage brings the file
// back from the sectors that read.
struct OneSectorPerChunk {
    const char* name;
    int chunks;  // sector 8c+7 of chunks 0 .. chunks-1 is bad
};

void PrintTo(const OneSectorPerChunk& c, std::ostream* os) { *os << c.name; }

class ZerosAreNotData : public ::testing::TestWithParam<OneSectorPerChunk> {};

std::set<int> last_sector_of_chunks(int chunks) {
    std::set<int> lost;
    for (int c = 0; c < chunks; c++) lost.insert(fd::first_sector_of_chunk(c) + 7);
    return lost;
}

TEST_P(ZerosAreNotData, the_captured_blocks_would_lose_the_file) {
    const std::set<int> lost = last_sector_of_chunks(GetParam().chunks);
    fdtest::Scenario s = fdtest::with_lost_sectors(lost, 65, 300000, fdtest::LostAs::failed_chunks);
    fd::UnreadableMap chunks;
    for (int c = 0; c < GetParam().chunks; c++) {
        chunks.mark_chunk(c);
        std::fill_n(s.image.begin() + fd::CHUNK_SIZE * c, fd::CHUNK_SIZE, 0);
    }
    fdtest::Bytes logical(fd::IMAGE_SIZE);
    EXPECT_TRUE(fdtest::walk_would_lose_the_file(s.image.data(), logical.data(), chunks));
}

TEST_P(ZerosAreNotData, from_the_device_the_salvage_brings_the_file_back) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const std::set<int> lost = last_sector_of_chunks(GetParam().chunks);
    fdtest::Scenario s = fdtest::with_lost_sectors(lost, 65, 300000, fdtest::LostAs::salvaged);
    fdtest::FailingDisk disk(s.image, lost, fdtest::FailingDisk::Bad::sectors);
    fdtest::TempDir work;
    s.options.cwd = work.path();
    fdtest::expect_outcome(s, fdtest::run_program({FDRECOVER_PROGRAM, disk.path()}, s.options), work);
}

INSTANTIATE_TEST_SUITE_P(Sectors, ZerosAreNotData,
                         ::testing::Values(OneSectorPerChunk{"every_chunk", fd::CHUNK_COUNT},
                                           OneSectorPerChunk{"chunks_0_to_243", 244}),
                         [](const ::testing::TestParamInfo<OneSectorPerChunk>& i) { return std::string(i.param.name); });

// Chunks that fail on their first reads and read on a later one: 30 of them
// are beyond what erasures verify.  Read directly, each would fail the
// capture's read and the salvage's first read of it again, and come back
// in the second pass; an image file's chunks are read buffered in the first
// pass, whose failed read the kernel tries once more, so the salvage's
// direct reads find them readable at once and one pass is enough.
TEST(BadSectors, chunks_that_read_on_a_later_try_come_back) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const std::set<int> chunks = fdtest::chunks_read_on_a_later_try();
    const fdtest::Bytes image = fdtest::Recording::of(fdtest::random_bytes(300000, 63), "SECTORS.BIN").physical();
    EXPECT_FALSE(fdtest::read_as_salvaged(image, {}, chunks, chunks, 0).recovered)
        << "read directly, one pass is not enough";
    for (const char* retries : {"2", "0"}) {
        fdtest::Scenario s = fdtest::with_lost_sectors({}, 63, 300000, fdtest::LostAs::salvaged, chunks, false);
        fdtest::FailingDisk disk(s.image, chunks, fdtest::FailingDisk::Bad::chunks_on_first_read);
        fdtest::TempDir work;
        s.options.cwd = work.path();
        fdtest::expect_outcome(s, fdtest::run_program({FDRECOVER_PROGRAM, "--retries", retries, disk.path()}, s.options),
                               work);
    }
}

}  // namespace

namespace {

// --gentle reads only the sectors that hold the file: a 30,000-byte file
// lies in the first sector of every chunk, so bad sectors elsewhere are
// never asked for, nothing fails and the rest of the diskette is said to be
// left unread.  From an image file and from a device whose sectors fail.
TEST(BadSectors, gentle_reads_only_the_sectors_of_the_file) {
    const fdtest::Bytes data = fdtest::random_bytes(30000, 65);
    const fdtest::Bytes image = fdtest::Recording::of(data, "GENTLE.BIN").physical();
    std::set<int> lost;
    for (int s : scattered(90, 66)) {
        if (s % fd::SECTORS_PER_CHUNK != 0) lost.insert(s);
    }
    for (const bool from_device : {false, true}) {
        std::unique_ptr<fdtest::FailingDisk> disk;
        fdtest::TempDir images;
        std::string path = images / "disk.img";
        if (from_device) {
            const std::string why = fdtest::FailingDisk::unavailable();
            if (!why.empty()) GTEST_SKIP() << why;
            disk = std::make_unique<fdtest::FailingDisk>(image, lost, fdtest::FailingDisk::Bad::sectors);
            path = disk->path();
        } else {
            fdtest::write_file(path, image);
        }
        fdtest::TempDir work;
        fdtest::RunOptions options;
        options.cwd = work.path();
        const fdtest::RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, "--gentle", path}, options);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "Left 2520 of the 2880 sectors unread: they hold nothing of the file.\n") << from_device;
        const std::string tail = fdtest::markers(data.size()) + fdtest::created("GENTLE.BIN", data.size());
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
        EXPECT_EQ(r.out.rfind("099/100"), r.out.size() - tail.size() - 7) << "the count ends at 099";
        EXPECT_EQ(work.entries(), std::vector<std::string>{"GENTLE.BIN"});
        EXPECT_TRUE(fdtest::read_file(work / "GENTLE.BIN") == data);
    }
}

}  // namespace
