// The salvage pass against a scripted device whose bad places are single
// sectors: a read fails when it touches one, as a drive's does.  The device
// counts every read, so that a diskette the capture alone recovers is seen
// to be read exactly once.
#include "io/sector_salvage.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "recording/block_walk.h"
#include "tests/support/recordings.h"

namespace {

using fdtest::Bytes;

class SectorDevice final : public fd::DiskDevice {
public:
    explicit SectorDevice(Bytes content) : content_(std::move(content)) {}

    std::map<int, int> fails_first;  // sector -> how many reads of it fail before one succeeds (large: never reads)
    bool reopen_ok = true;
    int opens = 0, reads = 0, sector_reads = 0;
    bool misaligned = false;  // a sector read at an odd offset, size or address

    const char* name() const override { return "/dev/sectors"; }
    bool open() override { return opens++ == 0 || reopen_ok; }
    unsigned char* allocate_staging(std::size_t size) override {
        staging_.assign(size + 4096, 0);
        const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(staging_.data());
        return staging_.data() + (4096 - a % 4096) % 4096;  // page-aligned
    }
    bool seek(std::uint32_t offset) override {
        pos_ = offset;
        return true;
    }
    bool read(unsigned char* into, std::size_t size) override {
        reads++;
        if (size == fd::SECTOR_SIZE) {
            sector_reads++;
            if (pos_ % fd::SECTOR_SIZE != 0 || reinterpret_cast<std::uintptr_t>(into) % 4096 != 0) misaligned = true;
        }
        bool ok = true;
        for (std::uint32_t s = pos_ / fd::SECTOR_SIZE; s * fd::SECTOR_SIZE < pos_ + size; s++) {
            const auto bad = fails_first.find(static_cast<int>(s));
            if (bad != fails_first.end() && bad->second > 0) {
                bad->second--;
                ok = false;
            }
        }
        if (ok) std::copy(content_.begin() + pos_, content_.begin() + pos_ + size, into);
        return ok;
    }
    void release_staging(unsigned char*, std::size_t) override {}
    void close() override {}

private:
    Bytes content_;
    Bytes staging_;
    std::uint32_t pos_ = 0;
};

class NoListener final : public fd::CaptureListener, public fd::SalvageListener {
public:
    void chunk_attempted(std::int32_t, bool) override {}
    void sector_done(std::int32_t done, std::int32_t total, bool) override {
        EXPECT_LE(done, total);
        last = done;
    }
    std::int32_t last = 0;
};

constexpr int NEVER = 1000;

struct Read {
    Bytes physical = Bytes(fd::IMAGE_SIZE);
    Bytes logical = Bytes(fd::IMAGE_SIZE);
    fd::UnreadableMap map;
    fd::SalvageResult salvage;
};

// The capture, then the salvage when the blocks need it.
Read read_with_salvage(SectorDevice& device) {
    Read r;
    NoListener listener;
    EXPECT_EQ(fd::read_diskette(device, r.physical.data(), listener, &r.map), fd::CaptureStatus::complete);
    r.salvage = fd::salvage_when_needed(device, r.physical.data(), r.logical.data(), r.map, listener);
    if (r.salvage.ran && r.salvage.status == fd::CaptureStatus::complete) {
        EXPECT_EQ(listener.last, r.salvage.sectors_tried);  // told of every sector
    }
    return r;
}

bool walk_recovers(const Read& r) {
    Bytes logical(fd::IMAGE_SIZE);
    return !fd::walk_would_lose_the_file(r.physical.data(), logical.data(), r.map);
}

fdtest::Recording recording() { return fdtest::Recording::of(fdtest::random_bytes(300000, 51), "SALV.BIN"); }

TEST(SectorSalvage, not_needed_when_the_capture_alone_recovers_no_extra_read) {
    const fdtest::Recording rec = recording();
    SectorDevice device(rec.physical());
    for (int chunk : {3, 90, 200, 201, 359}) device.fails_first[8 * chunk + 5] = NEVER;
    const Read r = read_with_salvage(device);
    EXPECT_FALSE(r.salvage.ran);
    EXPECT_EQ(device.reads, fd::CHUNK_COUNT);
    EXPECT_EQ(device.opens, 1);
    EXPECT_EQ(r.map.unreadable_sectors(), 5 * 8);
    EXPECT_TRUE(walk_recovers(r));
}

// 40 chunks with one bad sector each, spread over the sector columns: as
// whole chunks they put up to 40 erasures into a block; after the salvage
// only the bad sectors are erasures, five or so a block.
TEST(SectorSalvage, reads_the_good_sectors_of_the_failed_chunks) {
    const fdtest::Recording rec = recording();
    const Bytes image = rec.physical();
    SectorDevice device(image);
    std::set<int> bad;
    for (int n = 0; n < 40; n++) bad.insert(8 * (9 * n + 1) + n % 8);
    for (int s : bad) device.fails_first[s] = NEVER;
    {
        Read before;
        NoListener listener;
        SectorDevice plain(image);
        plain.fails_first = device.fails_first;
        fd::read_diskette(plain, before.physical.data(), listener, &before.map);
        ASSERT_FALSE(walk_recovers(before)) << "the case needs the salvage";
    }
    const Read r = read_with_salvage(device);
    ASSERT_TRUE(r.salvage.ran);
    EXPECT_EQ(r.salvage.status, fd::CaptureStatus::complete);
    EXPECT_EQ(r.salvage.sectors_tried, 40 * 8);
    EXPECT_EQ(r.salvage.sectors_read, 40 * 7);
    EXPECT_EQ(r.map.failed_chunks(), 40);  // as the console reported them
    EXPECT_EQ(r.map.unreadable_sectors(), 40);
    for (int s : bad) EXPECT_TRUE(r.map.sector_unreadable(s)) << s;
    // every good sector read once; every bad one tried three times
    EXPECT_EQ(device.sector_reads, 40 * 7 + 40 * fd::SALVAGE_TRIES);
    EXPECT_FALSE(device.misaligned);
    for (int s = 0; s < fd::SECTOR_COUNT; s++) {
        if (bad.count(s)) continue;
        ASSERT_TRUE(std::equal(image.begin() + 512 * s, image.begin() + 512 * s + 512, r.physical.begin() + 512 * s)) << s;
    }
    EXPECT_TRUE(walk_recovers(r));
}

TEST(SectorSalvage, a_sector_has_three_tries) {
    const fdtest::Recording rec = recording();
    SectorDevice device(rec.physical());
    // 30 whole chunks fail on the first read; after it their sectors fail
    // 0, 1, 2 or 3 more times
    for (int n = 0; n < 30; n++) {
        for (int i = 0; i < 8; i++) device.fails_first[8 * (12 * n) + i] = 1 + i % 4;
    }
    const Read r = read_with_salvage(device);
    ASSERT_TRUE(r.salvage.ran);
    // a sector that fails twice more reads on its third try; one that fails three times more does not
    const int never_read = 30 * 2;  // i = 3 and 7
    EXPECT_EQ(r.salvage.sectors_read, 30 * 8 - never_read);
    EXPECT_EQ(r.map.unreadable_sectors(), never_read);
    EXPECT_TRUE(r.map.sector_unreadable(3) && r.map.sector_unreadable(7) && !r.map.sector_unreadable(2));
    EXPECT_EQ(device.sector_reads, 30 * (1 + 2 + 3 + 3) * 2);
}

TEST(SectorSalvage, a_device_that_cannot_be_opened_again_leaves_the_capture_as_it_was) {
    const fdtest::Recording rec = recording();
    SectorDevice device(rec.physical());
    device.reopen_ok = false;
    for (int n = 0; n < 30; n++) device.fails_first[8 * (12 * n)] = NEVER;
    const Read r = read_with_salvage(device);
    ASSERT_TRUE(r.salvage.ran);
    EXPECT_EQ(r.salvage.status, fd::CaptureStatus::cannot_open);
    EXPECT_EQ(r.salvage.sectors_read, 0);
    EXPECT_EQ(r.map.unreadable_sectors(), 30 * 8);
    EXPECT_EQ(device.reads, fd::CHUNK_COUNT);
}

}  // namespace
