// Writing a whole diskette against a scripted device: the order of the calls
// (nothing is written before the volume is locked and dismounted; unbuffered
// writes from the aligned staging memory; read back after the flush; closed
// on every path) and where each failure stops.
#include "io/diskette_writer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "recording/diskette_layout.h"
#include "tests/support/recordings.h"

namespace {

using fdtest::Bytes;

// A diskette held in memory that logs each call and fails those named in failing. Transfers that
// break the staging rules are logged as extra entries instead of asserted, so they surface when a
// test compares the whole log.
class ScriptedWriter : public fd::DiskWriter {
public:
    std::set<std::string> failing;  // the calls that fail: "open", "lock", "write 5", "read 7", ...
    std::set<int> reading_wrong;    // chunks that read back other bytes
    // The fill differs from the staging memory's zeros and from the random image, so a chunk left
    // unwritten shows up in the comparison with the image.
    Bytes medium = Bytes(fd::IMAGE_SIZE, 0xF6);
    std::vector<std::string> log;

    bool open() override { return call("open"); }
    bool lock() override { return call("lock"); }
    bool dismount() override { return call("dismount"); }
    unsigned char* allocate_staging(std::size_t size) override {
        if (!call("allocate")) return nullptr;
        // The extra 4096 bytes leave room to move the start up to a page boundary: with a skew of
        // 16 the start moves by 4080, and size bytes still fit behind it.
        staging_.assign(size + 4096, 0xAA);
        // page-aligned inside the vector, as the real backends give
        const std::size_t skew = reinterpret_cast<std::uintptr_t>(staging_.data()) % 4096;
        aligned_ = staging_.data() + (skew == 0 ? 0 : 4096 - skew);
        std::fill_n(aligned_, size, 0);
        return aligned_;
    }
    bool write_at(std::uint32_t offset, const unsigned char* from, std::size_t size) override {
        const int chunk = static_cast<int>(offset / 4096);
        check_transfer(offset, from, size);
        // A failing write returns before the copy, so the medium keeps its old bytes there.
        if (!call("write " + std::to_string(chunk))) return false;
        std::copy(from, from + size, medium.begin() + offset);
        return true;
    }
    bool flush() override { return call("flush"); }
    bool start_verify() override { return call("verify"); }
    bool read_at(std::uint32_t offset, unsigned char* into, std::size_t size) override {
        const int chunk = static_cast<int>(offset / 4096);
        check_transfer(offset, into, size);
        if (!call("read " + std::to_string(chunk))) return false;
        std::copy(medium.begin() + offset, medium.begin() + offset + size, into);
        // The call still succeeds and one bit of the chunk differs, so only a comparison of the
        // bytes can notice it.
        if (reading_wrong.count(chunk)) into[100] ^= 1;
        return true;
    }
    void release_staging(unsigned char* staging, std::size_t) override {
        // Only the aligned pointer handed out by allocate_staging may come back, not the start of
        // the vector it lies in.
        log.push_back(staging == aligned_ ? "release" : "release of the wrong memory");
    }
    void close() override { log.push_back("close"); }
    std::string error_text() const override { return "scripted failure of " + last_failed_; }

    // The log with the runs of writes and reads folded: "write 0-359".
    std::vector<std::string> folded_log() const {
        std::vector<std::string> out;
        for (const std::string& entry : log) {
            const std::size_t space = entry.find(' ');
            // An entry without a space gives npos, and substr then returns the whole entry, so
            // "open" is its own verb.
            const std::string verb = entry.substr(0, space);
            // Only neighbouring entries of the same verb fold, so a misplaced transfer logged
            // between two writes splits the run and stays visible.
            if ((verb == "write" || verb == "read") && !out.empty() && out.back().rfind(verb + " ", 0) == 0) {
                const std::string& last = out.back();
                const std::size_t dash = last.find('-');
                // The first number is kept and the last replaced: "write 0" followed by "write 1"
                // gives "write 0-1", and "write 2" then makes it "write 0-2".
                out.back() = (dash == std::string::npos ? last : last.substr(0, dash)) + "-" + entry.substr(space + 1);
            } else {
                out.push_back(entry);
            }
        }
        return out;
    }

private:
    bool call(const std::string& what) {
        // Logged before the outcome is decided, so a failing call appears in the log too and the
        // expected logs below include it.
        log.push_back(what);
        if (failing.count(what) == 0) return true;
        last_failed_ = what;
        return false;
    }
    // Whole sectors at sector-aligned offsets, from the staging memory at the
    // chunk's own offset.
    void check_transfer(std::uint32_t offset, const unsigned char* memory, std::size_t size) {
        // The staging memory mirrors the whole image, so chunk 5 must be transferred from 20480
        // bytes into it, always as one whole chunk of 4096 bytes.
        if (offset % 512 != 0 || size != 4096 || memory != aligned_ + offset)
            log.push_back("misplaced transfer at " + std::to_string(offset));
    }

