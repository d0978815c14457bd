// The reading sequence against a device whose bad places are single
// sectors: the capture, the walk, and the salvage by need, with every read
// counted.  What the policy promises a failing drive: a diskette the
// capture alone recovers is read exactly once; no sector is read again that
// holds nothing the file needs; a sector that never reads is read at most
// twice (capture and one salvage pass) on a diskette that comes back; a
// sector that fails once more comes back in the second pass; the salvage
// ends as soon as every block of the file decodes with its margin.
#include "reading/reading_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <vector>

#include "recording/block_walk.h"
#include "tests/support/recordings.h"
#include "tests/support/sector_device.h"

namespace {

using fdtest::Bytes;
using fdtest::NEVER_READS;
using fdtest::SectorDevice;

// Counts the walks.
class NoVisitor final : public fd::NoWalkVisitor {
public:
    void walk_again() override { walks++; }
    int walks = 1;
};

class Counts final : public fd::ReadingListener {
public:
    void sector_done(std::int32_t done, std::int32_t total, bool) override {
        EXPECT_LE(done, total);
        EXPECT_EQ(done, last + 1);
        last = done;
    }
    std::int32_t last = 0;
};

struct Read {
    Bytes physical = Bytes(fd::IMAGE_SIZE);
    Bytes logical = Bytes(fd::IMAGE_SIZE);
    fd::UnreadableMap map;
    fd::Reading reading;
    int walks = 0;

