// fdtool.exe under Wine against the native fdtool as the oracle: recordings
// made onto drive A: come back through fdrecover.exe bit for bit; inspect
// reads drive A: without asking for write access; reports, maps, damage and
// refusals are the native program's, once "\r\n" is read as "\n".
#include <unistd.h>

#include <gtest/gtest.h>

#include "recording/diskette_layout.h"
#include "tests/cli/wine_fixture.h"
#include "tests/support/failing_disk.h"
#include "tests/support/recordings.h"
#include "tests/support/run_program.h"

namespace {

using fdtest::Bytes;
using fdtest::RunResult;
using fdtest::TempDir;

// Runs the same command line through both builds and demands the same exit status, standard output
// and standard error. The helpers are static and keep nothing between calls, so whatever two runs
// share lies in the directory they are given. Tests build their inputs with the native program or
// the recording library, run exe() and native() on them, and then compare the files left behind as
// well. A native run has no drive letters, so an image file stands where the Windows run names A:.
class WineFdtool : public fdtest::WineTest {
protected:
    // fdtool.exe in cwd, with drive A: linked to drive ("" for none).
    static RunResult exe(const std::vector<std::string>& args, const std::string& cwd, const std::string& drive = "") {
        // The directory is the program's own working directory, so tests pass bare file names and
        // both builds can print the same names in their messages.
        fdtest::RunOptions options;
        options.cwd = cwd;
        return prefix().run(fdtool_exe(), drive, options, args);
    }

    static RunResult native(const std::vector<std::string>& args, const std::string& cwd) {
        std::vector<std::string> argv = {FDTOOL_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        fdtest::RunOptions options;
        options.cwd = cwd;
        return fdtest::run_program(argv, options);
    }

    // Compares the bytes as they are, so line ends must already be "\n" in the Windows result. The
    // checks are EXPECTs, so one call reports every stream that differs, labelled with what.
    static void expect_same(const RunResult& windows, const RunResult& linux, const std::string& what) {
        EXPECT_EQ(windows.exit_status, linux.exit_status) << what;
        EXPECT_EQ(windows.out, linux.out) << what;
        EXPECT_EQ(windows.err, linux.err) << what;
    }
};

// A diskette as the drive sees it: the image served read-only (nbdkit -r),
// which nobody, root included, can open for writing, where nbdfuse can serve
// it; else the image file itself.
class ReadOnlyDrive {
public:
    explicit ReadOnlyDrive(const std::string& image) : image_(image) {
        // disk_ stays null where the image cannot be served, and path() then gives the plain file,
        // which does not refuse writing. A test that depends on the refusal has to ask
        // FailingDisk::unavailable() itself.
        if (fdtest::FailingDisk::unavailable().empty())
            disk_ = std::make_unique<fdtest::FailingDisk>(std::vector<std::string>{"-r", "file", "file=" + image},
                                                          static_cast<long>(fd::IMAGE_SIZE));
    }
    std::string path() const { return disk_ ? disk_->path() : image_; }

private:
    std::string image_;
    // Owned here and released with this object, so a ReadOnlyDrive must outlive every run that was
    // given its path().
    std::unique_ptr<fdtest::FailingDisk> disk_;
};

TEST_F(WineFdtool, record_onto_a_then_fdrecover_and_inspect_give_the_file_and_the_native_report) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{213}, std::size_t{50000},
                                     static_cast<std::size_t>(fd::MAX_FILE_LENGTH)}) {
        SCOPED_TRACE(length);
        TempDir dir;
        // The seed follows the length (3 for an empty file, 216 for 213 bytes), so each run
        // repeats exactly while the lengths do not share one random sequence.
        const Bytes data = fdtest::random_bytes(length, static_cast<std::uint32_t>(length) + 3);
        fdtest::write_file(dir / "in.bin", data);
        // The filler also serves the image comparison below: a sector the Windows program failed
        // to write would keep its 0xF6 bytes and differ from native.img.
        fdtest::write_file(dir / "floppy.img", Bytes(fd::IMAGE_SIZE, 0xF6));  // freshly formatted

        const RunResult recorded = exe({"record", "in.bin", "--device", "A:", "--name", "IN.BIN"}, dir.path(),
                                       dir / "floppy.img");
        const RunResult reference = native({"record", "in.bin", "-o", "native.img", "--name", "IN.BIN"}, dir.path());
        // An ASSERT, because both the expected text and the expected image below come from this
        // run.
        ASSERT_EQ(reference.exit_status, 0) << reference.err;
        EXPECT_EQ(recorded.exit_status, 0) << recorded.err;
        EXPECT_EQ(recorded.err, "");
        std::string expected_out = reference.out;
        // "into native.img" is 15 characters, 4 + 1 + 10, and only that phrase may differ between
        // the two reports. If the native wording changes, find gives npos and replace throws,
        // which fails the test; the count must be changed along with the phrase.
        expected_out.replace(expected_out.find("into native.img"), 15, "into A: (verified)");
        EXPECT_EQ(recorded.out, expected_out);
        EXPECT_TRUE(fdtest::read_file(dir / "floppy.img") == fdtest::read_file(dir / "native.img"));

        // Made only after the recording is finished, since the drive is read-only from here on.
        // Where it can be served, a recovery or inspection that asked for write access would fail.
        const ReadOnlyDrive drive(dir / "floppy.img");
        TempDir work;
        fdtest::RunOptions options;
        options.cwd = work.path();
        const RunResult recovered = prefix().run(fdrecover_exe(), drive.path(), options);
        EXPECT_EQ(recovered.err, "");
        EXPECT_NE(recovered.out.find("Created file 'IN.BIN' (" + std::to_string(length) + " bytes)"),
                  std::string::npos);
        EXPECT_EQ(work.entries(), std::vector<std::string>{"IN.BIN"});
        // The existence check comes first so that a missing file is a failed expectation and is
        // never read.
        EXPECT_TRUE(fdtest::file_exists(work / "IN.BIN") && fdtest::read_file(work / "IN.BIN") == data);

        // The two sides are given different names, A: and native.img, so they can agree only if
        // the report does not name its source.
        expect_same(exe({"inspect", "A:"}, dir.path(), drive.path()), native({"inspect", "native.img"}, dir.path()),
                    "inspect A:");
    }
}

