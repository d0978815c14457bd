// The gentle first pass against a device that counts every read: only the
// sectors that hold the file are asked for, block 0's first, and the rest of
// the diskette is left alone, also where it is bad.
#include "reading/gentle_capture.h"

#include <gtest/gtest.h>

#include "codec/rs_decoder.h"
#include "reading/reading_sequence.h"
#include "tests/support/recordings.h"
#include "tests/support/sector_device.h"

namespace {

using fdtest::Bytes;
using fdtest::NEVER_READS;
using fdtest::SectorDevice;

class Requests final : public fd::ReadingListener {
public:
    void part_read(const fd::SectorRun& run, bool, std::int32_t done, std::int32_t total) override {
        EXPECT_EQ(done, static_cast<std::int32_t>(runs.size()) + 1);
        EXPECT_LE(done, total);
        EXPECT_GE(run.count, 1);
        // within one chunk
        EXPECT_EQ(fd::chunk_of_sector(run.first), fd::chunk_of_sector(run.first + run.count - 1));
        runs.push_back(run);
    }
    void chunk_attempted(std::int32_t, bool) override { chunks++; }
    std::vector<fd::SectorRun> runs;
    int chunks = 0;
};

struct Gentle {
    fd::Reading reading;
    Requests requests;
    fd::UnreadableMap map;
    Bytes physical = Bytes(fd::IMAGE_SIZE);

    bool recovered() const {
        const fd::WalkResult& w = reading.walk;
        return !w.header_lost && !w.no_recording && w.lost == 0 && w.unverified == 0;
    }
};

void read_gently(SectorDevice& device, Gentle& g) {
    fd::gf_init();
    Bytes logical(fd::IMAGE_SIZE);
    fd::NoWalkVisitor visitor;
    fd::ReadingOptions options;
    options.gentle = true;
    g.reading = fd::read_recording(device, g.physical.data(), logical.data(), g.map, g.requests, visitor,
                                   fd::AtLostBlock::stop, options);
    ASSERT_EQ(g.reading.status, fd::CaptureStatus::complete);
    EXPECT_EQ(g.requests.chunks, 0);
}

// Whether sector s holds a byte of the first `blocks` blocks.
bool holds_file(int s, int blocks) {
    for (int o = 512 * s; o < 512 * s + 512; o++) {
        if (fd::logical_index(o) < 256 * blocks) return true;
    }
    return false;
}

struct GentleCase {
    const char* name;
    std::size_t length;
    int sectors_read;  // sectors the gentle pass asks for
    int requests;
};

class GentlePass : public ::testing::TestWithParam<GentleCase> {};

// Block 0 lies in the first sector of chunks 0 .. 254 (255 single reads);
// a 30,000-byte file in the first sector of every chunk, a full one
// everywhere.
TEST_P(GentlePass, reads_block_0_first_then_only_the_file) {
    const GentleCase& c = GetParam();
    const Bytes image = fdtest::Recording::of(fdtest::random_bytes(c.length, 71), "SOFT.BIN").physical();
    SectorDevice device(image);
    const int blocks = fd::blocks_for_length(static_cast<std::int32_t>(c.length));
    // bad sectors that hold nothing of a small file
    for (int s : {1, 8 * 100 + 3, 2879}) device.fails_first[s] = c.length < 100000 ? NEVER_READS : 0;
    Gentle g;
    read_gently(device, g);
    EXPECT_TRUE(g.recovered());
    EXPECT_FALSE(g.reading.salvage.ran);
    EXPECT_EQ(static_cast<int>(g.requests.runs.size()), c.requests);
    EXPECT_EQ(g.reading.gentle.sectors_left, fd::SECTOR_COUNT - c.sectors_read);
    for (std::size_t i = 0; i < 255; i++) {
        ASSERT_EQ(g.requests.runs[i].first, 8 * static_cast<int>(i));
        ASSERT_EQ(g.requests.runs[i].count, 1);
    }
    int asked = 0;
    for (int s = 0; s < fd::SECTOR_COUNT; s++) {
        ASSERT_LE(device.reads_of[s], 1) << s;
        asked += device.reads_of[s];
        if (device.reads_of[s] > 0) {
            ASSERT_TRUE(holds_file(s, blocks)) << s;
        } else {
            ASSERT_EQ(g.physical[512 * s], 0) << "a sector never read is zero";
        }
    }
    EXPECT_EQ(asked, c.sectors_read);
}

INSTANTIATE_TEST_SUITE_P(Files, GentlePass,
                         ::testing::Values(GentleCase{"small_file", 30000, 360, 360},
                                           GentleCase{"full_size_file", fd::MAX_FILE_LENGTH, 2880, 255 + 360}),
                         [](const ::testing::TestParamInfo<GentleCase>& i) { return std::string(i.param.name); });

// Sectors of the small file that fail once (in chunks that hold nothing of
// block 0): the salvage reads them again and nothing else.
TEST(GentlePass, the_salvage_follows_on_what_the_file_needs) {
    const Bytes image = fdtest::Recording::of(fdtest::random_bytes(30000, 72), "SOFT.BIN").physical();
    SectorDevice device(image);
    for (int n = 0; n < 40; n++) device.fails_first[8 * (256 + 2 * n)] = 1;
    for (int n = 0; n < 40; n++) device.fails_first[8 * (256 + 2 * n) + 1] = NEVER_READS;  // not the file's
    Gentle g;
    read_gently(device, g);
    ASSERT_TRUE(g.reading.salvage.ran);
    EXPECT_TRUE(g.recovered());
    for (int n = 0; n < 40; n++) {
        EXPECT_LE(device.reads_of[8 * (256 + 2 * n)], 2);
        EXPECT_EQ(device.reads_of[8 * (256 + 2 * n) + 1], 0);
    }
}

// When block 0 does not decode, the length is not known: every sector is
// read, and the salvage goes on from there.
TEST(GentlePass, without_block_0_reads_everything) {
    const Bytes image = fdtest::Recording::of(fdtest::random_bytes(30000, 73), "SOFT.BIN").physical();
    SectorDevice device(image);
    for (int n = 0; n < 30; n++) device.fails_first[8 * n] = 1;
    Gentle g;
    read_gently(device, g);
    EXPECT_TRUE(g.reading.gentle.length_unknown);
    EXPECT_EQ(g.reading.gentle.sectors_left, 0);
    ASSERT_TRUE(g.reading.salvage.ran);
    EXPECT_TRUE(g.recovered());
}

// A device that has gone during the gentle pass is read no more, as the
// whole capture stops at it: what it gives from then on is not the
// diskette that was read before, and every further request costs a failing
// drive its time.  What was not read counts as unreadable.
TEST(GentlePass, a_device_that_goes_is_read_no_more) {
    const Bytes image = fdtest::Recording::of(fdtest::random_bytes(30000, 74), "SOFT.BIN").physical();
    SectorDevice device(image);
    device.fails_first[8 * 10] = NEVER_READS;  // block 0's byte in chunk 10
    device.gone_after_failures = 1;
    Gentle g;
    read_gently(device, g);
    EXPECT_EQ(device.reads, 11) << "reads made after the device had gone";
    EXPECT_TRUE(g.map.sector_unreadable(8 * 11)) << "a sector never read after the device went";
}

}  // namespace
