// The 32-bit Windows program under Wine, reading "\\.\A:": the shared tables
// of recovery cases and of failed reads, and no drive A:.
// The fdrecover.exe half of the Wine tests.
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "recording/diskette_layout.h"
#include "tests/cli/failed_reads_cases.h"
#include "tests/cli/recovery_cases.h"
#include "tests/cli/wine_fixture.h"
#include "tests/support/failing_disk.h"
#include "tests/support/fat_directory.h"

namespace {

class Wine : public fdtest::WineTest {
protected:
    static void run_case(fdtest::Scenario s, const std::string& image, const std::string& parent = "") {
        const std::unique_ptr<fdtest::TempDir> dir =
            parent.empty() ? std::make_unique<fdtest::TempDir>() : std::make_unique<fdtest::TempDir>(parent);
        const fdtest::TempDir& work = *dir;
        if (s.prepare) s.prepare(work);
        s.options.cwd = work.path();
        fdtest::expect_outcome(s, prefix().run(fdrecover_exe(), image, s.options, s.args), work);
    }
};

TEST_F(Wine, recovery_table) {
    for (const fdtest::CliCase& c : fdtest::recovery_cases()) {
        if (c.native_only) continue;
        SCOPED_TRACE(c.name);
        fdtest::Scenario s = c.make();
        fdtest::TempDir images;
        fdtest::write_file(images / "disk.img", s.image);
        run_case(s, images / "disk.img");
    }
}

// --keep-going on the Windows command line: past a block beyond correction
// the whole file into datanew with the range named; without a lost block the
// file under its name as without the option.
TEST_F(Wine, keep_going) {
    const fdtest::Bytes data = fdtest::random_bytes(5000, 71);
    fdtest::Recording r = fdtest::Recording::of(data, "KEPT.BIN");
    fdtest::TempDir images;
    fdtest::write_file(images / "clean.img", r.physical());
    std::mt19937 rng(72);
    r.corrupt_block(5, 12, rng);
    fdtest::write_file(images / "lost.img", r.physical());
    fdtest::Bytes kept = data;
    std::copy_n(r.block(5), 232, kept.begin() + 1140);
    for (const bool lost : {false, true}) {
        fdtest::TempDir work;
        fdtest::RunOptions options;
        options.cwd = work.path();
        const fdtest::RunResult res =
            prefix().run(fdrecover_exe(), images / (lost ? "lost.img" : "clean.img"), options, {"--keep-going"});
        if (lost) {
            EXPECT_EQ(res.out, fdtest::kProgress + ".X");
            EXPECT_EQ(res.err, "Beyond correction: bytes 1140 to 1371 of the file (232 bytes), left as read.\n"
                               "232 of the file's 5000 bytes (4.7%) could not be corrected; the file is in datanew, "
                               "those bytes as read.\n");
        } else {
            EXPECT_EQ(res.out, fdtest::kProgress + "." + fdtest::created("KEPT.BIN", 5000));
            EXPECT_EQ(res.err, "");
        }
        const std::string name = lost ? "datanew" : "KEPT.BIN";
        EXPECT_EQ(work.entries(), std::vector<std::string>{name});
        EXPECT_TRUE(fdtest::read_file(work / name) == (lost ? kept : data));
    }
}

// A read that succeeds with fewer bytes than asked is a failed read: the
// image's last chunks are reported and the file comes back.  (The drive's
// size is not checked, so no word on it.)
TEST_F(Wine, short_reads_are_failed_reads) {
    for (const fdtest::CliCase& c : fdtest::recovery_cases()) {
        if (std::string(c.name) != "short_image_reports_missing_chunks") continue;
        fdtest::Scenario s = c.make();
        s.err = "Defective sector: 2856\nDefective sector: 2864\nDefective sector: 2872\n";
        fdtest::TempDir images;
        fdtest::write_file(images / "disk.img", s.image);
        run_case(s, images / "disk.img");
        return;
    }
    FAIL() << "no short image case";
}

TEST_F(Wine, recording_made_by_fdtool) {
    fdtest::TempDir dir;
    const fdtest::Bytes data = fdtest::random_bytes(123456, 14);
    fdtest::write_file(dir / "in.bin", data);
    ASSERT_EQ(fdtest::run_program({FDTOOL_PROGRAM, "record", dir / "in.bin", "-o", dir / "disk.img", "--name", "IN.BIN"}, {})
                  .exit_status,
              0);
    fdtest::Scenario s;
    s.out = fdtest::kProgress + fdtest::markers(data.size()) + fdtest::created("IN.BIN", data.size());
    s.files["IN.BIN"] = data;
    run_case(s, dir / "disk.img");
}

// Windows keeps < > " | ? * out of file names: refused as not plain, the
// file kept in datanew.
TEST_F(Wine, names_windows_cannot_hold_are_not_plain) {
    const fdtest::Bytes data = fdtest::random_bytes(700, 15);
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", fdtest::Recording::of(data, "<a>\"|?*").physical());
    fdtest::Scenario s;
    s.out = fdtest::kProgress + ".";
    s.err = "The stored name '<a>\"|?*' is not a plain file name; the recovered file is in datanew.\n";
    s.files["datanew"] = data;
    run_case(s, images / "disk.img");
}

