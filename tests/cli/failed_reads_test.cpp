// The native program on a device whose chosen chunks really fail with EIO,
// and on an image read beside a ddrescue mapfile that marks chunks unread.
#include <gtest/gtest.h>

#include <random>

#include "io/chunk_capture.h"
#include "recording/diskette_layout.h"
#include "tests/cli/failed_reads_cases.h"
#include "tests/cli/recovery_cases.h"
#include "tests/support/failing_disk.h"

namespace {

class FailedReads : public ::testing::TestWithParam<fdtest::FailedReadsCase> {};

TEST_P(FailedReads, reported_and_the_file_comes_back) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fdtest::Scenario s = fdtest::failed_reads_scenario(GetParam(), false);
    fdtest::FailingDisk disk(s.image, GetParam().bad);
    fdtest::TempDir work;
    s.options.cwd = work.path();
    fdtest::expect_outcome(s, fdtest::run_program({FDRECOVER_PROGRAM, disk.path()}, s.options), work);
}

// The same recordings as ddrescue leaves them: the unread areas zero in the
// image, marked in its mapfile.
TEST_P(FailedReads, through_a_ddrescue_mapfile) {
    const fdtest::Scenario s = fdtest::failed_reads_scenario(GetParam(), true);
    fdtest::expect_outcome_through_mapfile(FDRECOVER_PROGRAM, s, fdtest::ddrescue_mapfile(GetParam().bad));
}

INSTANTIATE_TEST_SUITE_P(Device, FailedReads, ::testing::ValuesIn(fdtest::failed_reads_cases()),
                         [](const ::testing::TestParamInfo<fdtest::FailedReadsCase>& i) {
                             return std::string(i.param.name);
                         });

// Chunks 256 .. 279 hold no byte of block 0 and one byte each of block 1: block
// 0 decodes, block 1 has 24 wrong symbols in failed chunks, one more erasure
// than the code takes.
TEST(FailedReads, twenty_four_chunks_in_one_block_are_beyond_correction) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    std::set<int> bad;
    for (int n = 256; n < 280; n++) bad.insert(n);
    const fdtest::Bytes data = fdtest::random_bytes(60000, 40);
    const fdtest::Recording r = fdtest::Recording::of(data, "LOST.BIN");
    fdtest::FailingDisk disk(r.physical(), bad);
    fdtest::TempDir work;
    fdtest::RunOptions options;
    options.cwd = work.path();
    const fdtest::RunResult res = fdtest::run_program({FDRECOVER_PROGRAM, disk.path()}, options);
    std::string err;
    for (int n : bad) err += "Defective sector: " + std::to_string(8 * n) + "\n";
    EXPECT_EQ(res.err, err + fdtest::salvage_summary(0, 8 * 24) + "File impaired beyond correction\n");
    EXPECT_EQ(res.out, fdtest::kProgress + ".");
    EXPECT_EQ(work.entries(), std::vector<std::string>{"datanew"});
    EXPECT_TRUE(fdtest::read_file(work / "datanew") == fdtest::Bytes(data.begin(), data.begin() + 212));
}

// A chunk's read fails when any part of it is unreadable, and is reported:
// here one sector of each bad chunk is lost and the rest of the chunk holds
// what the diskette holds.
TEST(Mapfile, a_sector_lost_marks_its_whole_chunk) {
    const fdtest::Bytes data = fdtest::random_bytes(30000, 41);
    fdtest::Recording r = fdtest::Recording::of(data, "PART.BIN");
    const fdtest::Bytes clean = r.logical;
    fdtest::Bytes image = r.physical();
    std::string map = "# Mapfile. Created by GNU ddrescue version 1.27\n0x00000000     +               1\n";
    char line[96];
    std::uint32_t pos = 0;
    std::string err;
    for (int n : {3, 77, 78, 150, 151, 152, 200, 201, 202, 203, 250, 251, 252, 300, 301, 359}) {
        const std::uint32_t lost = 4096u * n + 512u * (n % 8);
        if (lost > pos) {
            std::snprintf(line, sizeof line, "0x%08X  0x%08X  +\n", pos, lost - pos);
            map += line;
        }
        std::snprintf(line, sizeof line, "0x%08X  0x00000200  %c\n", lost, "?*/-"[n % 4]);
        map += line;
        pos = lost + 512;
        std::fill_n(image.begin() + lost, 512, 0);
        err += "Defective sector: " + std::to_string(8 * n) + "\n";
    }
    if (pos < 1474560u) {
        std::snprintf(line, sizeof line, "0x%08X  0x%08X  +\n", pos, 1474560u - pos);
        map += line;
    }
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", image);
    fdtest::write_file(images / "disk.map", fdtest::Bytes(map.begin(), map.end()));
    fdtest::Recording seen;
    seen.logical = fdtest::Bytes(1474560);
    fd::deinterleave_image(image.data(), seen.logical.data());

    fdtest::Scenario s;
    s.out = fdtest::kProgress + fdtest::markers(data.size(), fdtest::damaged_blocks(clean, seen.logical)) +
            fdtest::created("PART.BIN", data.size());
    s.err = err;
    s.files["PART.BIN"] = data;
    fdtest::TempDir work;
    s.options.cwd = work.path();
    fdtest::expect_outcome(
        s, fdtest::run_program({FDRECOVER_PROGRAM, "--mapfile", images / "disk.map", images / "disk.img"}, s.options),
        work);
}

