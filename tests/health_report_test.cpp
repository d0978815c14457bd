// fdtool inspect's analysis on recordings with known damage.
#include "tools/health_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "tests/support/recordings.h"
#include "tools/health_text.h"

namespace {

using fdtest::Bytes;
using fdtest::Recording;

fdtool::HealthReport analyse(const Recording& r, const fd::UnreadableMap& unreadable = {}) {
    return fdtool::analyse_recording(r.physical().data(), unreadable);
}

TEST(HealthReport, clean_recording) {
    const Recording r = Recording::of(fdtest::random_bytes(50000, 1), "CLEAN.BIN");
    const fdtool::HealthReport h = analyse(r);
    EXPECT_EQ(h.verdict, fdtool::Verdict::clean);
    EXPECT_EQ(h.name, "CLEAN.BIN");
    EXPECT_EQ(h.length, 50000);
    EXPECT_EQ(h.blocks, 216);
    EXPECT_EQ(h.clean_blocks, 216);
    EXPECT_EQ(h.corrected_blocks, 0);
    EXPECT_EQ(h.worst_block, -1);
    EXPECT_EQ(h.margin_check_symbols(), 23);
    // 216 blocks reach column 153 of every chunk: only the first sector of each chunk
    for (int s = 0; s < fd::SECTOR_COUNT; s++) ASSERT_EQ(h.sectors[s], s % 8 == 0 ? '.' : '-') << s;
}

TEST(HealthReport, counts_worst_block_and_traces_chunks) {
    const Bytes data = fdtest::random_bytes(50000, 2);
    Recording r = Recording::of(data, "D.BIN");
    std::mt19937 rng(3);
    r.corrupt_block(0, 1, rng);
    r.corrupt_block(7, 9, rng);
    r.corrupt_block(215, 2, rng);
    r.corrupt_block(216, 40, rng);  // after the file's last block: never read
    r.destroy_chunk(100, 0);           // zero where data was: a symbol in most blocks
    const Recording clean = Recording::of(data, "D.BIN");
    int chunk100_errors = 0;
    for (int k = 0; k < 216; k++) {
        for (int t = 0; t < 255; t++) {
            const int i = 256 * k + t;
            if (i % 360 == 100 && clean.logical[i] != r.logical[i]) chunk100_errors++;
        }
    }

    const fdtool::HealthReport h = analyse(r);
    EXPECT_EQ(h.verdict, fdtool::Verdict::recoverable);
    EXPECT_EQ(h.worst_block, 7);
    EXPECT_GE(h.worst_errors, 9);  // 9, or 10 where chunk 100 hit block 7 too
    EXPECT_LE(h.worst_errors, 10);
    EXPECT_EQ(h.margin_check_symbols(), 23 - 2 * h.worst_errors);
    EXPECT_EQ(h.clean_blocks + h.corrected_blocks, 216);
    EXPECT_TRUE(h.lost_blocks.empty());
    EXPECT_EQ(h.chunk_symbols[100], chunk100_errors);
    EXPECT_GT(chunk100_errors, 100);
    // every wrong symbol of the file's blocks is traced to its chunk, and nothing else
    int wrong = 0, traced = 0;
    for (int k = 0; k < 216; k++) {
        for (int t = 0; t < 255; t++) wrong += clean.logical[256 * k + t] != r.logical[256 * k + t];
    }
    for (int n = 0; n < 360; n++) traced += h.chunk_symbols[n];
    EXPECT_EQ(traced, wrong);
    EXPECT_EQ(h.sectors[800], 'e');  // chunk 100's first sector
}

TEST(HealthReport, lost_blocks_and_not_a_recording) {
    const Bytes data = fdtest::random_bytes(5000, 4);
    std::mt19937 rng(5);
    {
        Recording r = Recording::of(data, "L.BIN");
        r.corrupt_block(3, 12, rng);
        r.corrupt_block(20, 12, rng);
        const fdtool::HealthReport h = analyse(r);
        EXPECT_EQ(h.verdict, fdtool::Verdict::lost);
        EXPECT_EQ(h.lost_blocks, (std::vector<std::int32_t>{3, 20}));
        EXPECT_NE(fdtool::format_report(h).find("Blocks: 22 total, 20 clean, 0 corrected, 2 beyond correction: 3 20\n"),
                  std::string::npos);
        ASSERT_EQ(h.block_states.size(), 22u);
        for (int k = 0; k < 22; k++)
            EXPECT_EQ(h.block_states[k], k == 3 || k == 20 ? fdtool::BlockState::lost : fdtool::BlockState::clean) << k;
        // block k > 0 holds file bytes 212 + 232 (k - 1) onward
        ASSERT_EQ(h.lost_ranges.size(), 2u);
        EXPECT_EQ(h.lost_ranges[0].first_block, 3);
        EXPECT_EQ(h.lost_ranges[0].end_block, 4);
        EXPECT_EQ(h.lost_ranges[0].first_byte, 676);
        EXPECT_EQ(h.lost_ranges[0].end_byte, 908);
        EXPECT_EQ(h.lost_ranges[1].first_byte, 4620);
        EXPECT_EQ(h.lost_ranges[1].end_byte, 4852);
        // the sectors that hold symbols of blocks 3 and 20, and no other
        std::set<int> lost_sectors;
        for (int k : {3, 20}) {
            for (int t = 0; t < fd::RS_N; t++) lost_sectors.insert(fd::sector_of(k, t));
        }
        for (int s = 0; s < fd::SECTOR_COUNT; s++) ASSERT_EQ(h.holds_lost_symbols[s], lost_sectors.count(s) == 1) << s;
    }
    {
        // a run of lost blocks to the end of the file: the range ends with the file
        Recording r = Recording::of(data, "L.BIN");
        for (int k : {19, 20, 21}) r.corrupt_block(k, 12, rng);
        r.corrupt_block(5, 4, rng);
        const fdtool::HealthReport h = analyse(r);
        ASSERT_EQ(h.lost_ranges.size(), 1u);
        EXPECT_EQ(h.lost_ranges[0].first_block, 19);
        EXPECT_EQ(h.lost_ranges[0].end_block, 22);
        EXPECT_EQ(h.lost_ranges[0].first_byte, 4388);
        EXPECT_EQ(h.lost_ranges[0].end_byte, 5000);
        EXPECT_EQ(h.block_states[5], fdtool::BlockState::corrected);
    }
    {
        Recording r = Recording::of(data, "L.BIN");
        r.corrupt_block(0, 12, rng);
        const fdtool::HealthReport h = analyse(r);
        EXPECT_EQ(h.verdict, fdtool::Verdict::lost);
        EXPECT_TRUE(h.header_lost);
        EXPECT_EQ(h.block_states, std::vector<fdtool::BlockState>{fdtool::BlockState::lost});
        ASSERT_EQ(h.lost_ranges.size(), 1u);
        EXPECT_EQ(h.lost_ranges[0].first_byte, 0);
    }
    {
        Bytes garbage = fdtest::random_bytes(fd::IMAGE_SIZE, 6);
        EXPECT_EQ(fdtool::analyse_recording(garbage.data(), {}).verdict, fdtool::Verdict::lost);
        // every block a codeword, but a header with an empty name: what a
        // copy of a diskette nothing could be read from holds; beside a map
        // that says nothing was read, block 0 is beyond what the reads carry
        Bytes zeros(fd::IMAGE_SIZE, 0);
        const fdtool::HealthReport h = fdtool::analyse_recording(zeros.data(), {});
        EXPECT_EQ(h.verdict, fdtool::Verdict::not_a_recording);
        EXPECT_NE(fdtool::format_report(h).find("Stored file: none (block 0 holds no valid file header)\n"),
                  std::string::npos);
        fd::UnreadableMap nothing_read;
        for (int n = 0; n < fd::CHUNK_COUNT; n++) nothing_read.mark_chunk(n);
        const fdtool::HealthReport unread = fdtool::analyse_recording(zeros.data(), nothing_read);
        EXPECT_EQ(unread.verdict, fdtool::Verdict::lost);
        EXPECT_TRUE(unread.header_lost);
    }
}

TEST(HealthReport, unreadable_chunks_are_damage_and_shown) {
    const Recording r = Recording::of(fdtest::random_bytes(1000, 7), "U.BIN");
    fd::UnreadableMap failed;
    failed.mark_chunk(359);
    const fdtool::HealthReport h = analyse(r, failed);
    EXPECT_EQ(h.verdict, fdtool::Verdict::recoverable);
    for (int s = 2872; s < 2880; s++) EXPECT_EQ(h.sectors[s], 'X');
    // the blocks with a symbol in chunk 359 are rebuilt from it, whatever the
    // zeros read there; the others are clean
    ASSERT_EQ(h.block_states.size(), 5u);
    for (int k = 0; k < 5; k++) {
        bool in_chunk = false;
        for (int t = 0; t < fd::RS_N; t++) in_chunk = in_chunk || fd::chunk_of(k, t) == 359;
        EXPECT_EQ(h.block_states[k], in_chunk ? fdtool::BlockState::rebuilt : fdtool::BlockState::clean) << k;
    }
    EXPECT_TRUE(h.lost_ranges.empty());
    EXPECT_NE(fdtool::format_report(h).find("Chunks: 359 read, 1 unreadable: 359 (sectors 2872-2879)\n"),
              std::string::npos);
}

}  // namespace