// The command line is the native program's: DEVICE (drive A: or B:, or an
// image file), --mapfile MAP, --help; anything else is refused before
// anything is read.  Drive A: holds another recording throughout, so a run
// that reads A: instead of what it was given shows.
TEST_F(Wine, the_command_line_names_the_device) {
    fdtest::TempDir images;
    const fdtest::Bytes wanted = fdtest::random_bytes(5000, 18);
    fdtest::write_file(images / "wanted.img", fdtest::Recording::of(wanted, "WANTED.BIN").physical());
    const fdtest::Bytes in_a = fdtest::random_bytes(3000, 19);
    fdtest::write_file(images / "a.img", fdtest::Recording::of(in_a, "DRIVE_A.BIN").physical());
    const std::set<int> bad = {4, 90, 200};
    fdtest::Scenario beside_map = fdtest::with_failed_chunks(bad, 20, 0, 23, 60000, true);
    // as ddrescue leaves them: the unread areas zero in the image
    for (int n : bad) std::fill_n(beside_map.image.begin() + 4096 * n, 4096, 0);
    fdtest::write_file(images / "failed.img", beside_map.image);
    const std::string map = fdtest::ddrescue_mapfile(bad);
    fdtest::write_file(images / "failed.map", fdtest::Bytes(map.begin(), map.end()));

    const auto recovered = [](const fdtest::Bytes& data, const std::string& name) {
        fdtest::Scenario s;
        s.out = fdtest::kProgress + fdtest::markers(data.size()) + fdtest::created(name, data.size());
        s.files[name] = data;
        return s;
    };
    const auto only_messages = [](const std::string& out, const std::string& err) {
        fdtest::Scenario s;
        s.out = out;
        s.err = err;
        return s;
    };
    const std::string bad_usage = "fdrecover: unexpected argument '%'; try 'fdrecover --help'.\n";
    const auto refused = [&](const std::string& arg) {
        std::string err = bad_usage;
        return only_messages("", err.replace(err.find('%'), 1, arg));
    };
    const std::string usage = fdtest::usage_text("A:");
    const struct {
        const char* name;
        std::vector<std::string> args;
        fdtest::Scenario s;
    } cases[] = {
        {"an image file", {images / "wanted.img"}, recovered(wanted, "WANTED.BIN")},
        {"an image file and its mapfile", {images / "failed.img", "--mapfile", images / "failed.map"}, beside_map},
        {"the mapfile first", {"--mapfile", images / "failed.map", images / "failed.img"}, beside_map},
        {"drive A: by name, in lower case", {"a:"}, recovered(in_a, "DRIVE_A.BIN")},
        {"drive B:, which is not there", {"B:"}, only_messages("", "Couldn't open disk drive B:")},
        {"no argument: drive A:", {}, recovered(in_a, "DRIVE_A.BIN")},
        {"--help", {"--help"}, only_messages(usage, "")},
        {"-h", {"-h"}, only_messages(usage, "")},
        {"an unknown option", {"-x", images / "wanted.img"}, refused("-x")},
        {"two devices", {images / "wanted.img", "A:"}, refused("A:")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fdtest::Scenario s = c.s;
        s.args = c.args;
        run_case(s, images / "a.img");
    }
}

// An empty datanew that is a second name of another file (a hard link) is
// not this run's to take: it is in the way, found before the diskette is
// read, and both names stay as they were.
TEST_F(Wine, an_empty_datanew_with_a_second_name_is_in_the_way_before_the_reading) {
    const fdtest::Bytes data = fdtest::random_bytes(3000, 21);
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", fdtest::Recording::of(data, "MINE.BIN").physical());
    fdtest::Scenario s;
    s.prepare = [](const fdtest::TempDir& d) {
        fdtest::write_file(d / "keep.log", {});
        link((d / "keep.log").c_str(), (d / "datanew").c_str());
    };
    s.err = "A file named datanew is in the way; move it away and run again.\n";
    s.files["keep.log"] = {};
    s.files["datanew"] = {};
    run_case(s, images / "disk.img");
}

TEST_F(Wine, no_drive_a) {
    fdtest::Scenario s;
    s.err = "Couldn't open disk drive A:";
    run_case(s, "");
}

// The table of failed reads: from a device whose reads of the chunks really
// fail, and from the image beside a ddrescue mapfile that marks them unread.
TEST_F(Wine, failed_reads_table) {
    const std::string why = fdtest::FailingDisk::unavailable();
    for (const fdtest::FailedReadsCase& c : fdtest::failed_reads_cases()) {
        SCOPED_TRACE(c.name);
        if (why.empty()) {
            SCOPED_TRACE("from the device");
            const fdtest::Scenario s = fdtest::failed_reads_scenario(c, false);
            fdtest::FailingDisk disk(s.image, c.bad);
            run_case(s, disk.path());
        }
        {
            SCOPED_TRACE("through a ddrescue mapfile");
            fdtest::Scenario s = fdtest::failed_reads_scenario(c, true);
            fdtest::TempDir images;
            fdtest::write_file(images / "disk.img", s.image);
            const std::string map = fdtest::ddrescue_mapfile(c.bad);
            fdtest::write_file(images / "disk.map", fdtest::Bytes(map.begin(), map.end()));
            s.args = {images / "disk.img", "--mapfile", images / "disk.map"};
            run_case(s, images / "disk.img");
        }
    }
    if (!why.empty()) GTEST_SKIP() << "from the device: " << why;
}

// Chunks that fail on their first read and read on a later one: the
// salvage reads them again (Wine reads whole pages, so a sector read brings
// its chunk) and the file comes back whole.  The disk is read-only: the
// drive opens for reading alone.
TEST_F(Wine, chunks_that_read_on_a_second_try_come_back_whole) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const std::set<int> chunks = fdtest::chunks_read_on_a_later_try();
    fdtest::Scenario s = fdtest::with_lost_sectors({}, 63, 300000, fdtest::LostAs::salvaged, chunks);
    fdtest::FailingDisk disk(s.image, chunks, fdtest::FailingDisk::Bad::chunks_on_first_read);
    run_case(s, disk.path());
}