// Only the lost sectors are erasures, not their whole chunks: 18 chunks lose
// their first sector and 18 others their second, so that the blocks in the
// first two sector columns each have 18 wrong symbols in 36 failed chunks,
// beyond what whole-chunk erasures take and within what sector erasures
// take and verify.
TEST(Mapfile, lost_sectors_cost_only_their_own_symbols) {
    std::set<int> sectors;
    for (int n = 0; n < 36; n++) sectors.insert(8 * (10 * n + 3) + n % 2);
    fdtest::Scenario s = fdtest::with_lost_sectors(sectors, 43, 300000, fdtest::LostAs::mapfile);
    for (int sector : sectors) std::fill_n(s.image.begin() + fd::SECTOR_SIZE * sector, fd::SECTOR_SIZE, 0);
    fdtest::expect_outcome_through_mapfile(FDRECOVER_PROGRAM, s, fdtest::ddrescue_mapfile_of_sectors(sectors));
}

// ddrescue leaves its image short when the last sectors never read, its
// mapfile still covering the whole diskette: the sectors the image holds
// in its last chunk are read, the missing tail is unreadable and nothing
// more.  Eight whole tracks lost, the last two among them: with the whole
// of chunk 355 lost as well the file could not be verified.
TEST(Mapfile, a_short_image_loses_only_its_missing_tail) {
    const std::set<int> lost = fdtest::whole_tracks({12, 20, 41, 123, 136, 153, 158, 159});
    fdtest::Scenario s = fdtest::with_lost_sectors(lost, 60, fd::MAX_FILE_LENGTH, fdtest::LostAs::mapfile);
    for (int sector : lost) std::fill_n(s.image.begin() + fd::SECTOR_SIZE * sector, fd::SECTOR_SIZE, 0);
    s.image.resize(fd::SECTOR_SIZE * fd::sector_at(79, 0, 0));  // the image ends where track 158 begins
    s.err += "The image is " + std::to_string(s.image.size()) +
             " bytes, not 1474560: a copy that left out unreadable blocks shifts everything after them, so the file "
             "may come back wrong.\n";
    fdtest::expect_outcome_through_mapfile(FDRECOVER_PROGRAM, s, fdtest::ddrescue_mapfile_of_sectors(lost));
}

#ifndef FDRECOVER_SANITIZED
// A device that has gone (here an image whose reads from the second on fail
// with the error given: its first run of chunks reads, the run after it
// fails) ends the reading at once, with one line, and the run goes on with
// what it has: no further read, no salvage.  (fdtool inspect alike.)
TEST(GoneDevice, ends_the_reading_at_once) {
    const int gone_at = fd::RUN_CHUNKS * fd::SECTORS_PER_CHUNK;  // the first sector of the failed run
    for (const char* error : {"ENXIO", "ENODEV", "ENOMEDIUM"}) {
        SCOPED_TRACE(error);
        const fdtest::Bytes data = fdtest::random_bytes(60000, 44);
        fdtest::TempDir images;
        fdtest::write_file(images / "disk.img", fdtest::Recording::of(data, "GONE.BIN").physical());
        fdtest::TempDir work;
        fdtest::RunOptions options;
        options.cwd = work.path();
        options.env = {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_CALL_LOG=" + (images / "calls"),
                       "FDTEST_READS_OF=" + (images / "disk.img"), std::string("FDTEST_FAIL_READS=2-:") + error};
        const fdtest::RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, images / "disk.img"}, options);
        // how the run ends with 350 chunks unread is the walk's business
        const std::string said = "Defective sector: " + std::to_string(gone_at) + "\n" + (images / "disk.img") +
                                 " has gone during the reading (its diskette taken out or changed, or the drive "
                                 "itself gone): the reading ends at sector " + std::to_string(gone_at) +
                                 ", and the run goes on with what was read before.\n";
        EXPECT_EQ(r.err.substr(0, said.size()), said);
        EXPECT_EQ(r.err.find("Defective sector", said.size()), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("one at a time"), std::string::npos) << r.err;
        const std::size_t progress = (fd::RUN_CHUNKS + 1) * 16;  // a line of 16 bytes a chunk attempted
        EXPECT_EQ(r.out.substr(0, progress), fdtest::kProgress.substr(0, progress));
        EXPECT_EQ(fdtest::logged_reads(images / "calls"), 2);
        EXPECT_EQ(work.entries(), std::vector<std::string>{"datanew"});

        std::remove((images / "calls").c_str());
        options.cwd.clear();
        const fdtest::RunResult inspect =
            fdtest::run_program({FDTOOL_PROGRAM, "inspect", images / "disk.img"}, options);
        EXPECT_EQ(inspect.err, "fdtool: " + (images / "disk.img") +
                                   ": the device has gone during the reading (its diskette taken out or changed): the "
                                   "report is of what was read before, the rest counted as unreadable\n");
        EXPECT_NE(inspect.exit_status, 0) << inspect.out;
        EXPECT_EQ(fdtest::logged_reads(images / "calls"), 2);
    }
}

