// "datanew" belongs to the run that made it, from its creation to its
// rename: a run never removes a file it did not make, never writes into one
// another run holds, and renames only the file it wrote.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "recording/diskette_layout.h"
#include "tests/cli/recovery_cases.h"

namespace {

using fdtest::Bytes;

const std::string kInTheWay = "A file named datanew is in the way; move it away and run again.\n";

struct Disk {
    Bytes data;
    fdtest::TempDir dir;
    std::string image = dir / "disk.img";
};

// A recording of `length` random bytes named name, with `errors` wrong
// symbols in every block of the file (more decoding work per block).
void make_disk(Disk& d, std::size_t length, const std::string& name, std::uint32_t seed, int errors) {
    d.data = fdtest::random_bytes(length, seed);
    fdtest::Recording r = fdtest::Recording::of(d.data, name);
    std::mt19937 rng(seed);
    const int blocks = 1 + static_cast<int>((length - 212 + 231) / 232);
    for (int k = 0; k < blocks && errors > 0; k++) r.corrupt_block(k, errors, rng);
    fdtest::write_file(d.image, r.physical());
}

ino_t inode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

fdtest::RunResult run_in(const fdtest::TempDir& work, const std::string& image, std::vector<std::string> env = {}) {
    fdtest::RunOptions options;
    options.cwd = work.path();
    options.env = std::move(env);
    return fdtest::run_program({FDRECOVER_PROGRAM, image}, options);
}

// An empty leftover no run holds is taken as it is, not removed and made
// anew: the file that gets the stored name is the leftover itself.
TEST(DatanewOwnership, an_empty_leftover_is_reused_in_place) {
    Disk disk;
    make_disk(disk, 5000, "MINE.BIN", 2, 0);
    fdtest::TempDir work;
    // kept open so that its inode cannot be given to a new file
    const int leftover = open((work / "datanew").c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(leftover, 0);
    struct stat st;
    ASSERT_EQ(fstat(leftover, &st), 0);

    const fdtest::RunResult r = run_in(work, disk.image);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(work.entries(), std::vector<std::string>{"MINE.BIN"});
    EXPECT_EQ(inode_of(work / "MINE.BIN"), st.st_ino);
    EXPECT_TRUE(fdtest::read_file(work / "MINE.BIN") == disk.data);
    close(leftover);
}

// "datanew" swapped for a link between the write and the rename (the
// preloaded library does it as the file is flushed): the link is not renamed,
// the run says so, and the file it wrote is where the swap put it.
TEST(DatanewOwnership, a_datanew_swapped_before_the_rename_is_not_renamed) {
#ifdef FDRECOVER_SANITIZED
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizers' runtime";
#endif
    Disk disk;
    make_disk(disk, 5000, "MINE.BIN", 3, 0);
    fdtest::TempDir work;
    const fdtest::RunResult r =
        run_in(work, disk.image, {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_SWAP_AT_FSYNC=1"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, fdtest::kProgress + fdtest::markers(disk.data.size()));
    EXPECT_EQ(r.err,
              "datanew is no longer the file this run wrote (it was moved or replaced); nothing was renamed to "
              "'MINE.BIN'.\n");
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"datanew", "moved"}));
    struct stat st;
    ASSERT_EQ(lstat((work / "datanew").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(fdtest::read_file(work / "moved") == disk.data);
}

// "datanew" swapped, right after the check that it is the file written and
// just before the file gets its name, for a second name of another file:
// the name goes to the file written all the same (it is named through its
// own descriptor), and the other file keeps both its names.
TEST(DatanewOwnership, a_datanew_swapped_at_the_naming_does_not_get_the_name) {
#ifdef FDRECOVER_SANITIZED
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizers' runtime";
#endif
    Disk disk;
    make_disk(disk, 5000, "MINE.BIN", 8, 0);
    fdtest::TempDir work;
    const std::string calls = disk.dir / "calls";
    const fdtest::RunResult r =
        run_in(work, disk.image,
               {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_SWAP_AT_NAMING=1", "FDTEST_CALL_LOG=" + calls});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, fdtest::kProgress + fdtest::markers(disk.data.size()) + fdtest::created("MINE.BIN", 5000));
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"MINE.BIN", "datanew", "decoy", "moved"}));
    struct stat named;
    ASSERT_EQ(lstat((work / "MINE.BIN").c_str(), &named), 0);
    EXPECT_TRUE(S_ISREG(named.st_mode));
    EXPECT_EQ(named.st_ino, inode_of(work / "moved")) << "the file written is the one named";
    EXPECT_TRUE(fdtest::read_file(work / "MINE.BIN") == disk.data);
    const fdtest::Bytes decoy{'d', 'e', 'c', 'o', 'y'};
    EXPECT_EQ(inode_of(work / "datanew"), inode_of(work / "decoy"));
    EXPECT_TRUE(fdtest::read_file(work / "decoy") == decoy);
    const fdtest::Bytes log = fdtest::read_file(calls);
    EXPECT_EQ(std::string(log.begin(), log.end()).find("unlink"), std::string::npos) << "the other file lost a name";
}

// An empty datanew this run did not make cannot be taken: one another run
// holds (it has not written yet), another user's (still open for writing by
// that user, who would write into the recovered file), one under another
// name too (the other name would become the recovered file), one with setuid
// or setgid bits.  It is in the way, found before the diskette is read, and
// stays as it was.
struct Leftover {
    const char* name;
    bool needs_root;
    void (*make)(const fdtest::TempDir& work, int& held);  // held: a descriptor kept open while the run runs
};

void PrintTo(const Leftover& l, std::ostream* os) { *os << l.name; }

void make_empty(const std::string& path, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, mode), 0);
    close(fd);
}

