// Opening input: what is accepted and what is refused for its kind, without
// waiting at the open.
#include "io/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/recordings.h"
#include "tests/support/run_program.h"

namespace {

// Checks two layers of input opening against real files in a temporary directory. The first test
// runs paths of several kinds through open_input and tells three results apart: a descriptor, a
// refusal for the kind with error still 0, and a failed open that carries an errno value. The
// second test covers read_regular_file, which gives the whole content or a reason in words.
TEST(InputFile, kinds_accepted_and_refused) {
    fdtest::TempDir dir;
    fdtest::write_file(dir / "file", fdtest::Bytes{'x'});
    // Nothing opens the fifo's other end, so a plain blocking open for reading would hang the test
    // here instead of failing it.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        fd::InputKinds kinds;
        bool opened;
        bool directory;
    } cases[] = {
        {dir / "file", fd::InputKinds::regular_file, true, false},
        {dir / "file", fd::InputKinds::file_or_device, true, false},
        {"/dev/null", fd::InputKinds::file_or_device, true, false},  // a character device
        {"/dev/null", fd::InputKinds::regular_file, false, false},
        {dir / "fifo", fd::InputKinds::file_or_device, false, false},  // refused, not waited on
        {dir / "fifo", fd::InputKinds::regular_file, false, false},
        {dir.path(), fd::InputKinds::file_or_device, false, true},
    };
    for (const auto& c : cases) {
        const fd::OpenedInput in = fd::open_input(c.path.c_str(), c.kinds);
        EXPECT_EQ(in.fd >= 0, c.opened) << c.path;
        // A directory sets both flags: wrong_kind as for the other refusals, and directory on top.
        EXPECT_EQ(in.wrong_kind, !c.opened) << c.path;
        EXPECT_EQ(in.directory, c.directory) << c.path;
        EXPECT_EQ(in.error, 0) << c.path;
        if (in.fd >= 0) {
            // reads block as usual again
            EXPECT_EQ(fcntl(in.fd, F_GETFL) & O_NONBLOCK, 0) << c.path;
            fd::close_input(in.fd);
        }
    }
    // A path that does not exist has no kind to refuse, so wrong_kind stays false and error alone
    // tells why.
    const fd::OpenedInput missing = fd::open_input((dir / "none").c_str(), fd::InputKinds::file_or_device);
    EXPECT_EQ(missing.fd, -1);
    EXPECT_FALSE(missing.wrong_kind);
    EXPECT_EQ(missing.error, ENOENT);
}

TEST(InputFile, whole_regular_files_and_the_reasons_for_refusals) {
    fdtest::TempDir dir;
    fdtest::write_file(dir / "ten", fdtest::Bytes(10, 'a'));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string text, reason;
    // The limit is inclusive: 10 bytes pass at a limit of 10, and the same file is refused at 9
    // below.
    EXPECT_TRUE(fd::read_regular_file((dir / "ten").c_str(), 10, text, reason)) << reason;
    EXPECT_EQ(text, std::string(10, 'a'));
    const struct {
        std::string path;
        std::string reason;
    } refused[] = {
        {dir / "fifo", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {dir.path(), "Is a directory"},
        {dir / "none", "No such file or directory"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(fd::read_regular_file(c.path.c_str(), 10, text, reason)) << c.path;
        // A directory gets the system's own error wording, while the fifo and the device share one
        // text.
        EXPECT_EQ(reason, c.reason) << c.path;
    }
    EXPECT_FALSE(fd::read_regular_file((dir / "ten").c_str(), 9, text, reason));
    EXPECT_EQ(reason, "too long (10 bytes; at most 9)");
}

}  // namespace
