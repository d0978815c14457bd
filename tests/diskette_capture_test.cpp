// The capture against a scripted device that fails chosen reads and never
// sleeps.
#include "driver/diskette_capture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/run_outcome.h"
#include "tests/support/recordings.h"

namespace {

using fdtest::Bytes;

class ScriptedDevice : public fd::DiskDevice {
public:
    bool open_ok = true;
    bool staging_ok = true;
    std::set<int> past_the_end;   // chunk indexes whose offsets lie past a short device's end
    std::set<int> failing_reads;  // chunk indexes
    int gone_at = -1;             // the read of this chunk fails and says the device has gone
    int short_by = -1;            // with short: a block device this many bytes shorter than a diskette
    Bytes content = fdtest::random_bytes(fd::IMAGE_SIZE, 77);
    mutable std::vector<std::string> log;

    const char* name() const override { return "/dev/fake"; }
    fd::DeviceOpening open() override {
        log.push_back("open");
        fd::DeviceOpening found;
        if (open_ok) found.found = fd::DeviceOpening::Found::opened;
        found.device_size = short_by < 0 ? -1 : fd::IMAGE_SIZE - short_by;
        return found;
    }
    fd::PageAlignedBuffer staging(std::size_t size) const override {
        log.push_back("allocate");
        if (!staging_ok) return fd::PageAlignedBuffer();
        fd::PageAlignedBuffer buffer(size);
        staging_ = buffer.data();
        return buffer;
    }
    bool read_at(std::uint32_t offset, unsigned char* into, std::size_t size) override {
        const int chunk = static_cast<int>(offset / 4096);
        log.push_back("read " + std::to_string(offset));
        if (into != staging_ + offset) log.push_back("read into the wrong place");
        if (chunk == gone_at) gone_ = true;
        if (past_the_end.count(chunk)) return false;
        if (failing_reads.count(chunk) || gone_) {
            // a failed read may leave part of what it fetched
            into[0] = 0xEE;
            return false;
        }
        std::copy(content.begin() + offset, content.begin() + offset + size, into);
        return true;
    }
    bool gone() const override { return gone_; }
    void close() override { log.push_back("close"); }

private:
    bool gone_ = false;
    mutable unsigned char* staging_ = nullptr;
};

struct Captured {
    std::string out, err;
    bool ended = false;
    Bytes physical = Bytes(fd::IMAGE_SIZE, 0xAA);
    fd::UnreadableMap failed;
};

// The capture, and when it stops early the message main prints for it.
Captured capture(ScriptedDevice& device) {
    Captured c;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const fd::CaptureResult capture = fd::capture_diskette(device, c.physical.data(), &c.failed);
    c.ended = capture.status != fd::CaptureStatus::complete;
    if (c.ended) fd::report_outcome(fd::capture_ending(capture, device));
    c.out = ::testing::internal::GetCapturedStdout();
    c.err = ::testing::internal::GetCapturedStderr();
    return c;
}

std::string frame(int shown) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\b\b\b\b\b\b\b\b\b%03d/100", shown);
    return buf;
}

TEST(DisketteCapture, reads_every_chunk_once_in_order) {
    ScriptedDevice device;
    const Captured c = capture(device);
    EXPECT_FALSE(c.ended);
    ASSERT_EQ(device.log.size(), 2u + 360 + 1);
    EXPECT_EQ(device.log[0], "allocate");
    EXPECT_EQ(device.log[1], "open");
    for (int n = 0; n < 360; n++) ASSERT_EQ(device.log[2 + n], "read " + std::to_string(4096 * n));
    EXPECT_EQ(device.log[362], "close");
    EXPECT_TRUE(c.physical == device.content);
    EXPECT_EQ(c.err, "");
    EXPECT_TRUE(c.failed.empty());
    EXPECT_EQ(c.out, fdtest::progress_frames());
}

TEST(DisketteCapture, progress_count_per_chunk) {
    ScriptedDevice device;
    const std::string out = capture(device).out;
    const std::size_t frame_len = frame(0).size();
    ASSERT_EQ(out.size(), 360 * frame_len);
    const struct {
        int chunk, shown;
    } cases[] = {{0, 0}, {3, 0}, {4, 1}, {7, 1}, {100, 27}, {357, 99}, {359, 99}};
    for (const auto& c : cases) EXPECT_EQ(out.substr(c.chunk * frame_len, frame_len), frame(c.shown)) << c.chunk;
}