// The no-replace rename is a hard link and the removal of "datanew": Wine's
// renames replace a dangling link, a hard link refuses it as the native
// program does.
TEST_F(Wine, a_dangling_link_at_the_stored_name_is_refused) {
    const fdtest::Bytes data = fdtest::random_bytes(3000, 15);
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", fdtest::Recording::of(data, "OLD.TXT").physical());
    fdtest::Scenario s;
    s.prepare = [](const fdtest::TempDir& d) { symlink("nowhere", (d / "OLD.TXT").c_str()); };
    s.out = fdtest::kProgress + fdtest::markers(data.size());
    s.err = "Couldn't rename datanew to 'OLD.TXT' (File exists); the recovered file is in datanew.\n";
    s.files["datanew"] = data;
    s.others.insert("OLD.TXT");
    run_case(s, images / "disk.img");
}

// Where the file system has no hard links (FAT), the rename goes through the
// file's own handle, and still never replaces an existing name.
TEST_F(Wine, on_a_file_system_without_hard_links) {
    const std::string why = fdtest::FatDirectory::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fdtest::FatDirectory fat;
    const fdtest::Bytes data = fdtest::random_bytes(30000, 16);
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", fdtest::Recording::of(data, "FAT.BIN").physical());
    {
        SCOPED_TRACE("a new name");
        fdtest::Scenario s;
        s.out = fdtest::kProgress + fdtest::markers(data.size()) + fdtest::created("FAT.BIN", data.size());
        s.files["FAT.BIN"] = data;
        run_case(s, images / "disk.img", fat.path());
    }
    {
        SCOPED_TRACE("a name that exists");
        fdtest::Scenario s;
        s.prepare = [](const fdtest::TempDir& d) { fdtest::write_file(d / "FAT.BIN", fdtest::Bytes{'o', 'l', 'd'}); };
        s.out = fdtest::kProgress + fdtest::markers(data.size());
        s.err = "Couldn't rename datanew to 'FAT.BIN' (File exists); the recovered file is in datanew.\n";
        s.files["datanew"] = data;
        s.files["FAT.BIN"] = fdtest::Bytes{'o', 'l', 'd'};
        run_case(s, images / "disk.img", fat.path());
    }
}

// Pairs of runs started together in one directory on one drive: a run holds
// its datanew with no sharing, so the other finds it in the way or runs after
// it; no file is lost or cut short.  (Both read drive A:, so one recording.)
TEST_F(Wine, runs_started_together_keep_their_files) {
    const fdtest::Bytes data = fdtest::random_bytes(fd::MAX_FILE_LENGTH, 17);
    fdtest::Recording r = fdtest::Recording::of(data, "SAME.BIN");
    std::mt19937 rng(17);
    for (int k = 0; k < fd::BLOCK_COUNT; k++) r.corrupt_block(k, 10, rng);
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", r.physical());
    {
        // one run alone first links drive A: to the image; the pairs find it linked
        fdtest::TempDir first;
        fdtest::RunOptions options;
        options.cwd = first.path();
        EXPECT_EQ(prefix().run(fdrecover_exe(), images / "disk.img", options).err, "");
    }
    fdtest::RunTally tally;
    for (int pair = 0; pair < 6; pair++) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        fdtest::TempDir work;
        fdtest::RunOptions options;
        options.cwd = work.path();
        const auto run = [&] { return prefix().run(fdrecover_exe(), images / "disk.img", options); };
        const std::vector<fdtest::RunResult> results = fdtest::run_together({run, run});
        for (const fdtest::RunResult& res : results) fdtest::expect_run_kept_its_file(res, data, work, "SAME.BIN", tally);
        EXPECT_EQ(tally.created, pair + 1) << "one run of each pair gives the file its name";
    }
    std::printf("runs: %d created the file, %d left it in datanew, %d found datanew in the way\n", tally.created,
                tally.kept, tally.in_the_way);
}

}  // namespace
