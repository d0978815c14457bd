// The recovered file reaches the disk before it gets its name, and the name
// after: a power cut right after "Created file" leaves the whole file under
// its name, or "datanew".  No power can be cut here, so the order of the
// calls is watched through a preloaded library.
#include <gtest/gtest.h>

#include "tests/cli/recovery_cases.h"

namespace {

TEST(FlushToDisk, the_file_is_flushed_then_renamed_then_its_directory_flushed) {
#ifdef FDRECOVER_SANITIZED
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizers' runtime";
#endif
    const struct {
        std::size_t length;
    } cases[] = {{0}, {213}, {100000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const fdtest::Bytes data = fdtest::random_bytes(c.length, 50);
        fdtest::TempDir images;
        fdtest::write_file(images / "disk.img", fdtest::Recording::of(data, "KEEP.BIN").physical());
        fdtest::TempDir work;
        fdtest::RunOptions options;
        options.cwd = work.path();
        options.env = {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_CALL_LOG=" + (images / "calls")};
        const fdtest::RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, images / "disk.img"}, options);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fdtest::read_file(work / "KEEP.BIN") == data);
        const fdtest::Bytes calls = fdtest::read_file(images / "calls");
        // the image itself is read in whole chunks through the page cache:
        // only a salvage reads single sectors around it
        EXPECT_EQ(std::string(calls.begin(), calls.end()),
                  "fsync file " + std::to_string(c.length) +
                      "\nlink /proc/self/fd/N KEEP.BIN\nunlink datanew\nfsync dir\n");
    }
}

}  // namespace