TEST(DisketteCapture, failed_reads_are_reported_and_passed_over) {
    ScriptedDevice device;
    device.failing_reads = {0, 5, 359};
    const Captured c = capture(device);
    EXPECT_FALSE(c.ended);
    EXPECT_EQ(c.err, "Defective sector: 0\nDefective sector: 40\nDefective sector: 2872\n");
    EXPECT_EQ(c.out, fdtest::progress_frames());
    EXPECT_EQ(c.failed.failed_chunks(), 3);
    EXPECT_TRUE(c.failed.chunk_failed(0) && c.failed.chunk_failed(5) && c.failed.chunk_failed(359));
    EXPECT_FALSE(c.failed.chunk_failed(1));
    EXPECT_EQ(c.failed.unreadable_sectors(), 24);  // the device knows no better than whole chunks
    EXPECT_TRUE(c.failed.sector_unreadable(40) && c.failed.sector_unreadable(47) && !c.failed.sector_unreadable(48));
    // a failed chunk holds what staging held: what the read left, else zero
    EXPECT_EQ(c.physical[5 * 4096], 0xEE);
    EXPECT_EQ(c.physical[5 * 4096 + 1], 0);
    EXPECT_EQ(c.physical[359 * 4096 + 4095], 0);
    EXPECT_TRUE(std::equal(c.physical.begin() + 4096, c.physical.begin() + 5 * 4096, device.content.begin() + 4096));
    int reads = 0;
    for (const std::string& entry : device.log) reads += entry.rfind("read ", 0) == 0;
    EXPECT_EQ(reads, 360);
}

TEST(DisketteCapture, fatal_paths_stop_at_once) {
    const struct {
        const char* name;
        void (*script)(ScriptedDevice&);
        const char* message;
        const char* last_call;
    } cases[] = {
        {"no device", [](ScriptedDevice& d) { d.open_ok = false; }, "Couldn't open disk drive /dev/fake", "open"},
        {"no memory", [](ScriptedDevice& d) { d.staging_ok = false; },
         "Couldn't allocate enough buffers for a 1.44MB diskette", "allocate"},
    };
    for (const auto& c : cases) {
        ScriptedDevice device;
        c.script(device);
        const Captured r = capture(device);
        EXPECT_TRUE(r.ended) << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
        EXPECT_EQ(device.log.back(), c.last_call) << c.name;
        EXPECT_TRUE(r.physical == Bytes(fd::IMAGE_SIZE, 0xAA)) << c.name;
    }
}

// Past the end of a short device the reads give nothing: those chunks count
// as failed like any unreadable chunk, and the run goes on, told where the
// device ends.
TEST(DisketteCapture, a_chunk_past_the_end_of_a_short_device_is_a_failed_chunk) {
    ScriptedDevice device;
    device.past_the_end = {358, 359};
    device.failing_reads = {357};
    device.short_by = 3 * 4096;
    const Captured c = capture(device);
    EXPECT_FALSE(c.ended);
    EXPECT_EQ(c.err, "Defective sector: 2856\nDefective sector: 2864\nDefective sector: 2872\n"
                     "/dev/fake ends at 1462272 bytes, short of a diskette's 1474560: what lies past its end counts "
                     "as unreadable.\n");
    EXPECT_EQ(c.out, fdtest::progress_frames());
    EXPECT_EQ(c.failed.failed_chunks(), 3);
    EXPECT_TRUE(c.failed.chunk_failed(357) && c.failed.chunk_failed(358) && c.failed.chunk_failed(359));
    EXPECT_TRUE(std::equal(c.physical.begin(), c.physical.begin() + 357 * 4096, device.content.begin()));
    EXPECT_EQ(device.log.back(), "close");
}

// A device that has gone ends the reading at once: one line says so, the
// chunks not read count as unreadable, and what was read before is kept.
TEST(DisketteCapture, a_device_that_has_gone_ends_the_reading) {
    ScriptedDevice device;
    device.failing_reads = {3};
    device.gone_at = 10;
    const Captured c = capture(device);
    EXPECT_FALSE(c.ended);
    EXPECT_EQ(c.err, "Defective sector: 24\nDefective sector: 80\n"
                     "/dev/fake has gone during the reading (its diskette taken out or changed, or the drive itself "
                     "gone): the reading ends at sector 80, and the run goes on with what was read before.\n");
    EXPECT_EQ(c.out, fdtest::progress_frames().substr(0, 11 * frame(0).size()));
    int reads = 0;
    for (const std::string& entry : device.log) reads += entry.rfind("read ", 0) == 0;
    EXPECT_EQ(reads, 11);
    EXPECT_EQ(c.failed.failed_chunks(), 1 + 350);
    EXPECT_TRUE(c.failed.chunk_failed(3) && c.failed.chunk_failed(10) && c.failed.chunk_failed(359));
    EXPECT_FALSE(c.failed.chunk_failed(9));
    EXPECT_TRUE(
        std::equal(c.physical.begin() + 4 * 4096, c.physical.begin() + 10 * 4096, device.content.begin() + 4 * 4096));
    EXPECT_EQ(c.physical[10 * 4096 + 1], 0);
    EXPECT_EQ(device.log.back(), "close");
}

}  // namespace
