// fdtool through the real programs: record -> (damage ->) fdrecover round
// trips, inspect's report and exit statuses, and refusals that leave nothing
// behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <initializer_list>
#include <random>
#include <cctype>
#include <set>

#include "recording/diskette_layout.h"
#include "tests/cli/recovery_cases.h"
#include "tests/support/failing_disk.h"
#include "tests/support/recordings.h"
#include "tests/support/run_program.h"

namespace {

using fdtest::Bytes;
using fdtest::RunResult;
using fdtest::TempDir;

RunResult fdtool(const std::vector<std::string>& args, const std::string& cwd = "") {
    std::vector<std::string> argv = {FDTOOL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    fdtest::RunOptions options;
    options.cwd = cwd;
    return fdtest::run_program(argv, options);
}

// Recovers image in a fresh directory; returns the directory's only file's
// bytes, failing the test if the run did not end with exactly one file.
Bytes recover(const std::string& image, const std::string& expected_name) {
    TempDir work;
    fdtest::RunOptions options;
    options.cwd = work.path();
    const RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, image}, options);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Created file '" + expected_name + "'"), std::string::npos);
    EXPECT_EQ(work.entries(), std::vector<std::string>{expected_name});
    return fdtest::file_exists(work / expected_name) ? fdtest::read_file(work / expected_name) : Bytes{};
}

class RoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RoundTrip, record_then_recover_gives_the_file_back) {
    TempDir dir;
    const Bytes data = fdtest::random_bytes(GetParam(), static_cast<std::uint32_t>(GetParam()) + 1);
    fdtest::write_file(dir / "input.bin", data);
    const RunResult r = fdtool({"record", dir / "input.bin", "-o", dir / "disk.img"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // one writer: fdtool's image is the tests' own encoder and interleave
    EXPECT_TRUE(fdtest::read_file(dir / "disk.img") == fdtest::Recording::of(data, "input.bin").physical());
    EXPECT_TRUE(recover(dir / "disk.img", "input.bin") == data);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RoundTrip, ::testing::Values(0, 1, 212, 213, 77777, fd::MAX_FILE_LENGTH));

TEST(FdtoolDamage, up_to_the_limit_the_file_still_comes_back) {
    TempDir dir;
    const Bytes data = fdtest::random_bytes(200000, 8);
    fdtest::write_file(dir / "data.bin", data);
    ASSERT_EQ(fdtool({"record", dir / "data.bin", "-o", dir / "disk.img", "--name", "DATA.BIN"}).exit_status, 0);
    const RunResult d = fdtool({"damage", dir / "disk.img", "-o", dir / "bad.img", "--rows",
                                "0,33,65,98,131,164,196,229,262,295,327", "--errors-per-block", "3", "--seed", "7"});
    ASSERT_EQ(d.exit_status, 0) << d.err;
    EXPECT_EQ(fdtool({"inspect", dir / "bad.img"}).exit_status, 1);
    EXPECT_TRUE(recover(dir / "bad.img", "DATA.BIN") == data);
}

TEST(FdtoolDamage, is_reproducible_and_does_what_it_says) {
    TempDir dir;
    const Bytes data = fdtest::random_bytes(10000, 9);
    const Bytes clean = fdtest::Recording::of(data, "X").physical();
    fdtest::write_file(dir / "disk.img", clean);
    ASSERT_EQ(fdtool({"damage", dir / "disk.img", "-o", dir / "a.img", "--errors-per-block", "4", "--seed", "5"}).exit_status, 0);
    ASSERT_EQ(fdtool({"damage", dir / "disk.img", "-o", dir / "b.img", "--errors-per-block", "4", "--seed", "5"}).exit_status, 0);
    ASSERT_EQ(fdtool({"damage", dir / "disk.img", "-o", dir / "c.img", "--errors-per-block", "4", "--seed", "6"}).exit_status, 0);
    const Bytes a = fdtest::read_file(dir / "a.img");
    EXPECT_TRUE(a == fdtest::read_file(dir / "b.img"));
    EXPECT_FALSE(a == fdtest::read_file(dir / "c.img"));
    EXPECT_TRUE(fdtest::read_file(dir / "disk.img") == clean);  // the input is not changed

    // exactly 4 wrong symbols in positions 0..254 of every block
    Bytes la(fd::IMAGE_SIZE), lc(fd::IMAGE_SIZE);
    fd::deinterleave_image(a.data(), la.data());
    fd::deinterleave_image(clean.data(), lc.data());
    for (int k = 0; k < fd::BLOCK_COUNT; k++) {
        int wrong = 0;
        for (int t = 0; t < 255; t++) wrong += la[256 * k + t] != lc[256 * k + t];
        ASSERT_EQ(wrong, 4) << "block " << k;
        ASSERT_EQ(la[256 * k + 255], lc[256 * k + 255]) << "block " << k;
    }

    // chunks: the named ones and N random ones are overwritten, no other
    ASSERT_EQ(fdtool({"damage", dir / "disk.img", "-o", dir / "r.img", "--rows", "3,200", "--random-rows", "5"}).exit_status, 0);
    const Bytes r = fdtest::read_file(dir / "r.img");
    int chunks_changed = 0;
    for (int n = 0; n < 360; n++) {
        const bool changed = !std::equal(r.begin() + 4096 * n, r.begin() + 4096 * (n + 1), clean.begin() + 4096 * n);
        chunks_changed += changed;
        if (n == 3 || n == 200) {
            EXPECT_TRUE(changed) << n;
        }
    }
    EXPECT_EQ(chunks_changed, 7);
}

struct InspectCase {
    const char* name;
    std::function<void(fdtest::Recording&, std::mt19937&)> damage;
    int exit_status;
    std::vector<std::string> lines;  // each must appear in the report
};

void PrintTo(const InspectCase& c, std::ostream* os) { *os << c.name; }

const InspectCase kInspectCases[] = {
    {"clean",
     [](fdtest::Recording&, std::mt19937&) {},
     0,
     {"Stored file: 'INS.BIN', 20000 bytes in 87 blocks\n", "Chunks: 360 read, 0 unreadable\n",
      "Blocks: 87 total, 87 clean, 0 corrected, 0 beyond correction\n",
      "Worst block: none needed correcting; margin 23 check symbols (11 symbol errors per block)\n",
      "Erasure retry: no block needed it\n",
      "Erasure margin: 23 more unreadable chunks, 19 with every block verified (worst block 0: 0 symbols in unreadable rows, 0 symbol errors "
      "elsewhere)\n",
      "Damaged rows (4096-byte chunks of 8 sectors): none\n", " 0   .-------.-------.- ------.-------.---\n",
      "Verdict: clean\n"}},
    {"corrected",
     [](fdtest::Recording& r, std::mt19937& rng) {
         r.corrupt_block(10, 6, rng);
         r.corrupt_block(86, 2, rng);
     },
     1,
     {"Blocks: 87 total, 85 clean, 2 corrected, 0 beyond correction\n",
      "Worst block: 10 with 6 symbol errors of the 11 the code can take; margin 11 check symbols (5 more symbol "
      "errors per block)\n",
      "Erasure margin: 11 more unreadable chunks, 7 with every block verified (worst block 10: 0 symbols in unreadable rows, 6 symbol errors "
      "elsewhere)\n",
      "Verdict: damaged but fully recoverable; make a new copy\n"}},
    {"at_the_limit",
     [](fdtest::Recording& r, std::mt19937& rng) { r.corrupt_block(0, 11, rng); },
     1,
     {"Worst block: 0 with 11 symbol errors of the 11 the code can take; margin 1 check symbol (0 more symbol "
      "errors per block)\n"}},
    {"lost_block",
     [](fdtest::Recording& r, std::mt19937& rng) { r.corrupt_block(50, 12, rng); },
     2,
     {"Blocks: 87 total, 86 clean, 0 corrected, 1 beyond correction: 50\n",
      "Erasure margin: none (blocks are beyond correction)\n", "Verdict: not recoverable\n"}},
    {"lost_header",
     [](fdtest::Recording& r, std::mt19937& rng) { r.corrupt_block(0, 12, rng); },
     2,
     {"Stored file: unknown (block 0, which holds the header, is beyond correction)\n", "Verdict: not recoverable\n"}},
};

class Inspect : public ::testing::TestWithParam<InspectCase> {};

TEST_P(Inspect, report_and_exit_status) {
    TempDir dir;
    fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(20000, 10), "INS.BIN");
    std::mt19937 rng(11);
    GetParam().damage(r, rng);
    fdtest::write_file(dir / "disk.img", r.physical());
    const Bytes before = fdtest::read_file(dir / "disk.img");
    const RunResult res = fdtool({"inspect", dir / "disk.img", "--svg", dir / "map.svg"}, dir.path());
    EXPECT_EQ(res.exit_status, GetParam().exit_status);
    EXPECT_EQ(res.err, "");
    for (const std::string& line : GetParam().lines) EXPECT_NE(res.out.find(line), std::string::npos) << line;
    EXPECT_TRUE(fdtest::read_file(dir / "disk.img") == before);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"disk.img", "map.svg"}));
}

