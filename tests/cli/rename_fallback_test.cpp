// The ways the file gets its name, each refusing an existing name: a hard
// link made through the file's own descriptor (/proc/self/fd/N); without
// /proc the rename with RENAME_NOREPLACE; on a file system without the flag
// (renameat2 refuses it with EINVAL) a hard link to the stored name; with
// neither the flag nor hard links, the name created exclusively as a file of
// the run's own and datanew renamed over it.  After a link, datanew is
// unlinked.  Reached through a preloaded library that takes /proc and hard
// links away and makes renameat2 refuse the flag, and on a FAT file system.
#include <gtest/gtest.h>

#include "tests/cli/recovery_cases.h"
#include "tests/support/fat_directory.h"

namespace {

TEST(RenameFallback, a_hard_link_gives_the_name_and_still_refuses_an_existing_one) {
#ifdef FDRECOVER_SANITIZED
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizers' runtime";
#endif
    const fdtest::Bytes data = fdtest::random_bytes(5000, 60);
    const fdtest::Bytes old_bytes{'k', 'e', 'e', 'p'};
    const struct {
        const char* name;
        bool target_exists;
        std::vector<std::string> env;
        std::string err;
        std::map<std::string, fdtest::Bytes> files;
        std::string calls;
    } cases[] = {
        {"by descriptor, name free", false, {}, "", {{"LINK.BIN", data}},
         "link /proc/self/fd/N LINK.BIN\nunlink datanew\n"},
        {"by descriptor, name taken", true, {},
         "Couldn't rename datanew to 'LINK.BIN' (File exists); the recovered file is in datanew.\n",
         {{"LINK.BIN", old_bytes}, {"datanew", data}}, "link /proc/self/fd/N LINK.BIN\n"},
        {"without /proc, name free", false, {"FDTEST_NO_PROC_FD=1"}, "", {{"LINK.BIN", data}},
         "link /proc/self/fd/N LINK.BIN\nrename datanew LINK.BIN\n"},
        {"without /proc, name taken", true, {"FDTEST_NO_PROC_FD=1"},
         "Couldn't rename datanew to 'LINK.BIN' (File exists); the recovered file is in datanew.\n",
         {{"LINK.BIN", old_bytes}, {"datanew", data}}, "link /proc/self/fd/N LINK.BIN\nrename datanew LINK.BIN\n"},
        {"without the flag, name free", false, {"FDTEST_NO_PROC_FD=1", "FDTEST_NO_RENAME_NOREPLACE=1"}, "",
         {{"LINK.BIN", data}},
         "link /proc/self/fd/N LINK.BIN\nrename datanew LINK.BIN\nlink datanew LINK.BIN\nunlink datanew\n"},
        {"without the flag, name taken", true, {"FDTEST_NO_PROC_FD=1", "FDTEST_NO_RENAME_NOREPLACE=1"},
         "Couldn't rename datanew to 'LINK.BIN' (File exists); the recovered file is in datanew.\n",
         {{"LINK.BIN", old_bytes}, {"datanew", data}},
         "link /proc/self/fd/N LINK.BIN\nrename datanew LINK.BIN\nlink datanew LINK.BIN\n"},
        {"without the flag or hard links, name free", false, {"FDTEST_NO_HARD_LINKS=1", "FDTEST_NO_RENAME_NOREPLACE=1"},
         "", {{"LINK.BIN", data}},
         "link /proc/self/fd/N LINK.BIN\nrename datanew LINK.BIN\nlink datanew LINK.BIN\nrename datanew LINK.BIN\n"},
        {"without the flag or hard links, name taken", true,
         {"FDTEST_NO_HARD_LINKS=1", "FDTEST_NO_RENAME_NOREPLACE=1"},
         "Couldn't rename datanew to 'LINK.BIN' (File exists); the recovered file is in datanew.\n",
         {{"LINK.BIN", old_bytes}, {"datanew", data}},
         "link /proc/self/fd/N LINK.BIN\nrename datanew LINK.BIN\nlink datanew LINK.BIN\n"},
        // another file takes the name right after the run made it its own:
        // that file keeps the name
        {"without the flag or hard links, name taken meanwhile", false,
         {"FDTEST_NO_HARD_LINKS=1", "FDTEST_NO_RENAME_NOREPLACE=1", "FDTEST_TAKE_AT_CREATE=LINK.BIN"},
         "Couldn't rename datanew to 'LINK.BIN' (File exists); the recovered file is in datanew.\n",
         {{"LINK.BIN", {'t', 'h', 'e', 'i', 'r', 's'}}, {"datanew", data}},
         "link /proc/self/fd/N LINK.BIN\nrename datanew LINK.BIN\nlink datanew LINK.BIN\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fdtest::TempDir images;
        fdtest::write_file(images / "disk.img", fdtest::Recording::of(data, "LINK.BIN").physical());
        fdtest::TempDir work;
        if (c.target_exists) fdtest::write_file(work / "LINK.BIN", old_bytes);
        fdtest::RunOptions options;
        options.cwd = work.path();
        options.env = {"LD_PRELOAD=" FDTEST_FILE_CALL_TRACE, "FDTEST_CALL_LOG=" + (images / "calls")};
        options.env.insert(options.env.end(), c.env.begin(), c.env.end());
        const fdtest::RunResult r = fdtest::run_program({FDRECOVER_PROGRAM, images / "disk.img"}, options);
        EXPECT_EQ(r.err, c.err);
        std::vector<std::string> names;
        for (const auto& f : c.files) {
            names.push_back(f.first);
            EXPECT_TRUE(fdtest::read_file(work / f.first) == f.second) << f.first;
        }
        EXPECT_EQ(work.entries(), names);
        const fdtest::Bytes calls = fdtest::read_file(images / "calls");
        std::string seen(calls.begin(), calls.end());
        // only the calls about the names matter here
        std::string renames;
        for (std::size_t at = 0; at < seen.size();) {
            const std::size_t end = seen.find('\n', at);
            const std::string line = seen.substr(at, end - at + 1);
            if (line.rfind("fsync", 0) != 0 && line.rfind("direct", 0) != 0) renames += line;
            at = end + 1;
        }
        EXPECT_EQ(renames, c.calls);
    }
}

// Real file systems with neither (a FAT image mounted with fusefat, an
// exFAT image with exfat-fuse): the file gets its name, and an existing name
// is still refused.
class WithoutLinksOrTheFlag : public ::testing::TestWithParam<fdtest::FatDirectory::Kind> {};

TEST_P(WithoutLinksOrTheFlag, the_file_gets_its_name_and_an_existing_one_is_refused) {
    const std::string why = fdtest::FatDirectory::unavailable(GetParam());
    if (!why.empty()) GTEST_SKIP() << why;
    fdtest::FatDirectory fat(GetParam());
    const fdtest::Bytes data = fdtest::random_bytes(30000, 61);
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", fdtest::Recording::of(data, "REPORT.TXT").physical());
    const fdtest::Bytes old_bytes{'o', 'l', 'd'};
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "a name that exists" : "a new name");
        fdtest::TempDir work(fat.path());
        if (taken) fdtest::write_file(work / "REPORT.TXT", old_bytes);
        fdtest::Scenario s;
        s.out = fdtest::kProgress + fdtest::markers(data.size());
        if (taken) {
            s.err = "Couldn't rename datanew to 'REPORT.TXT' (File exists); the recovered file is in datanew.\n";
            s.files["datanew"] = data;
            s.files["REPORT.TXT"] = old_bytes;
        } else {
            s.out += fdtest::created("REPORT.TXT", data.size());
            s.files["REPORT.TXT"] = data;
        }
        s.options.cwd = work.path();
        fdtest::expect_outcome(s, fdtest::run_program({FDRECOVER_PROGRAM, images / "disk.img"}, s.options), work);
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, WithoutLinksOrTheFlag,
                         ::testing::Values(fdtest::FatDirectory::Kind::fat, fdtest::FatDirectory::Kind::exfat),
                         [](const ::testing::TestParamInfo<fdtest::FatDirectory::Kind>& i) {
                             return std::string(i.param == fdtest::FatDirectory::Kind::fat ? "fat" : "exfat");
                         });

}  // namespace
