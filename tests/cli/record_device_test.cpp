// fdtool record --device on devices that fail: writes refused, reads back
// refused, writes silently dropped.  Each is said in one line, exit status 3,
// and the recording is never reported as made.  The devices are served by
// nbdkit (its error filter, its null plugin) and mounted with nbdfuse, as a
// regular file, which fdtool writes as a device only with --force.
#include <gtest/gtest.h>

#include "recording/diskette_layout.h"
#include "tests/support/failing_disk.h"
#include "tests/support/recordings.h"
#include "tests/support/run_program.h"

namespace {

TEST(FdtoolRecordDevice, write_and_verify_failures_are_reported) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fdtest::TempDir dir;
    fdtest::write_file(dir / "in.bin", fdtest::random_bytes(3000, 90));
    fdtest::write_file(dir / "backing.img", fdtest::Bytes(fd::IMAGE_SIZE, 0xF6));
    const std::string backing = "file=" + (dir / "backing.img");
    const struct {
        const char* name;
        std::vector<std::string> nbdkit;
        std::string err;  // after "fdtool: DEVICE: "
    } cases[] = {
        {"every write fails", {"--filter=error", "file", backing, "error-pwrite-rate=100%"},
         "write of chunk 0 failed: Input/output error\n"},
        {"every read fails", {"--filter=error", "file", backing, "error-pread-rate=100%"},
         "verification failed: chunk 0 (sectors 0-7) cannot be read back\n"},
        {"writes are dropped", {"null", "size=1474560"}, "verification failed: chunk 0 (sectors 0-7) reads back different\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fdtest::FailingDisk device(c.nbdkit, fd::IMAGE_SIZE);
        const fdtest::RunResult r = fdtest::run_program(
            {FDTOOL_PROGRAM, "record", dir / "in.bin", "--device", device.path(), "--name", "IN.BIN", "--force"}, {});
        EXPECT_EQ(r.exit_status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "fdtool: " + device.path() + ": " + c.err);
    }
}

}  // namespace
