// The capture against a scripted device that fails chosen reads and never
// sleeps.
#include "driver/diskette_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The capture, and when it stops early the message main prints for it;
// into page-aligned memory (which it reads into as it is) when asked, that
// held 0xAA as the physical image does before.
Captured capture(ScriptedDevice& device, bool page_aligned = false) {
    Captured c;
    const fd::PageAlignedBuffer aligned(page_aligned ? fd::IMAGE_SIZE : 0);
    if (page_aligned) std::fill(aligned.data(), aligned.data() + fd::IMAGE_SIZE, 0xAA);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const fd::CaptureResult capture =
        fd::capture_diskette(device, page_aligned ? aligned.data() : c.physical.data(), &c.failed);
    if (page_aligned) std::copy(aligned.data(), aligned.data() + fd::IMAGE_SIZE, c.physical.begin());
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

// An image file's first pass takes runs of chunks, the chunk a run stopped
// in failed and the next run after it: every chunk comes out as a read of it
// alone through staging leaves it - the same lines, progress, unreadable
// sectors and bytes, zero where nothing was read - in fewer requests; and so
// does a page-aligned physical image read into as it is, in runs or chunk by
// chunk.
TEST(DisketteCapture, runs_of_chunks_read_as_chunk_by_chunk) {
    const struct {
        const char* name;
        void (*script)(ScriptedDevice&);
    } cases[] = {
        {"clean", [](ScriptedDevice&) {}},
        {"chunks at the ends of runs",
         [](ScriptedDevice& d) {
             for (int c : {0, 5, 31, 32, 33, 63, 200, 359}) d.chunk_fails_first[c] = NEVER_READS;
         }},
        {"failed chunks across runs",
         [](ScriptedDevice& d) {
             for (int c = 60; c < 100; c++) d.chunk_fails_first[c] = NEVER_READS;
         }},
        {"chunks whose first read fails",
         [](ScriptedDevice& d) {
             for (int c : {3, 40, 41, 330}) d.chunk_fails_first[c] = 1;
         }},
        {"single sectors",
         [](ScriptedDevice& d) {
             for (int s : {803, 804, 1919, 2879}) d.fails_first[s] = NEVER_READS;
         }},
        {"a short device", [](ScriptedDevice& d) { d.device_size = fd::IMAGE_SIZE - 3 * 4096 - 1024; }},
        {"gone at its third failure",
         [](ScriptedDevice& d) {
             for (int c : {10, 50, 90, 130}) d.chunk_fails_first[c] = NEVER_READS;
             d.gone_after_failures = 3;
         }},
    };
    const struct {
        bool runs, page_aligned;
    } ways[] = {{true, false}, {true, true}, {false, true}};
    for (const auto& c : cases) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(c.name) + (way.runs ? ", in runs" : ", chunk by chunk") +
                         (way.page_aligned ? ", page-aligned" : ", through staging"));
            ScriptedDevice by_chunk = scripted_device();
            by_chunk.left_by_failure = -1;  // a run puts nothing where it stopped
            c.script(by_chunk);
            ScriptedDevice device = by_chunk;
            device.takes_runs = way.runs;
            const Captured want = capture(by_chunk);
            const Captured got = capture(device, way.page_aligned);
            EXPECT_EQ(got.err, want.err);
            EXPECT_EQ(got.out, want.out);
            EXPECT_TRUE(got.physical == want.physical);
            for (int s = 0; s < fd::SECTOR_COUNT; s++)
                ASSERT_EQ(got.failed.sector_unreadable(s), want.failed.sector_unreadable(s)) << s;
            if (way.runs) {
                EXPECT_LT(device.reads, by_chunk.reads / 4);
            }
            EXPECT_EQ(std::count(device.log.begin(), device.log.end(), "read into the wrong place"), 0);
        }
    }
}

// Where a file system fails a request whole wherever in it the failure
// lies, a run tells nothing of which of its chunks failed: it costs its
// first chunk, and the rest of it is read chunk by chunk, instead of every
// chunk from the run's start up to the bad one counting as failed.
TEST(DisketteCapture, a_run_that_fails_whole_costs_no_more_than_its_first_chunk) {
    ScriptedDevice device = scripted_device();
    device.takes_runs = true;
    device.runs_fail_whole = true;
    device.chunk_fails_first[40] = NEVER_READS;
    const Captured c = capture(device, true);
    EXPECT_EQ(c.err, "Defective sector: 256\nDefective sector: 320\n");
    EXPECT_EQ(c.failed.failed_chunks(), 2);
    EXPECT_TRUE(std::equal(c.physical.begin() + 33 * 4096, c.physical.begin() + 40 * 4096, device.content.begin() + 33 * 4096));
    EXPECT_TRUE(std::equal(c.physical.begin() + 41 * 4096, c.physical.end(), device.content.begin() + 41 * 4096));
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