TEST_F(WineFdtool, inspect_reports_and_maps_equal_the_native_ones) {
    TempDir dir;
    fdtest::write_file(dir / "in.bin", fdtest::random_bytes(300000, 5));
    ASSERT_EQ(native({"record", "in.bin", "-o", "clean.img", "--name", "IN.BIN"}, dir.path()).exit_status, 0);
    // The entry without damage reads clean.img as recorded above; each other entry is derived from
    // it under its own name, with a fixed seed so that the damage repeats.
    const struct {
        const char* name;
        std::vector<std::string> damage;  // fdtool damage's options; empty for none
    } images[] = {
        {"clean", {}},
        {"errors", {"--errors-per-block", "5", "--seed", "2"}},
        {"rows_and_errors", {"--random-rows", "11", "--errors-per-block", "3", "--seed", "3"}},
        {"lost", {"--errors-per-block", "12", "--seed", "4"}},
    };
    for (const auto& image : images) {
        SCOPED_TRACE(image.name);
        const std::string name = std::string(image.name) + ".img";
        if (!image.damage.empty()) {
            std::vector<std::string> args = {"damage", "clean.img", "-o", name};
            args.insert(args.end(), image.damage.begin(), image.damage.end());
            // The damaged image must exist before the comparison: if it were missing, both
            // programs could refuse it alike and seem to agree.
            ASSERT_EQ(native(args, dir.path()).exit_status, 0);
        }
        // Both maps go into one directory under different names, so the printed output must not
        // mention the map's name.
        expect_same(exe({"inspect", name, "--svg", "windows.svg"}, dir.path()),
                    native({"inspect", name, "--svg", "native.svg"}, dir.path()), image.name);
        EXPECT_TRUE(fdtest::read_file(dir / "windows.svg") == fdtest::read_file(dir / "native.svg"));
        // inspect refuses an existing map name without --force, so both maps have to go before the
        // next image is tried.
        std::remove((dir / "windows.svg").c_str());
        std::remove((dir / "native.svg").c_str());
    }

    // beside a ddrescue mapfile; and images that hold no recording or are short
    const std::string map = fdtest::ddrescue_mapfile({0, 5, 77, 359});
    fdtest::write_file(dir / "disk.map", Bytes(map.begin(), map.end()));
    fdtest::write_file(dir / "blank.img", Bytes(fd::IMAGE_SIZE, 0xF6));
    fdtest::write_file(dir / "short.img", Bytes(100000, 0));
    // errors.img is left over from the loop above, so these runs must come after it. args[1], the
    // image name, labels a failure, so every list needs at least two entries.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"inspect", "errors.img", "--mapfile", "disk.map"}, {"inspect", "blank.img"}, {"inspect", "short.img"}})
        expect_same(exe(args, dir.path()), native(args, dir.path()), args[1]);
}

