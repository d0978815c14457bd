// The capture against a scripted device that fails chosen reads and never
// sleeps.
#include "driver/diskette_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run_outcome.h"
#include "tests/support/recordings.h"
#include "tests/support/sector_device.h"

namespace {

using fdtest::Bytes;

using ScriptedDevice = fdtest::SectorDevice;
using fdtest::NEVER_READS;

// A diskette of random bytes whose failed reads leave a mark of what they
// fetched.
ScriptedDevice scripted_device() {
    ScriptedDevice device(fdtest::random_bytes(fd::IMAGE_SIZE, 77));
    device.left_by_failure = 0xEE;
    device.called = "/dev/fake";
    return device;
}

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
    ScriptedDevice device = scripted_device();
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
    ScriptedDevice device = scripted_device();
    const std::string out = capture(device).out;
    const std::size_t frame_len = frame(0).size();
    ASSERT_EQ(out.size(), 360 * frame_len);
    const struct {
        int chunk, shown;
    } cases[] = {{0, 0}, {3, 0}, {4, 1}, {7, 1}, {100, 27}, {357, 99}, {359, 99}};
    for (const auto& c : cases) EXPECT_EQ(out.substr(c.chunk * frame_len, frame_len), frame(c.shown)) << c.chunk;
}

TEST(DisketteCapture, failed_reads_are_reported_and_passed_over) {
    ScriptedDevice device = scripted_device();
    for (int chunk : {0, 5, 359}) device.chunk_fails_first[chunk] = NEVER_READS;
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
        ScriptedDevice device = scripted_device();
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
    ScriptedDevice device = scripted_device();
    device.chunk_fails_first[357] = NEVER_READS;
    device.device_size = fd::IMAGE_SIZE - 3 * 4096;  // chunks 357 .. 359 lie past its end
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
    ScriptedDevice device = scripted_device();
    // the read of chunk 10 fails and says the device has gone
    device.chunk_fails_first[3] = device.chunk_fails_first[10] = NEVER_READS;
    device.gone_after_failures = 2;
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