namespace {

// One bad sector in each of 40 chunks: 40 failed chunks, beyond any block,
// but only the 40 sectors are unreadable, five or so symbols a block.
TEST(HealthReport, unreadable_sectors_are_shown_one_by_one) {
    const Recording r = Recording::of(fdtest::random_bytes(300000, 8), "S.BIN");
    fd::UnreadableMap map;
    std::set<int> bad;
    for (int n = 0; n < 40; n++) {
        const int chunk = 9 * n + 1;
        map.mark_chunk(chunk);
        for (int s = 8 * chunk; s < 8 * chunk + 8; s++) {
            if (s != 8 * chunk + n % 8) map.mark_sector_read(s);
        }
        bad.insert(8 * chunk + n % 8);
    }
    const fdtool::HealthReport h = fdtool::analyse_recording(r.physical().data(), map);
    EXPECT_EQ(h.verdict, fdtool::Verdict::recoverable);
    for (int s = 0; s < fd::SECTOR_COUNT; s++) ASSERT_EQ(h.sectors[s] == 'X', bad.count(s) == 1) << s;
    EXPECT_LT(h.erasure_margin.margin, 0);  // as whole chunks the damage is past the code's reach
    // the recording is clean: the worst block is the one with the most
    // symbols in the bad sectors
    int worst = 0;
    for (int k = 0; k < fd::blocks_for_length(300000); k++) {
        int erasures = 0;
        for (int t = 0; t < fd::RS_N; t++) erasures += static_cast<int>(bad.count(fd::sector_of(k, t)));
        worst = std::max(worst, erasures);
    }
    const int margin = fd::RS_CHECK - worst;
    EXPECT_GE(margin, fd::RETRY_SPARE_CHECKS);
    EXPECT_EQ(h.sector_margin.margin, margin);
    EXPECT_EQ(h.sector_margin.erasures, worst);
    EXPECT_EQ(h.sector_margin.errors, 0);
    const std::string report = fdtool::format_report(h);
    EXPECT_NE(report.find("Chunks: 320 read, 40 unreadable: 1 (sectors 8-15) 10 (sectors 80-87)"), std::string::npos);
    EXPECT_NE(report.find("Sectors: 280 of the failed chunks read, 40 unreadable: 8 81 154 "), std::string::npos);
    EXPECT_NE(report.find("Erasure margin: 0 more unreadable chunks, 0 with every block verified"), std::string::npos);
    EXPECT_NE(report.find("Erasure margin by sector: " + std::to_string(margin) + " more unreadable sectors, " +
                          std::to_string(margin - fd::RETRY_SPARE_CHECKS) + " with every block verified"),
              std::string::npos);
}

}  // namespace