TEST_F(WineFdtool, damage_makes_the_native_image) {
    // Two directories, because the command line, output name included, must be identical for both
    // builds and the second run would otherwise find bad.img taken.
    TempDir windows, linux;
    const Bytes clean = fdtest::Recording::of(fdtest::random_bytes(70000, 6), "D.BIN").physical();
    fdtest::write_file(windows / "disk.img", clean);
    fdtest::write_file(linux / "disk.img", clean);
    // Rows 1, 2 and 300 are fixed, while the random rows and errors come from the seed; equal
    // images therefore need both builds to draw the same random sequence.
    const std::vector<std::string> args = {"damage",       "disk.img", "-o",           "bad.img", "--rows", "1,2,300",
                                           "--random-rows", "4",        "--errors-per-block", "6",  "--seed", "9"};
    expect_same(exe(args, windows.path()), native(args, linux.path()), "damage");
    EXPECT_TRUE(fdtest::read_file(windows / "bad.img") == fdtest::read_file(linux / "bad.img"));
}

TEST_F(WineFdtool, refuses_what_the_native_fdtool_refuses_and_leaves_nothing_behind) {
    // Several entries carry --force to show what it does not permit: writing the map over the
    // image or mapfile being read, or replacing a directory. "sixteen_bytes_xx" is 16 bytes long,
    // and a-name-too-long.txt is refused with no --name given because the recording takes its name
    // from the input file.
    const std::vector<std::vector<std::string>> refusals = {
        {},
        {"frob"},
        {"record"},
        {"record", "ok.bin"},
        {"record", "ok.bin", "-o", "out.img", "--device", "A:"},
        {"record", "big.bin", "-o", "out.img"},
        {"record", "nothere.bin", "-o", "out.img"},
        {"record", "ok.bin", "-o", "taken.img"},
        {"record", "ok.bin", "-o", "dangling.img"},
        {"record", "ok.bin", "-o", "out.img", "--name", "CON"},
        {"record", "ok.bin", "-o", "out.img", "--name", "../x"},
        {"record", "ok.bin", "-o", "out.img", "--name", "sixteen_bytes_xx"},
        {"record", "a-name-too-long.txt", "-o", "out.img"},
        {"record", "ok.bin", "-o", "out.img", "--bogus"},
        {"inspect"},
        {"inspect", "nothere.img"},
        {"inspect", "disk.img", "--svg", "taken.img"},
        {"inspect", "disk.img", "--mapfile", "short.map"},
        {"inspect", "disk.img", "--svg", "disk.img", "--force"},
        {"inspect", "disk.img", "--mapfile", "short.map", "--svg", "short.map", "--force"},
        {"inspect", "disk.img", "--svg", "subdir", "--force"},
        {"record", "ok.bin", "-o", "subdir", "--force"},
        {"damage", "disk.img"},
        {"damage", "short.img", "-o", "x.img"},
        {"damage", "disk.img", "-o", "x.img", "--rows", "360"},
        {"damage", "disk.img", "-o", "taken.img"},
    };
    TempDir dir;
    // One byte more than the largest file a recording can hold.
    fdtest::write_file(dir / "big.bin", Bytes(fd::MAX_FILE_LENGTH + 1, 1));
    fdtest::write_file(dir / "ok.bin", Bytes(10, 2));
    fdtest::write_file(dir / "taken.img", Bytes{'k', 'e', 'e', 'p'});
    // a dangling link is an existing name, which Wine's renames would replace
    symlink("nowhere", (dir / "dangling.img").c_str());
    fdtest::write_file(dir / "a-name-too-long.txt", Bytes(10, 3));
    fdtest::write_file(dir / "short.img", Bytes(1000, 0));
    mkdir((dir / "subdir").c_str(), 0700);
    fdtest::write_file(dir / "disk.img", fdtest::Recording::of(Bytes(10, 4), "OK.BIN").physical());
    // After the status line, the map covers only 0x1000 = 4096 bytes, far less than the image.
    const std::string short_map = "0x0 +\n0x0 0x1000 +\n";
    fdtest::write_file(dir / "short.map", Bytes(short_map.begin(), short_map.end()));
    // Taken once every input exists; a file added to the directory later would make each
    // comparison with it fail.
    const std::vector<std::string> before = dir.entries();
    for (const std::vector<std::string>& args : refusals) {
        std::string what;
        for (const std::string& a : args) what += a + " ";
        const RunResult windows = exe(args, dir.path());
        // Checked against 3 itself, since agreement with the native program would also hold if
        // both wrongly succeeded.
        EXPECT_EQ(windows.exit_status, 3) << what;
        expect_same(windows, native(args, dir.path()), what);
        // The native run has used the same directory by now, so this covers leftovers of either
        // program. It compares names only; the content of taken.img is checked after the loops.
        EXPECT_EQ(dir.entries(), before) << what;
    }
    // a name below a file: each system's own word for why it cannot be had
    for (const char* force : {"", "--force"}) {
        std::vector<std::string> args = {"record", "ok.bin", "-o", "ok.bin/x.img"};
        // An empty string would reach the program as an argument of its own, so the run without
        // --force must leave it out.
        if (*force != '\0') args.push_back(force);
        const RunResult windows = exe(args, dir.path());
        EXPECT_EQ(windows.exit_status, 3) << force;
        EXPECT_EQ(windows.out, "") << force;
        EXPECT_EQ(windows.err, "fdtool: ok.bin/x.img: No such file or directory\n") << force;
        EXPECT_EQ(native(args, dir.path()).err, "fdtool: ok.bin/x.img: Not a directory\n") << force;
        EXPECT_EQ(dir.entries(), before) << force;
    }
    // Has to stand before the --force runs below, which replace this file first with a recording
    // and then with a map.
    EXPECT_TRUE(fdtest::read_file(dir / "taken.img") == (Bytes{'k', 'e', 'e', 'p'}));
    // a new image is made as natively; asked to, it replaces one (the
    // runtime's rename would not, on Windows)
    EXPECT_EQ(exe({"record", "ok.bin", "-o", "new.img"}, dir.path()).exit_status, 0);
    // Without --name the recording carries the input's name as it is spelled, here in small
    // letters.
    EXPECT_TRUE(fdtest::read_file(dir / "new.img") == fdtest::Recording::of(Bytes(10, 2), "ok.bin").physical());
    EXPECT_EQ(exe({"record", "ok.bin", "-o", "taken.img", "--force"}, dir.path()).exit_status, 0);
    EXPECT_TRUE(fdtest::read_file(dir / "taken.img") == fdtest::Recording::of(Bytes(10, 2), "ok.bin").physical());
    EXPECT_EQ(exe({"inspect", "disk.img", "--svg", "taken.img", "--force"}, dir.path()).exit_status, 0);
    // An SVG map begins with '<', so this shows that the recording written just before was
    // replaced.
    EXPECT_EQ(fdtest::read_file(dir / "taken.img").front(), '<');
    const RunResult help = exe({"--help"}, dir.path());
    expect_same(help, native({"--help"}, dir.path()), "--help");
}