const Leftover kLeftovers[] = {
    {"held_by_another_run", false,
     [](const fdtest::TempDir& work, int& held) {
         held = open((work / "datanew").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
         ASSERT_GE(held, 0);
         ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
     }},
    {"hard_link_to_another_file", false,
     [](const fdtest::TempDir& work, int&) {
         make_empty(work / "keep.log", 0644);
         ASSERT_EQ(link((work / "keep.log").c_str(), (work / "datanew").c_str()), 0);
     }},
    {"another_users_file", true,
     [](const fdtest::TempDir& work, int&) {
         chmod(work.path().c_str(), 01777);
         make_empty(work / "datanew", 0666);
         ASSERT_EQ(chown((work / "datanew").c_str(), 65534, 65534), 0);
     }},
    {"setuid_file", false, [](const fdtest::TempDir& work, int&) { make_empty(work / "datanew", 04644); }},
    {"setgid_file", false, [](const fdtest::TempDir& work, int&) { make_empty(work / "datanew", 02644); }},
};

class ForeignLeftover : public ::testing::TestWithParam<Leftover> {};

TEST_P(ForeignLeftover, is_in_the_way_and_untouched) {
    if (GetParam().needs_root && geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    Disk disk;
    make_disk(disk, 5000, "MINE.BIN", 6, 0);
    fdtest::TempDir work;
    int held = -1;
    GetParam().make(work, held);
    if (HasFatalFailure()) return;
    const std::vector<std::string> entries = work.entries();
    struct stat before;
    ASSERT_EQ(lstat((work / "datanew").c_str(), &before), 0);

    const fdtest::RunResult r = run_in(work, disk.image);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kInTheWay);
    EXPECT_EQ(work.entries(), entries);
    struct stat after;
    ASSERT_EQ(lstat((work / "datanew").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, 0);
    if (held >= 0) close(held);
}

INSTANTIATE_TEST_SUITE_P(Leftovers, ForeignLeftover, ::testing::ValuesIn(kLeftovers),
                         [](const ::testing::TestParamInfo<Leftover>& i) { return std::string(i.param.name); });

// A directory the run cannot write into (a read-only mount), with nothing
// named datanew in it or an empty leftover: found before the diskette is
// read, not after a failing drive has been read for nothing.
TEST(DatanewOwnership, a_read_only_directory_is_found_before_anything_is_read) {
#ifdef FDRECOVER_SANITIZED
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizers' runtime";
#endif
    if (!fdtest::mount_namespace_possible()) GTEST_SKIP() << "needs root and unshare for a read-only bind mount";
    for (const bool leftover : {false, true}) {
        SCOPED_TRACE(leftover ? "an empty leftover datanew" : "no datanew");
        Disk disk;
        make_disk(disk, 5000, "MINE.BIN", 7, 0);
        fdtest::TempDir work;
        if (leftover) fdtest::write_file(work / "datanew", {});
        const std::vector<std::string> entries = work.entries();
        fdtest::RunOptions options;
        options.cwd = "/";
        options.env = {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_CALL_LOG=" + (disk.dir / "calls"),
                       "FDTEST_READS_OF=" + disk.image};
        const std::string dir = work.path();
        const fdtest::RunResult r = fdtest::run_program(
            fdtest::in_own_mount_namespace("mount --bind -o ro " + dir + " " + dir + " && cd " + dir,
                                           {FDRECOVER_PROGRAM, disk.image}),
            options);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Couldn't create datanew: Read-only file system\n");
        EXPECT_EQ(fdtest::logged_reads(disk.dir / "calls"), 0);
        EXPECT_EQ(work.entries(), entries);
    }
}

// Pairs of runs started together in one directory on two recordings that
// store the same name, damaged in every block so that decoding takes a while.
// However they interleave, no stored name holds the other recording's bytes,
// and a run that says its file is in datanew left it there.
TEST(DatanewOwnership, runs_started_together_never_take_each_others_file) {
    Disk disks[2];
    make_disk(disks[0], fd::MAX_FILE_LENGTH, "SAME.BIN", 4, 10);
    make_disk(disks[1], fd::MAX_FILE_LENGTH - 1000, "SAME.BIN", 5, 10);
    fdtest::RunTally tally;
    for (int pair = 0; pair < 40; pair++) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        fdtest::TempDir work;
        const std::vector<fdtest::RunResult> results = fdtest::run_together(
            {[&] { return run_in(work, disks[0].image); }, [&] { return run_in(work, disks[1].image); }});
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE("run " + std::to_string(i));
            fdtest::expect_run_kept_its_file(results[i], disks[i].data, work, "SAME.BIN", tally);
        }
        // only the run that holds datanew can give it the name, and one of
        // the two always does
        EXPECT_EQ(tally.created, pair + 1) << "one run of each pair gives the file its name";
    }
    std::printf("runs: %d created the file, %d left it in datanew, %d found datanew in the way\n", tally.created,
                tally.kept, tally.in_the_way);
}

}  // namespace
