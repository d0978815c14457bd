// Both programs against Linux's own floppy driver, each on a diskette freshly
// inserted (floppy_machine.h): recovering a clean and a damaged recording,
// inspecting one, recording onto a blank diskette and onto a write-protected
// one, and a diskette changed while it is read.
#include <gtest/gtest.h>

#include "recording/diskette_layout.h"
#include "tests/cli/recovery_cases.h"
#include "tests/qemu/floppy_machine.h"

namespace {

#define SKIP_WITHOUT_MACHINE()                                           \
    do {                                                                 \
        const std::string why = fdtest::floppy_machine_unavailable();    \
        if (!why.empty()) GTEST_SKIP() << why;                           \
    } while (0)

const char* const kRecoverCase =
    "run fdrecover fdrecover /dev/fd0\n"
    "for f in *; do [ -f \"$f\" ] && sha256sum \"$f\" >> /out/files; done\n";

// What the run leaves in its directory, as sha256sum lists it.
std::string sha256_line(const fdtest::Bytes& bytes, const std::string& name) {
    fdtest::TempDir dir;
    fdtest::write_file(dir / "f", bytes);
    const fdtest::RunResult r = fdtest::run_program({"sha256sum", dir / "f"}, {});
    return r.out.substr(0, 64) + "  " + name + "\n";
}

struct RecoverCase {
    const char* name;
    std::size_t length;
    std::set<int> zeroed_chunks;  // written as zeros: wrong symbols, read without a failure
};

void PrintTo(const RecoverCase& c, std::ostream* os) { *os << c.name; }

class FloppyDrive : public ::testing::TestWithParam<RecoverCase> {};

TEST_P(FloppyDrive, fdrecover_on_a_fresh_diskette_brings_the_file_back) {
    SKIP_WITHOUT_MACHINE();
    const RecoverCase& c = GetParam();
    const fdtest::Bytes data = fdtest::random_bytes(c.length, 80);
    const fdtest::Recording r = fdtest::Recording::of(data, "FLOPPY.BIN");
    fdtest::Bytes image = r.physical();
    for (int chunk : c.zeroed_chunks) std::fill_n(image.begin() + fd::CHUNK_SIZE * chunk, fd::CHUNK_SIZE, 0);
    fdtest::Recording seen;
    seen.logical = fdtest::Bytes(fd::IMAGE_SIZE);
    fd::deinterleave_image(image.data(), seen.logical.data());

    const fdtest::MachineRun run = fdtest::run_floppy_machine(kRecoverCase, image);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(fdtest::result_text(run, "fdrecover.err"), "") << fdtest::result_text(run, "dmesg");
    EXPECT_EQ(fdtest::result_text(run, "fdrecover.out"),
              fdtest::kProgress + fdtest::markers(data.size(), fdtest::damaged_blocks(r.logical, seen.logical)) +
                  fdtest::created("FLOPPY.BIN", data.size()));
    EXPECT_EQ(fdtest::result_text(run, "fdrecover.status"), "0\n");
    EXPECT_EQ(fdtest::result_text(run, "files"), sha256_line(data, "FLOPPY.BIN"));
}

const RecoverCase kRecoverCases[] = {
    {"clean_300000_bytes", 300000, {}},
    {"damaged_1336300_bytes", fd::MAX_FILE_LENGTH, {3, 100, 101, 200, 300, 359}},
};

INSTANTIATE_TEST_SUITE_P(Recordings, FloppyDrive, ::testing::ValuesIn(kRecoverCases),
                         [](const ::testing::TestParamInfo<RecoverCase>& i) { return std::string(i.param.name); });

TEST(FloppyDriveInspect, on_a_fresh_diskette_finds_it_clean) {
    SKIP_WITHOUT_MACHINE();
    const fdtest::Bytes image = fdtest::Recording::of(fdtest::random_bytes(300000, 81), "FLOPPY.BIN").physical();
    const fdtest::MachineRun run = fdtest::run_floppy_machine("run inspect fdtool inspect /dev/fd0\n", image);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(fdtest::result_text(run, "inspect.err"), "");
    EXPECT_EQ(fdtest::result_text(run, "inspect.status"), "0\n");
    const std::string out = fdtest::result_text(run, "inspect.out");
    EXPECT_NE(out.find("Stored file: 'FLOPPY.BIN', 300000 bytes in 1294 blocks\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Verdict: clean\n"), std::string::npos) << out;
}

// A write-protected diskette is refused at once, and nothing is written; the
// same diskette put back writable is written, with no stale error from the
// attempt before: the image record -o writes.
TEST(FloppyDriveRecord, onto_a_write_protected_diskette_then_onto_it_writable) {
    SKIP_WITHOUT_MACHINE();
    const fdtest::Bytes data = fdtest::random_bytes(200000, 82);
    const fdtest::Bytes blank(fd::IMAGE_SIZE, 0xF6);
    const char* const record =
        "run protected fdtool record /in/in.bin --device /dev/fd0 --name IN.BIN\n"
        "monitor change floppy0 DISKETTE raw read-write\n"
        "run writable fdtool record /in/in.bin --device /dev/fd0 --name IN.BIN\n";
    const fdtest::MachineRun run = fdtest::run_floppy_machine(record, blank, true, {{"in.bin", data}});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(fdtest::result_text(run, "protected.err"),
              "fdtool: /dev/fd0: the diskette is write-protected (Read-only file system)\n");
    EXPECT_EQ(fdtest::result_text(run, "protected.out"), "");
    EXPECT_EQ(fdtest::result_text(run, "protected.status"), "3\n");
    EXPECT_EQ(fdtest::result_text(run, "writable.err"), "") << fdtest::result_text(run, "dmesg");
    EXPECT_EQ(fdtest::result_text(run, "writable.status"), "0\n");
    EXPECT_EQ(fdtest::result_text(run, "writable.out"),
              "Recorded '/in/in.bin' as 'IN.BIN': 200000 bytes in 863 blocks, into /dev/fd0 (verified)\n");
    EXPECT_TRUE(run.diskette == fdtest::Recording::of(data, "IN.BIN").physical());
}

// The diskette taken out and put back while fdrecover reads it (the
// program held still meanwhile, so that the change falls within the
// reading): the failed read that follows says the diskette changed, one line
// says so and the reading ends there, nothing is read again from it.  A run
// started again on the same diskette brings the file back.
TEST(FloppyDriveChange, during_the_reading_ends_it_and_a_new_run_works) {
    SKIP_WITHOUT_MACHINE();
    const fdtest::Bytes data = fdtest::random_bytes(300000, 83);
    const fdtest::Bytes image = fdtest::Recording::of(data, "FLOPPY.BIN").physical();
    const char* const change =
        "fdrecover /dev/fd0 > /out/first.out 2> /out/first.err &\n"
        "pid=$!\n"
        "while kill -0 $pid 2>/dev/null && [ \"$(wc -c < /out/first.out)\" -lt 1600 ]; do sleep 0.05; done\n"
        "kill -STOP $pid\n"
        "monitor eject -f floppy0\n"
        "monitor change floppy0 DISKETTE raw\n"
        "kill -CONT $pid\n"
        "wait $pid\n"
        "mkdir /again && cd /again\n"
        "run second fdrecover /dev/fd0\n"
        "sha256sum * > /out/files\n";
    const fdtest::MachineRun run = fdtest::run_floppy_machine(change, image);
    ASSERT_EQ(run.failure, "");
    const std::string err = fdtest::result_text(run, "first.err");
    const std::string defective = "Defective sector: ";
    ASSERT_EQ(err.rfind(defective, 0), 0u) << err;
    const std::string sector = err.substr(defective.size(), err.find('\n') - defective.size());
    const std::string said = defective + sector + "\n/dev/fd0 has gone during the reading (its diskette taken out or " +
                             "changed, or the drive itself gone): the reading ends at sector " + sector +
                             ", and the run goes on with what was read before.\n";
    EXPECT_EQ(err.substr(0, said.size()), said) << fdtest::result_text(run, "dmesg");
    EXPECT_EQ(err.find(defective, said.size()), std::string::npos) << err;
    EXPECT_EQ(err.find("one at a time"), std::string::npos) << err;
    EXPECT_GE(std::stoi(sector), 8 * 100);

    EXPECT_EQ(fdtest::result_text(run, "second.err"), "");
    EXPECT_EQ(fdtest::result_text(run, "second.out"),
              fdtest::kProgress + fdtest::markers(data.size()) + fdtest::created("FLOPPY.BIN", data.size()));
    EXPECT_EQ(fdtest::result_text(run, "files"), sha256_line(data, "FLOPPY.BIN"));
}

}  // namespace