INSTANTIATE_TEST_SUITE_P(Fdtool, Inspect, ::testing::ValuesIn(kInspectCases),
                         [](const ::testing::TestParamInfo<InspectCase>& i) { return std::string(i.param.name); });

TEST(FdtoolInspect, unreadable_chunks_of_a_real_device) {
    const std::string why = fdtest::FailingDisk::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fdtest::FailingDisk disk(fdtest::Recording::of(fdtest::random_bytes(20000, 12), "DEV.BIN").physical(), {4, 300});
    const RunResult r = fdtool({"inspect", disk.path()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("Chunks: 358 read, 2 unreadable: 4 (sectors 32-39) 300 (sectors 2400-2407)\n"),
              std::string::npos);
    // sectors 32-39: cylinder 0 head 1 sectors 15-18, cylinder 1 head 0 sectors 1-4
    EXPECT_NE(r.out.find(" 0   .-------.-------.- ------.-------XXXX\n 1   XXXX.-------.----- "), std::string::npos)
        << r.out;
}

// Chunks 20 .. 34 lost, as ddrescue leaves them: zero in the image and not
// finished in its mapfile.  Block 0 has 15 wrong symbols in them (its bytes
// 20 .. 34 are file data): too many on its own, fine as erasures.
// Each of lines must appear in a report.
void expect_lines(const std::string& report, std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
}

TEST(FdtoolInspect, with_a_ddrescue_mapfile) {
    TempDir dir;
    fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(20000, 14), "MAP.BIN");
    std::set<int> bad;
    // chunks first .. last - 1 lost besides those lost before
    const auto inspect_with_chunks_lost = [&](int first, int last) {
        for (int n = first; n < last; n++) {
            bad.insert(n);
            r.destroy_chunk(n, 0);
        }
        fdtest::write_file(dir / "disk.img", r.physical());
        const std::string map = fdtest::ddrescue_mapfile(bad);
        fdtest::write_file(dir / "disk.map", Bytes(map.begin(), map.end()));
        return fdtool({"inspect", dir / "disk.img", "--mapfile", dir / "disk.map"});
    };

    const RunResult res = inspect_with_chunks_lost(20, 35);
    EXPECT_EQ(res.exit_status, 1);
    EXPECT_EQ(res.err, "");
    expect_lines(res.out,
                 {"Chunks: 345 read, 15 unreadable: 20 (sectors 160-167) 21 (sectors 168-175) ",
                  "Erasure retry: ", " blocks decoded only with the unreadable rows as erasures: 0 ",
                  "Erasure margin: 8 more unreadable chunks, 4 with every block verified (worst block 0: 15 symbols "
                  "in unreadable rows, 0 symbol errors elsewhere)\n",
                  "Verdict: damaged but fully recoverable; make a new copy\n"});

    // chunks 20 .. 42: block 0 is rebuilt from 23 erasures, nothing to spare
    const RunResult thin = inspect_with_chunks_lost(35, 43);
    EXPECT_EQ(thin.exit_status, 2);
    expect_lines(thin.out,
                 {"Unverified: ",
                  " rebuilt with fewer than 4 check symbols to spare (fdrecover leaves the file in datanew): 0 ",
                  "Erasure margin: 0 more unreadable chunks, 0 with every block verified (worst block 0: 23 symbols "
                  "in unreadable rows, 0 symbol errors elsewhere)\n",
                  "Verdict: decodes, but not verified; the file may be wrong\n"});

    const std::string short_map = "0x0 +\n0x0 0x1000 +\n";
    fdtest::write_file(dir / "short.map", Bytes(short_map.begin(), short_map.end()));
    const RunResult refused = fdtool({"inspect", dir / "disk.img", "--mapfile", dir / "short.map"});
    EXPECT_EQ(refused.exit_status, 3);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "fdtool: " + (dir / "short.map") + ": its areas end at byte 4096, short of the image's 1474560\n");
}