    bool recovered() const {
        const fd::WalkResult& w = reading.walk;
        return !w.header_lost && !w.no_recording && w.lost == 0 && w.unverified == 0;
    }
};

Read read_recording(SectorDevice& device, fd::ReadingOptions options = {}) {
    Read r;
    Counts counts;
    NoVisitor visitor;
    r.reading = fd::read_recording(device, r.physical.data(), r.logical.data(), r.map, counts, visitor,
                                   fd::AtLostBlock::stop, options);
    EXPECT_EQ(r.reading.status, fd::CaptureStatus::complete);
    EXPECT_EQ(counts.last, r.reading.salvage.sector_reads);  // told of every read
    r.walks = visitor.walks;
    return r;
}

// Whether sector s holds a byte of the first `blocks` blocks.
bool holds_file(int s, int blocks) {
    for (int o = 512 * s; o < 512 * s + 512; o++) {
        if (fd::logical_index(o) < 256 * blocks) return true;
    }
    return false;
}

fdtest::Recording recording(std::size_t length = 300000) {
    return fdtest::Recording::of(fdtest::random_bytes(length, 51), "SALV.BIN");
}

TEST(SectorSalvage, not_needed_when_the_capture_alone_recovers_no_extra_read) {
    const fdtest::Recording rec = recording();
    SectorDevice device(rec.physical());
    for (int chunk : {3, 90, 200, 201, 359}) device.fails_first[8 * chunk + 5] = NEVER_READS;
    const Read r = read_recording(device);
    EXPECT_FALSE(r.reading.salvage.ran);
    EXPECT_EQ(device.reads, fd::CHUNK_COUNT);
    EXPECT_EQ(device.opens, 1);
    EXPECT_EQ(r.map.unreadable_sectors(), 5 * 8);
    EXPECT_EQ(r.walks, 1);
    EXPECT_TRUE(r.recovered());
}

// 40 chunks with one sector each that never reads, the other sectors
// reading on the next try: as whole chunks they put up to 40 erasures into a
// block.  Cases of a full-size and of a small file, which lies in the first
// sector of every chunk only.
struct NeedCase {
    const char* name;
    std::size_t length;
};

class SalvageByNeed : public ::testing::TestWithParam<NeedCase> {};

TEST_P(SalvageByNeed, reads_only_what_the_file_needs_and_each_bad_sector_once) {
    const fdtest::Recording rec = recording(GetParam().length);
    const Bytes image = rec.physical();
    const int blocks = fd::blocks_for_length(static_cast<std::int32_t>(GetParam().length));
    SectorDevice device(image);
    std::set<int> bad;
    for (int n = 0; n < 40; n++) {
        const int chunk = 9 * n + 1;
        bad.insert(8 * chunk + n % 8);
        for (int i = 0; i < 8; i++) device.fails_first[8 * chunk + i] = 1;
    }
    for (int s : bad) device.fails_first[s] = NEVER_READS;
    const Read r = read_recording(device);
    ASSERT_TRUE(r.reading.salvage.ran);
    EXPECT_EQ(r.reading.salvage.status, fd::CaptureStatus::complete);
    EXPECT_TRUE(r.recovered());
    EXPECT_TRUE(device.precise) << "the salvage reads around the cache";
    EXPECT_FALSE(device.misaligned);
    EXPECT_EQ(r.reading.salvage.sectors_tried, 40 * 8);
    EXPECT_EQ(r.reading.salvage.passes, 1);
    EXPECT_EQ(r.walks, 2);
    EXPECT_EQ(r.map.failed_chunks(), 40);  // as the console reported them
    for (int s : device.sector_reads) EXPECT_TRUE(holds_file(s, blocks)) << "sector " << s << " holds nothing of the file";
    for (int s : bad) EXPECT_LE(device.reads_of[s], 2) << s;
    for (int s = 0; s < fd::SECTOR_COUNT; s++) ASSERT_LE(device.single_reads_of(s), 1) << s;
    // every sector the salvage brought back holds what the diskette holds
    for (int s = 0; s < fd::SECTOR_COUNT; s++) {
        if (r.map.sector_unreadable(s)) continue;
        ASSERT_TRUE(std::equal(image.begin() + 512 * s, image.begin() + 512 * s + 512, r.physical.begin() + 512 * s)) << s;
    }
    // it stopped once every block decoded with its margin: without the
    // last sector it read the file would still be lost or unverified
    ASSERT_FALSE(device.sector_reads.empty());
    const int last = device.sector_reads.back();
    fd::UnreadableMap without_last = r.map;
    without_last.mark_sector(last);
    Bytes physical = r.physical, logical(fd::IMAGE_SIZE);
    std::fill_n(physical.begin() + 512 * last, 512, 0);
    EXPECT_TRUE(fdtest::walk_would_lose_the_file(physical.data(), logical.data(), without_last)) << "a read too many";
}

INSTANTIATE_TEST_SUITE_P(Files, SalvageByNeed,
                         ::testing::Values(NeedCase{"full_size_file", fd::MAX_FILE_LENGTH}, NeedCase{"small_file", 30000}),
                         [](const ::testing::TestParamInfo<NeedCase>& i) { return std::string(i.param.name); });

// Damage with a shape on the drive: a scratch from the hub outwards takes
// the same place in the track on 76 neighbouring tracks, a worn patch whole
// tracks.  Nearly every good sector of their failed chunks must be read
// again for a full-size file; the salvage learns from the bad sectors it
// meets where the next ones lie and leaves them for last, so that few of
// its reads fail (13 and 27 here; taking each chunk's bad sector as any of
// its untried ones, 66 and 33).
struct ShapeCase {
    const char* name;
    std::vector<int> bad;
    int most_failed_reads;  // of single sectors in the salvage
};

std::vector<int> radial_scratch(int first_track, int tracks, int place) {
    std::vector<int> bad;
    for (int t = first_track; t < first_track + tracks; t++) bad.push_back(fd::SECTORS_PER_TRACK * t + place);
    return bad;
}

std::vector<int> whole_tracks(std::initializer_list<int> tracks) {
    std::vector<int> bad;
    for (int t : tracks) {
        for (int i = 0; i < fd::SECTORS_PER_TRACK; i++) bad.push_back(fd::SECTORS_PER_TRACK * t + i);
    }
    return bad;
}

class DamageShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DamageShape, the_salvage_learns_where_the_bad_sectors_lie) {
    const fdtest::Recording rec = recording(fd::MAX_FILE_LENGTH);
    SectorDevice device(rec.physical());
    for (int s : GetParam().bad) device.fails_first[s] = NEVER_READS;
    const Read r = read_recording(device);
    ASSERT_TRUE(r.reading.salvage.ran);
    EXPECT_TRUE(r.recovered());
    const int failed_chunks = r.map.failed_chunks();
    EXPECT_LE(device.failed_reads - failed_chunks, GetParam().most_failed_reads);
    for (int s : GetParam().bad) EXPECT_LE(device.reads_of[s], 2) << s;
}

INSTANTIATE_TEST_SUITE_P(Shapes, DamageShape,
                         ::testing::Values(ShapeCase{"radial_scratch", radial_scratch(40, 76, 5), 20},
                                           ShapeCase{"whole_tracks", whole_tracks({3, 19, 24, 53, 110, 115, 118, 124}), 30}),
                         [](const ::testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.name); });

// The inspection's salvage: every unreadable sector once, in device order,
// whatever the file needs, and no second pass.
TEST(SectorSalvage, the_whole_picture_reads_every_unreadable_sector_once) {
    const fdtest::Recording rec = recording(30000);
    SectorDevice device(rec.physical());
    for (int n = 0; n < 40; n++) {
        const int chunk = 9 * n + 1;
        for (int i = 0; i < 8; i++) device.fails_first[8 * chunk + i] = i == n % 8 ? NEVER_READS : 1;
    }
    fd::ReadingOptions options;
    options.retries = 0;
    options.whole_picture = true;
    const Read r = read_recording(device, options);
    ASSERT_TRUE(r.reading.salvage.ran);
    EXPECT_EQ(r.reading.salvage.passes, 1);
    EXPECT_EQ(r.reading.salvage.sector_reads, 40 * 8);
    EXPECT_EQ(r.reading.salvage.sectors_read, 40 * 7);
    EXPECT_TRUE(std::is_sorted(device.sector_reads.begin(), device.sector_reads.end()));
    EXPECT_EQ(r.map.unreadable_sectors(), 40);
    EXPECT_TRUE(r.recovered());
}