    Bytes staging_;
    // Points into staging_, which therefore must not be resized between allocation and release.
    unsigned char* aligned_ = nullptr;
    std::string last_failed_;
};

// Keeps the reported chunk numbers in order of arrival, so tests can check both how many there
// were and which came last.
class CountingListener : public fd::WriteListener {
public:
    void chunk_written(std::int32_t chunk) override { written.push_back(chunk); }
    void chunk_verified(std::int32_t chunk) override { verified.push_back(chunk); }
    std::vector<std::int32_t> written, verified;
};

const Bytes kImage = fdtest::random_bytes(fd::IMAGE_SIZE, 21);

TEST(DisketteWriter, locks_and_dismounts_before_writing_then_reads_back_after_the_flush) {
    ScriptedWriter device;
    CountingListener listener;
    const fd::WriteOutcome outcome = fd::write_diskette(device, kImage.data(), listener);
    EXPECT_EQ(outcome.status, fd::WriteStatus::verified);
    // Verification starts between the flush and the first read, and the staging memory is released
    // before the device is closed. The exact comparison also rules out any misplaced transfer.
    EXPECT_EQ(device.folded_log(), (std::vector<std::string>{"open", "lock", "dismount", "allocate", "write 0-359",
                                                             "flush", "verify", "read 0-359", "release", "close"}));
    EXPECT_TRUE(device.medium == kImage);
    EXPECT_EQ(listener.written.size(), 360u);
    EXPECT_EQ(listener.verified.size(), 360u);
    EXPECT_EQ(listener.verified.back(), 359);
}

TEST(DisketteWriter, each_failure_stops_there_and_closes_the_device) {
    // The cleanup undoes only what had succeeded: a failed open is not followed by close, and a
    // failed allocation closes without a release. From the writes on, each failure releases and
    // then closes.
    const struct {
        const char* fails;
        fd::WriteStatus status;
        // The chunk whose transfer failed, or -1 where the failing call concerns no single chunk.
        std::int32_t chunk;
        std::vector<std::string> log;
    } cases[] = {
        {"open", fd::WriteStatus::cannot_open, -1, {"open"}},
        {"lock", fd::WriteStatus::cannot_lock, -1, {"open", "lock", "close"}},
        {"dismount", fd::WriteStatus::cannot_dismount, -1, {"open", "lock", "dismount", "close"}},
        {"allocate", fd::WriteStatus::no_memory, -1, {"open", "lock", "dismount", "allocate", "close"}},
        {"write 0", fd::WriteStatus::write_failed, 0, {"open", "lock", "dismount", "allocate", "write 0", "release", "close"}},
        {"write 200", fd::WriteStatus::write_failed, 200,
         {"open", "lock", "dismount", "allocate", "write 0-200", "release", "close"}},
        {"flush", fd::WriteStatus::flush_failed, -1,
         {"open", "lock", "dismount", "allocate", "write 0-359", "flush", "release", "close"}},
        {"verify", fd::WriteStatus::cannot_verify, -1,
         {"open", "lock", "dismount", "allocate", "write 0-359", "flush", "verify", "release", "close"}},
        {"read 359", fd::WriteStatus::read_back_failed, 359,
         {"open", "lock", "dismount", "allocate", "write 0-359", "flush", "verify", "read 0-359", "release", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fails);
        ScriptedWriter device;
        device.failing = {c.fails};
        CountingListener listener;
        const fd::WriteOutcome outcome = fd::write_diskette(device, kImage.data(), listener);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.chunk, c.chunk);
        // The device's text for the failing call must reach the outcome even though release and
        // close come after it.
        EXPECT_EQ(outcome.error, std::string("scripted failure of ") + c.fails);
        EXPECT_EQ(device.folded_log(), c.log);
    }
}

TEST(DisketteWriter, a_chunk_that_reads_back_different_is_named) {
    ScriptedWriter device;
    device.reading_wrong = {17};
    CountingListener listener;
    const fd::WriteOutcome outcome = fd::write_diskette(device, kImage.data(), listener);
    EXPECT_EQ(outcome.status, fd::WriteStatus::read_back_differs);
    EXPECT_EQ(outcome.chunk, 17);
    // No call failed here, so there is no device error to pass on; the status and the chunk number
    // tell it all.
    EXPECT_EQ(outcome.error, "");
    // Chunks 0 to 16 were verified before the difference, which makes 17; chunk 17 itself is not
    // reported as verified and the reading stops there.
    EXPECT_EQ(listener.verified.size(), 17u);
    EXPECT_EQ(device.log.back(), "close");
}

}  // namespace