// An image file of the wrong size is read as it stands, said to be suspect on
// standard error and in the verdict, and never passes as clean.
TEST(FdtoolInspect, an_image_of_the_wrong_size_is_suspect) {
    TempDir dir;
    const Bytes image = fdtest::Recording::of(fdtest::random_bytes(200, 15), "SIZE.BIN").physical();
    const std::string explained =
        ": a copy that left out unreadable blocks shifts everything after them, so the file may come back wrong.\n";
    const struct {
        const char* name;
        Bytes image;
        std::string err, verdict;
    } cases[] = {
        // as "dd conv=noerror" leaves it: chunk 300 left out, the rest moved up
        {"a chunk left out",
         [&] {
             Bytes b = image;
             b.erase(b.begin() + 300 * 4096, b.begin() + 301 * 4096);
             return b;
         }(),
         "fdtool: " + (dir / "disk.img") + ": The image is 1470464 bytes, not 1474560" + explained,
         "Verdict: damaged but fully recoverable; make a new copy; the image is suspect (1470464 bytes, not 1474560)\n"},
        {"a sector too many",
         [&] {
             Bytes b = image;
             b.resize(b.size() + 512);
             return b;
         }(),
         "fdtool: " + (dir / "disk.img") + ": The image is 1475072 bytes, not 1474560" + explained,
         "Verdict: clean; the image is suspect (1475072 bytes, not 1474560)\n"},
    };
    for (const auto& c : cases) {
        fdtest::write_file(dir / "disk.img", c.image);
        const RunResult r = fdtool({"inspect", dir / "disk.img"});
        EXPECT_EQ(r.exit_status, 2) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_NE(r.out.find(c.verdict), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find("Stored file: 'SIZE.BIN', 200 bytes in 1 block\n"), std::string::npos) << c.name;
    }
}