// 30 whole chunks fail on the capture and once more: the first salvage pass
// reads none of them, the second brings them back.  Without retries the
// file stays lost, and the device is not asked again.
TEST(SectorSalvage, a_sector_that_fails_once_more_comes_back_in_the_second_pass) {
    const fdtest::Recording rec = recording();
    for (const int retries : {2, 0}) {
        SectorDevice device(rec.physical());
        for (int n = 0; n < 30; n++) {
            for (int i = 0; i < 8; i++) device.fails_first[8 * (12 * n) + i] = 2;
        }
        fd::ReadingOptions options;
        options.retries = retries;
        const Read r = read_recording(device, options);
        ASSERT_TRUE(r.reading.salvage.ran);
        EXPECT_EQ(r.recovered(), retries > 0) << retries;
        EXPECT_EQ(r.reading.salvage.passes, retries > 0 ? 2 : 1);
        for (int s = 0; s < fd::SECTOR_COUNT; s++) ASSERT_LE(device.reads_of[s], 3) << s;
        if (retries == 0) {
            EXPECT_EQ(r.reading.salvage.sectors_read, 0);
        }
    }
}

// Block 0 (its symbols lie in the first sector of chunks 0 .. 254) is lost
// with 30 failed chunks: the salvage reads its sectors first, until it
// decodes and tells the file's length.
TEST(SectorSalvage, block_0_first_while_it_does_not_decode) {
    const fdtest::Recording rec = recording();
    SectorDevice device(rec.physical());
    for (int n = 0; n < 30; n++) {
        for (int i = 0; i < 8; i++) device.fails_first[8 * (7 * n) + i] = 1;
    }
    const Read r = read_recording(device);
    ASSERT_TRUE(r.reading.salvage.ran);
    EXPECT_TRUE(r.recovered());
    // block 0 decodes again with 23 erasures: the first 7 reads are its own
    ASSERT_GE(device.sector_reads.size(), 7u);
    for (int i = 0; i < 7; i++) EXPECT_EQ(device.sector_reads[i] % 8, 0) << i;
}

TEST(SectorSalvage, a_device_that_cannot_be_opened_again_leaves_the_capture_as_it_was) {
    const fdtest::Recording rec = recording();
    SectorDevice device(rec.physical());
    device.reopen_ok = false;
    for (int n = 0; n < 30; n++) device.fails_first[8 * (12 * n)] = NEVER_READS;
    const Read r = read_recording(device);
    ASSERT_TRUE(r.reading.salvage.ran);
    EXPECT_EQ(r.reading.salvage.status, fd::CaptureStatus::cannot_open);
    EXPECT_EQ(r.reading.salvage.sectors_read, 0);
    EXPECT_EQ(r.map.unreadable_sectors(), 30 * 8);
    EXPECT_EQ(device.reads, fd::CHUNK_COUNT);
    EXPECT_EQ(r.walks, 1);
}

// A device whose medium is gone after the capture: the salvage stops at its
// first failed read.
TEST(SectorSalvage, stops_at_once_when_the_device_has_gone) {
    const fdtest::Recording rec = recording();
    SectorDevice device(rec.physical());
    for (int n = 0; n < 30; n++) {
        for (int i = 0; i < 8; i++) device.fails_first[8 * (12 * n) + i] = NEVER_READS;
    }
    device.gone_after_failures = 31;  // the capture's 30, then one more
    const Read r = read_recording(device);
    ASSERT_TRUE(r.reading.salvage.ran);
    EXPECT_TRUE(r.reading.salvage.device_gone);
    EXPECT_EQ(r.reading.salvage.sector_reads, 1);
    EXPECT_EQ(device.reads, fd::CHUNK_COUNT + 1);
}

// A device beside its mapfile gives the same bytes again: no salvage.
TEST(SectorSalvage, not_tried_where_reading_again_gives_the_same) {
    const fdtest::Recording rec = recording();
    SectorDevice device(rec.physical());
    for (int n = 0; n < 30; n++) device.fails_first[8 * (12 * n)] = NEVER_READS;
    device.same_again = true;
    fd::gf_init();
    Read r;
    Counts counts;
    NoVisitor visitor;
    r.reading = fd::read_recording(device, r.physical.data(), r.logical.data(), r.map, counts, visitor,
                                   fd::AtLostBlock::stop, fd::ReadingOptions{});
    EXPECT_FALSE(r.reading.salvage.ran);
    EXPECT_EQ(device.reads, fd::CHUNK_COUNT);
    EXPECT_FALSE(r.recovered());
}

}  // namespace
