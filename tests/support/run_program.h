// Runs a program as a child process in a directory of its own and collects
// everything it leaves: stdout and stderr bytes, how it ended.
#ifndef FDRECOVER_TESTS_SUPPORT_RUN_PROGRAM_H
#define FDRECOVER_TESTS_SUPPORT_RUN_PROGRAM_H

#include <functional>
#include <string>
#include <vector>

namespace fdtest {

// How a standard stream of the child is set up.
enum class StreamSetup {
    captured,     // into a file, handed back in RunResult
    closed,       // not open at all (as with >&- in a shell)
    broken_pipe,  // a pipe whose reading end is closed: every write fails
};

struct RunOptions {
    std::string cwd;
    long file_size_limit = -1;     // bytes (RLIMIT_FSIZE), -1 for none
    long address_space_limit = -1;  // bytes (RLIMIT_AS), -1 for none
    // drop root to uid/gid 65534 first; the program runs from a copy that
    // user can reach (the build may lie in a directory others cannot enter)
    bool as_nobody = false;
    std::vector<std::string> env;   // NAME=value added to the environment
    StreamSetup out = StreamSetup::captured;
    StreamSetup err = StreamSetup::captured;
    // the mode cwd gets once the child is in it, -1 to leave it: a directory
    // the program cannot search can be entered no other way without root
    int cwd_mode_once_inside = -1;
};

struct RunResult {
    std::string out;
    std::string err;
    int exit_status = -1;  // -1 when a signal ended it
    int signal = 0;
};

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options);

// Why uid 65534 could not reach path (a directory on the way that others may
// not search, or path itself that others may not read), "" when it can.
std::string out_of_reach_of_others(const std::string& path);

// Whether this process may run a program in a mount namespace of its own
// (root, with unshare at hand).
bool mount_namespace_possible();

// The command line that runs argv in a mount namespace of its own, after the
// shell command setup has changed the mounts there.
std::vector<std::string> in_own_mount_namespace(const std::string& setup, const std::vector<std::string>& argv);

// Starts every run at once, each on a thread of its own, and waits for all.
std::vector<RunResult> run_together(const std::vector<std::function<RunResult()>>& runs);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::string& parent);  // a fresh directory inside parent
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

}  // namespace fdtest

#endif