TEST(FdtoolRecord, onto_a_device_verified_by_reading_back) {
    TempDir dir;
    const Bytes data = fdtest::random_bytes(3000, 13);
    fdtest::write_file(dir / "in.bin", data);
    fdtest::write_file(dir / "device", Bytes(fd::IMAGE_SIZE, 0xF6));  // a freshly formatted diskette
    // an image file standing in for the device is written only when asked to
    const RunResult r = fdtool({"record", dir / "in.bin", "--device", dir / "device", "--name", "IN.BIN", "--force"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "Recorded '" + (dir / "in.bin") + "' as 'IN.BIN': 3000 bytes in 14 blocks, into " +
                         (dir / "device") + " (verified)\n");
    EXPECT_TRUE(recover(dir / "device", "IN.BIN") == data);

    // a device that is not there is not created
    const RunResult missing = fdtool({"record", dir / "in.bin", "--device", dir / "fd9", "--name", "IN.BIN"});
    EXPECT_EQ(missing.exit_status, 3);
    EXPECT_EQ(missing.err, "fdtool: " + (dir / "fd9") + ": No such file or directory\n");
    EXPECT_FALSE(fdtest::file_exists(dir / "fd9"));
}

// A command fdtool must refuse, and the one line it says.
struct Refusal {
    const char* name;
    std::vector<std::string> args;
    std::string err;
};

// Each refusal exits with 3, says its line, prints nothing on standard
// output and leaves the directory as it was.
void expect_refusals(const TempDir& dir, const std::vector<Refusal>& cases) {
    const std::vector<std::string> before = dir.entries();
    for (const auto& c : cases) {
        const RunResult r = fdtool(c.args, dir.path());
        EXPECT_EQ(r.exit_status, 3) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(dir.entries(), before) << c.name;
    }
}

// Refusals exit with 3, say why on one line, and leave nothing behind.
TEST(FdtoolRecord, refusals_leave_nothing_behind) {
    TempDir dir;
    fdtest::write_file(dir / "big.bin", Bytes(fd::MAX_FILE_LENGTH + 1, 1));
    fdtest::write_file(dir / "ok.bin", Bytes(10, 2));
    fdtest::write_file(dir / "taken.img", Bytes{'k', 'e', 'e', 'p'});
    fdtest::write_file(dir / "a-name-too-long.txt", Bytes(10, 3));
    const std::vector<Refusal> cases = {
        {"too long", {"record", "big.bin", "-o", "out.img"}, "fdtool: big.bin: too long (1336301 bytes; at most 1336300)\n"},
        {"device name", {"record", "ok.bin", "-o", "out.img", "--name", "CON"},
         "fdtool: record: stored name 'CON': not a plain file name of at most 15 bytes (use --name)\n"},
        {"path in name", {"record", "ok.bin", "-o", "out.img", "--name", "../x"},
         "fdtool: record: stored name '../x': not a plain file name of at most 15 bytes (use --name)\n"},
        {"name Windows cannot hold", {"record", "ok.bin", "-o", "out.img", "--name", "what?.txt"},
         "fdtool: record: stored name 'what?.txt': not a plain file name of at most 15 bytes (use --name)\n"},
        {"console device name", {"record", "ok.bin", "-o", "out.img", "--name", "conout$.log"},
         "fdtool: record: stored name 'conout$.log': not a plain file name of at most 15 bytes (use --name)\n"},
        {"name of 16 bytes", {"record", "ok.bin", "-o", "out.img", "--name", "sixteen_bytes_xx"},
         "fdtool: record: stored name 'sixteen_bytes_xx': not a plain file name of at most 15 bytes (use --name)\n"},
        {"default name too long", {"record", "a-name-too-long.txt", "-o", "out.img"},
         "fdtool: record: stored name 'a-name-too-long.txt': not a plain file name of at most 15 bytes (use --name)\n"},
        {"output exists", {"record", "ok.bin", "-o", "taken.img"},
         "fdtool: taken.img: it exists already (use --force to replace it)\n"},
        {"missing input", {"record", "nothere.bin", "-o", "out.img"}, "fdtool: nothere.bin: No such file or directory\n"},
        {"no output", {"record", "ok.bin"},
         "fdtool: record: give either -o IMAGE or --device DEV\nTry 'fdtool --help' for more information.\n"},
    };
    expect_refusals(dir, cases);
    EXPECT_TRUE(fdtest::read_file(dir / "taken.img") == (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(fdtool({"record", "ok.bin", "-o", "taken.img", "--force"}, dir.path()).exit_status, 0);
    EXPECT_EQ(fdtest::read_file(dir / "taken.img").size(), static_cast<std::size_t>(fd::IMAGE_SIZE));
}

// Every command refuses an option given twice (under either of its names) and
// an empty file name, before it reads or writes anything: the second value
// would silently win, and an empty name would silently mean "none".
TEST(Fdtool, options_twice_and_empty_file_names_are_refused) {
    TempDir dir;
    fdtest::write_file(dir / "ok.bin", Bytes(10, 2));
    fdtest::write_file(dir / "disk.img", fdtest::Recording::of(Bytes(10, 2), "OK.BIN").physical());
    const std::string map = "0x0 +\n0x0 0x168000 +\n";
    fdtest::write_file(dir / "disk.map", Bytes(map.begin(), map.end()));
    const std::string try_help = "\nTry 'fdtool --help' for more information.\n";
    const std::vector<Refusal> cases = {
        {"inspect --svg ''", {"inspect", "disk.img", "--svg", ""}, "fdtool: inspect: --svg needs a file name, not ''" + try_help},
        {"inspect --mapfile ''", {"inspect", "disk.img", "--mapfile", ""},
         "fdtool: inspect: --mapfile needs a file name, not ''" + try_help},
        {"inspect --svg twice", {"inspect", "disk.img", "--svg", "a.svg", "--svg", "b.svg"},
         "fdtool: inspect: --svg given twice" + try_help},
        {"inspect --mapfile twice", {"inspect", "disk.img", "--mapfile", "disk.map", "--mapfile", "disk.map"},
         "fdtool: inspect: --mapfile given twice" + try_help},
        {"inspect --force twice", {"inspect", "disk.img", "--svg", "a.svg", "--force", "--force"},
         "fdtool: inspect: --force given twice" + try_help},
        {"record -o ''", {"record", "ok.bin", "-o", ""}, "fdtool: record: -o needs a file name, not ''" + try_help},
        {"record --device ''", {"record", "ok.bin", "--device", ""},
         "fdtool: record: --device needs a file name, not ''" + try_help},
        {"record -o twice", {"record", "ok.bin", "-o", "a.img", "-o", "b.img"},
         "fdtool: record: -o/--output given twice" + try_help},
        {"record -o and --output", {"record", "ok.bin", "-o", "a.img", "--output", "b.img"},
         "fdtool: record: -o/--output given twice" + try_help},
        {"record --name twice", {"record", "ok.bin", "-o", "a.img", "--name", "A", "--name", "B"},
         "fdtool: record: --name given twice" + try_help},
        {"damage --output ''", {"damage", "disk.img", "--output", "", "--rows", "1"},
         "fdtool: damage: --output needs a file name, not ''" + try_help},
        {"damage --seed twice", {"damage", "disk.img", "-o", "bad.img", "--seed", "1", "--seed", "2"},
         "fdtool: damage: --seed given twice" + try_help},
        {"damage --rows twice", {"damage", "disk.img", "-o", "bad.img", "--rows", "1", "--rows", "2"},
         "fdtool: damage: --rows given twice" + try_help},
        {"damage --force twice", {"damage", "disk.img", "-o", "bad.img", "--force", "--force"},
         "fdtool: damage: --force given twice" + try_help},
    };
    expect_refusals(dir, cases);
}

// A count of one is said in the singular.
TEST(FdtoolRecord, one_block_is_one_block) {
    TempDir dir;
    fdtest::write_file(dir / "one.bin", Bytes(1, 7));
    const RunResult r = fdtool({"record", "one.bin", "-o", "disk.img"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "Recorded 'one.bin' as 'one.bin': 1 byte in 1 block, into disk.img\n");
}

TEST(Fdtool, usage_and_io_errors_exit_3) {
    TempDir dir;
    fdtest::write_file(dir / "short.img", Bytes(1000, 0));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "fdtool: no command given\nTry 'fdtool --help' for more information.\n"},
        {{"frob"}, "fdtool: unknown command 'frob'\nTry 'fdtool --help' for more information.\n"},
        {{"inspect"}, "fdtool: inspect: no IMAGE or DEVICE given\nTry 'fdtool --help' for more information.\n"},
        {{"inspect", dir / "none.img"},
         "fdtool: Couldn't open disk drive " + (dir / "none.img") + ": No such file or directory\n"},
        {{"inspect", dir / "none.img", "--retries", "many"},
         "fdtool: inspect: bad value for --retries: 'many'\nTry 'fdtool --help' for more information.\n"},
        {{"inspect", dir / "none.img", "--retries"},
         "fdtool: inspect: unknown option or missing value '--retries'\nTry 'fdtool --help' for more information.\n"},
        {{"damage", dir / "short.img", "-o", dir / "x.img"}, "fdtool: " + (dir / "short.img") + ": not a 1.44 MB image (1000 bytes)\n"},
        {{"damage", dir / "short.img", "-o", dir / "x.img", "--rows", "360"},
         "fdtool: damage: bad value for --rows: '360'\nTry 'fdtool --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = fdtool(c.args);
        EXPECT_EQ(r.exit_status, 3) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    for (const char* command : {"record", "inspect", "damage"}) {
        const RunResult r = fdtool({command, "--help"});
        EXPECT_EQ(r.exit_status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("Usage: fdtool ") + command, 0), 0u) << command;
    }
    EXPECT_NE(fdtool({"--help"}).out.find("Exit status:\n  0  done"), std::string::npos);
}

// One line, the name and the version project() holds, listed in the help.
TEST(Fdtool, version) {
    const RunResult r = fdtool({"--version"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "fdtool " FDRECOVER_VERSION "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_NE(fdtool({"--help"}).out.find("\n  --version "), std::string::npos);
}

// The words of text that name options ("-o", "--force"), without "--help".
std::set<std::string> options_named(const std::string& text) {
    std::set<std::string> options;
    std::string word;
    for (const char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
            word += c;
            continue;
        }
        if (word.size() > 1 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word.back())) &&
            word != "--help")
            options.insert(word);
        word.clear();
    }
    return options;
}

// The overview names every option that a command's own help names.
TEST(Fdtool, help_lists_every_option_of_every_command) {
    const std::string overview = fdtool({"--help"}).out;
    for (const char* command : {"record", "inspect", "damage"}) {
        const std::size_t from = overview.find(std::string("\n  ") + command + " ");
        ASSERT_NE(from, std::string::npos) << command;
        // up to the next line that begins a command ("  " and a non-space)
        std::size_t to = from + 1;
        do {
            to = overview.find("\n  ", to + 1);
        } while (to != std::string::npos && overview[to + 3] == ' ');
        const std::set<std::string> listed = options_named(overview.substr(from, to - from));
        const std::set<std::string> options = options_named(fdtool({command, "--help"}).out);
        EXPECT_FALSE(options.empty()) << command;
        for (const std::string& option : options) EXPECT_EQ(listed.count(option), 1u) << command << " " << option;
    }
}

// fdtool run by a shell that first runs setup (a umask, a redirection).
RunResult fdtool_in_shell(const std::string& setup, const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> argv = {"/bin/sh", "-c", setup + " exec \"$0\" \"$@\"", FDTOOL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    fdtest::RunOptions options;
    options.cwd = cwd;
    return fdtest::run_program(argv, options);
}

// Output that cannot be written is a failure, said so, with status 3; what
// was written to files stays.
TEST(FdtoolOutput, standard_output_that_cannot_be_written_fails_with_status_3) {
    TempDir dir;
    fdtest::write_file(dir / "in.bin", fdtest::random_bytes(5000, 3));
    fdtest::write_file(dir / "disk.img", fdtest::Recording::of(fdtest::random_bytes(5000, 3), "IN.BIN").physical());
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"inspect", {"inspect", "disk.img"}},
        {"inspect --svg", {"inspect", "disk.img", "--svg", "map.svg"}},
        {"record", {"record", "in.bin", "-o", "new.img"}},
        {"damage", {"damage", "disk.img", "-o", "bad.img", "--rows", "3"}},
        {"help", {"--help"}},
    };
    for (const auto& c : cases) {
        const RunResult r = fdtool_in_shell(">/dev/full", c.args, dir.path());
        EXPECT_EQ(r.exit_status, 3) << c.name;
        EXPECT_EQ(r.err, "fdtool: standard output: No space left on device\n") << c.name;
    }
    EXPECT_EQ(fdtest::read_file(dir / "new.img").size(), static_cast<std::size_t>(fd::IMAGE_SIZE));
}

// Files fdtool creates get the modes the umask allows, as any program's do.
TEST(FdtoolOutput, created_files_respect_the_umask) {
    for (const char* mask : {"077", "027", "002"}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        fdtest::write_file(dir / "in.bin", fdtest::random_bytes(100, 4));
        const std::string setup = std::string("umask ") + mask + ";";
        ASSERT_EQ(fdtool_in_shell(setup, {"record", "in.bin", "-o", "disk.img"}, dir.path()).exit_status, 0);
        ASSERT_EQ(fdtool_in_shell(setup, {"damage", "disk.img", "-o", "bad.img", "--rows", "1"}, dir.path()).exit_status, 0);
        ASSERT_EQ(fdtool_in_shell(setup, {"inspect", "disk.img", "--svg", "map.svg"}, dir.path()).exit_status, 0);
        const mode_t expected = 0666 & ~static_cast<mode_t>(std::stoul(mask, nullptr, 8));
        for (const char* file : {"disk.img", "bad.img", "map.svg"}) {
            struct stat st;
            ASSERT_EQ(stat((dir / file).c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_mode & 0777, expected) << file;
        }
    }
}

// An output name fdtool writes through a temporary file and a rename, which
// would put a regular file in the place of whatever had the name: so only a
// regular file (or a link, which is replaced itself) is replaced, and a name
// that cannot be looked up says why.  An SVG never takes the place of what
// inspect reads.  A regular file is written as a device only when asked to.
TEST(FdtoolOutput, replaces_only_regular_files_and_never_its_own_input) {
    TempDir dir;
    fdtest::write_file(dir / "ok.bin", Bytes(10, 2));
    const Bytes disk = fdtest::Recording::of(Bytes(10, 4), "OK.BIN").physical();
    fdtest::write_file(dir / "disk.img", disk);
    const std::string map = "0x0 +\n0x0 0x168000 +\n";
    fdtest::write_file(dir / "disk.map", Bytes(map.begin(), map.end()));
    ASSERT_EQ(link((dir / "disk.img").c_str(), (dir / "same.img").c_str()), 0);
    fdtest::write_file(dir / "precious.txt", Bytes{'k', 'e', 'e', 'p'});
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "subdir").c_str(), 0700), 0);
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    const bool nodes = mknod((dir / "blk").c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0 &&
                       mknod((dir / "chr").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const std::string node = "not a regular file (use --device to write a device)\n";
    std::vector<Refusal> cases = {
        {"record over a FIFO", {"record", "ok.bin", "-o", "fifo", "--force"}, "fdtool: fifo: not a regular file\n"},
        {"record over a FIFO unforced", {"record", "ok.bin", "-o", "fifo"}, "fdtool: fifo: not a regular file\n"},
        {"record over a directory", {"record", "ok.bin", "-o", "subdir", "--force"}, "fdtool: subdir: not a regular file\n"},
        {"damage over a FIFO", {"damage", "disk.img", "-o", "fifo", "--rows", "1", "--force"},
         "fdtool: fifo: not a regular file\n"},
        {"svg over a FIFO", {"inspect", "disk.img", "--svg", "fifo", "--force"}, "fdtool: fifo: not a regular file\n"},
        {"below a file", {"record", "ok.bin", "-o", "ok.bin/x.img"}, "fdtool: ok.bin/x.img: Not a directory\n"},
        {"below a file forced", {"record", "ok.bin", "-o", "ok.bin/x.img", "--force"},
         "fdtool: ok.bin/x.img: Not a directory\n"},
        {"below a looping link", {"damage", "disk.img", "-o", "loop/x.img", "--rows", "1", "--force"},
         "fdtool: loop/x.img: Too many levels of symbolic links\n"},
        {"svg below a device", {"inspect", "disk.img", "--svg", "/dev/full/x", "--force"},
         "fdtool: /dev/full/x: Not a directory\n"},
        {"svg over the image", {"inspect", "disk.img", "--svg", "disk.img", "--force"},
         "fdtool: disk.img: it is the image inspected (give the SVG another name)\n"},
        {"svg over the image unforced", {"inspect", "disk.img", "--svg", "disk.img"},
         "fdtool: disk.img: it is the image inspected (give the SVG another name)\n"},
        {"svg over a hard link of the image", {"inspect", "disk.img", "--svg", "same.img", "--force"},
         "fdtool: same.img: it is the image inspected (give the SVG another name)\n"},
        {"svg over the mapfile", {"inspect", "disk.img", "--mapfile", "disk.map", "--svg", "disk.map", "--force"},
         "fdtool: disk.map: it is the mapfile (give the SVG another name)\n"},
        {"file map over the image", {"inspect", "disk.img", "--file-map", "same.img", "--force"},
         "fdtool: same.img: it is the image inspected (give the file map another name)\n"},
        {"file map over the mapfile", {"inspect", "disk.img", "--mapfile", "disk.map", "--file-map", "disk.map", "--force"},
         "fdtool: disk.map: it is the mapfile read (give the file map another name)\n"},
        {"file map over the SVG", {"inspect", "disk.img", "--svg", "x.svg", "--file-map", "x.svg"},
         "fdtool: x.svg: it is the SVG picture (give the file map another name)\n"},
        {"file map over the SVG spelt otherwise", {"inspect", "disk.img", "--svg", "./x.svg", "--file-map", "x.svg", "--force"},
         "fdtool: x.svg: it is the SVG picture (give the file map another name)\n"},
        {"file map over a file unforced", {"inspect", "disk.img", "--file-map", "precious.txt"},
         "fdtool: precious.txt: it exists already (use --force to replace it)\n"},
        {"file map over a FIFO", {"inspect", "disk.img", "--file-map", "fifo", "--force"},
         "fdtool: fifo: not a regular file\n"},
        {"a regular file as the device", {"record", "ok.bin", "--device", "precious.txt"},
         "fdtool: precious.txt: a regular file, not a device (use --force to write it all the same)\n"},
    };
    if (nodes) {
        cases.push_back({"record over a block device", {"record", "ok.bin", "-o", "blk", "--force"}, "fdtool: blk: " + node});
        cases.push_back({"record over a character device", {"record", "ok.bin", "-o", "chr", "--force"}, "fdtool: chr: " + node});
        cases.push_back({"record over a device unforced", {"record", "ok.bin", "-o", "chr"}, "fdtool: chr: " + node});
        cases.push_back({"damage over a device", {"damage", "disk.img", "-o", "chr", "--rows", "1", "--force"},
                         "fdtool: chr: " + node});
        cases.push_back({"svg over a device", {"inspect", "disk.img", "--svg", "blk", "--force"}, "fdtool: blk: " + node});
    }
    expect_refusals(dir, cases);
    struct stat st;
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (nodes) {
        ASSERT_EQ(lstat((dir / "blk").c_str(), &st), 0);
        EXPECT_TRUE(S_ISBLK(st.st_mode));
        ASSERT_EQ(lstat((dir / "chr").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_TRUE(fdtest::read_file(dir / "disk.img") == disk);
    EXPECT_TRUE(fdtest::read_file(dir / "disk.map") == Bytes(map.begin(), map.end()));
    EXPECT_TRUE(fdtest::read_file(dir / "precious.txt") == (Bytes{'k', 'e', 'e', 'p'}));
    // a link is replaced itself, never the file it points to
    ASSERT_EQ(symlink("precious.txt", (dir / "link.img").c_str()), 0);
    EXPECT_EQ(fdtool({"record", "ok.bin", "-o", "link.img", "--force"}, dir.path()).exit_status, 0);
    ASSERT_EQ(lstat((dir / "link.img").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(fdtest::read_file(dir / "precious.txt") == (Bytes{'k', 'e', 'e', 'p'}));
    if (!nodes) GTEST_SKIP() << "cannot make device nodes here (mknod needs root): device cases not run";
}

}  // namespace