// A device that goes while its unreadable sectors are read again one at a
// time: the first read that says so is the last.  How many reads the first
// pass takes (a run of chunks at a time, and the chunks after a failed page)
// is counted in a run before: the reads before the device is opened again
// for direct reads.
TEST(GoneDevice, during_the_second_reading_ends_it_at_once) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    std::mt19937 rng(62);
    const std::set<int> lost = fdtest::scattered_sectors(60, rng);
    const fdtest::Scenario s = fdtest::with_lost_sectors(lost, 60, fd::MAX_FILE_LENGTH, fdtest::LostAs::salvaged);
    fdtest::FailingDisk disk(s.image, lost, fdtest::FailingDisk::Bad::sectors);
    fdtest::TempDir logs, counted, work;
    fdtest::RunOptions options;
    options.cwd = counted.path();
    options.env = {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_CALL_LOG=" + (logs / "first"),
                   "FDTEST_READS_OF=" + disk.path()};
    ASSERT_EQ(fdtest::run_program({FDRECOVER_PROGRAM, disk.path()}, options).exit_status, 0);
    const fdtest::Bytes log = fdtest::read_file(logs / "first");
    const std::string calls(log.begin(), log.end());
    const std::size_t direct = calls.find("direct reads\n");
    ASSERT_NE(direct, std::string::npos) << calls;
    fdtest::write_file(logs / "first pass", fdtest::Bytes(log.begin(), log.begin() + direct));
    const int first_pass = fdtest::logged_reads(logs / "first pass");
    ASSERT_GT(first_pass, 0);

    options.cwd = work.path();
    options.env = {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_CALL_LOG=" + (logs / "calls"),
                   "FDTEST_READS_OF=" + disk.path(),
                   "FDTEST_FAIL_READS=" + std::to_string(first_pass + 1) + "-:ENODEV"};
    const fdtest::RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, disk.path()}, options);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(fdtest::logged_reads(logs / "calls"), first_pass + 1) << r.err;
}
#endif

// A mapfile that cannot be used stops the run before the image is read.
TEST(Mapfile, refused_before_anything_is_read) {
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", fdtest::Recording::of(fdtest::random_bytes(100, 42), "A").physical());
    const std::string short_map = "0x0 +\n0x0 0x1000 +\n";
    fdtest::write_file(images / "short.map", fdtest::Bytes(short_map.begin(), short_map.end()));
    const struct {
        std::string map, err;
    } cases[] = {
        {images / "short.map", "Couldn't use the mapfile " + (images / "short.map") +
                                   " (its areas end at byte 4096, short of the image's 1474560); nothing was read.\n"},
        {images / "none.map",
         "Couldn't use the mapfile " + (images / "none.map") + " (No such file or directory); nothing was read.\n"},
    };
    for (const auto& c : cases) {
        fdtest::TempDir work;
        fdtest::RunOptions options;
        options.cwd = work.path();
        const fdtest::RunResult res =
            fdtest::run_program({FDRECOVER_PROGRAM, images / "disk.img", "--mapfile", c.map}, options);
        EXPECT_EQ(res.exit_status, 0);
        EXPECT_EQ(res.out, "");  // not one progress count: nothing was read
        EXPECT_EQ(res.err, c.err);
        EXPECT_TRUE(work.entries().empty());
    }
}

}  // namespace