// What only Windows has: drive names, and drives that cannot be written.
TEST_F(WineFdtool, refuses_drives_it_must_not_or_cannot_write) {
    TempDir dir;
    fdtest::write_file(dir / "ok.bin", Bytes(10, 2));
    const Bytes formatted(fd::IMAGE_SIZE, 0xF6);
    fdtest::write_file(dir / "floppy.img", formatted);

    // The diskette image is linked as A: although C: is named, so a write that went to the
    // diskette anyway would show in the last check.
    const RunResult hard_disk = exe({"record", "ok.bin", "--device", "C:"}, dir.path(), dir / "floppy.img");
    EXPECT_EQ(hard_disk.exit_status, 3);
    // The doubled colon is the drive name "C:" followed by the message's own separator.
    EXPECT_EQ(hard_disk.err, "fdtool: C:: not a diskette drive (A: or B:)\n");

    const RunResult no_drive = exe({"record", "ok.bin", "--device", "a:"}, dir.path());
    EXPECT_EQ(no_drive.exit_status, 3);
    // rfind with position 0 can match only at the start, so this fixes the drive name as typed,
    // small letter included, and leaves the wording of the reason open.
    EXPECT_EQ(no_drive.err.rfind("fdtool: a:: ", 0), 0u) << no_drive.err;
    EXPECT_EQ(no_drive.out, "");

    // Without a served drive ReadOnlyDrive would fall back to the writable image, and the
    // recording would succeed and overwrite it, so this part is left out then.
    if (fdtest::FailingDisk::unavailable().empty()) {
        const ReadOnlyDrive drive(dir / "floppy.img");
        const RunResult read_only = exe({"record", "ok.bin", "--device", "A:"}, dir.path(), drive.path());
        EXPECT_EQ(read_only.exit_status, 3);
        EXPECT_EQ(read_only.err.rfind("fdtool: A:: ", 0), 0u) << read_only.err;
        EXPECT_EQ(read_only.out, "");
    }
    EXPECT_TRUE(fdtest::read_file(dir / "floppy.img") == formatted);
}

// The Windows build says the native program's version and help.
TEST_F(WineFdtool, version_and_help_are_the_native_ones) {
    TempDir dir;
    for (const char* option : {"--version", "--help"})
        expect_same(exe({option}, dir.path()), native({option}, dir.path()), option);
    // Ties the text to the version this build was configured with; the comparison above would also
    // pass if both programs printed the same wrong one.
    EXPECT_EQ(exe({"--version"}, dir.path()).out, "fdtool " FDRECOVER_VERSION "\n");
}

}  // namespace
