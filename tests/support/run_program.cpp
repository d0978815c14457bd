/*
 * Runs a program by fork and exec with its output going to files in a temporary directory, which
 * are read back once the child has ended; no pipe can fill up and stall it. Between fork and exec
 * the child sets up its streams, directory, limits, user and environment in that order, and a
 * checked step that fails ends it with a status from 124 to 127. The mount namespace helpers wrap
 * a command line for run_program, and run_together overlaps several runs.
 */
#include "tests/support/run_program.h"

#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace fdtest {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void remove_tree(const std::string& path) {
    struct stat st;
    // lstat makes a symbolic link count as itself, so it is unlinked and the tree it points to
    // stays untouched.
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // A test may have taken permissions off the directory; without read, write and search its
        // entries could not be listed or removed.
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") remove_tree(path + "/" + name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

namespace {

std::string temp_base() {
    const char* base = std::getenv("TMPDIR");
    return base != nullptr ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(temp_base()) {}

TempDir::TempDir(const std::string& parent) {
    std::string templ = parent + "/fdrecover-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so templ holds the real path
    // afterwards.
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    chmod(templ.c_str(), 0755);  // readable by a dropped-privilege child
    path_ = templ;
}

TempDir::~TempDir() { remove_tree(path_); }

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Checks the path one prefix at a time: for "/a/b", first that others may search "/a", then that
// they may read "/a/b". Only the permission bits for others are looked at, and the root
// directory's own are not.
std::string out_of_reach_of_others(const std::string& path) {
    std::string at;
    std::size_t from = 0;
    while (from != std::string::npos) {
        const std::size_t slash = path.find('/', from + 1);
        at = path.substr(0, slash);
        struct stat st;
        if (stat(at.empty() ? "/" : at.c_str(), &st) != 0) return at + " does not exist";
        const bool last = slash == std::string::npos;
        if (!last && (st.st_mode & S_IXOTH) == 0) return at + " cannot be searched by other users";
        if (last && (st.st_mode & S_IROTH) == 0) return at + " cannot be read by other users";
        from = slash;
    }
    return "";
}

namespace {

// A copy of program, executable by every user, in dir.
std::string reachable_copy(const std::string& program, const TempDir& dir) {
    const std::string copy = dir / program.substr(program.rfind('/') + 1);
    {
        // The inner block closes both files before the copy is run; Linux refuses to execute a
        // file that is still open for writing.
        std::ifstream in(program, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        if (!in || !out) throw std::runtime_error("cannot copy " + program + " to " + copy);
    }
    chmod(copy.c_str(), 0755);
    return copy;
}

}  // namespace

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
    // Holds the captured output and any copy of the program, so it has to live until both files
    // are read back.
    TempDir capture;
    // Without root the option has no effect and the program runs as the current user.
    const bool drop_to_nobody = options.as_nobody && getuid() == 0;
    // A bare name is left for execvp to find on PATH; only a program given with a path is copied.
    const std::string program =
        drop_to_nobody && argv[0].find('/') != std::string::npos ? reachable_copy(argv[0], capture) : argv[0];
    const std::string out_path = capture / "stdout";
    const std::string err_path = capture / "stderr";
    // the writing end of a pipe nobody reads, for StreamSetup::broken_pipe
    int broken[2] = {-1, -1};
    if (pipe(broken) != 0) throw std::runtime_error("pipe failed");
    // Closed before the fork so that neither process holds a reading end; one left open would let
    // writes succeed.
    close(broken[0]);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened before the change of directory and user: a relative path would no longer fit, and
        // uid 65534 may not create files here.
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed twice.
        if (out < 0 || err < 0 || in < 0) _exit(125);
        dup2(in, 0);
        const auto setup = [&](StreamSetup how, int captured, int target) {
            if (how == StreamSetup::captured) dup2(captured, target);
            if (how == StreamSetup::broken_pipe) dup2(broken[1], target);
            if (how == StreamSetup::closed) close(target);
        };
        setup(options.out, out, 1);
        setup(options.err, err, 2);
        // no other descriptor goes with the program
        for (int d : {out, err, in, broken[1]}) {
            // Numbers 0 to 2 are the standard streams themselves and must stay.
            if (d > 2) close(d);
        }
        // a shell starts a program with SIGPIPE at its default
        signal(SIGPIPE, SIG_DFL);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        // Done after chdir, as a mode without search permission would keep an ordinary user from
        // entering.
        if (options.cwd_mode_once_inside >= 0 && chmod(".", static_cast<mode_t>(options.cwd_mode_once_inside)) != 0)
            _exit(126);
        if (options.file_size_limit >= 0) {
            // Captured stdout and stderr are files too, so this limit also covers what the program
            // prints.
            const rlimit lim{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (options.address_space_limit >= 0) {
            const rlimit lim{static_cast<rlim_t>(options.address_space_limit),
                             static_cast<rlim_t>(options.address_space_limit)};
            setrlimit(RLIMIT_AS, &lim);
        }
        if (drop_to_nobody) {
            // The user goes last: once root is given up, the groups can no longer be changed.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(124);
        }
        // putenv keeps the pointer and makes no copy; the strings in options stay alive until exec
        // replaces the process.
        for (const std::string& kv : options.env) putenv(const_cast<char*>(kv.c_str()));
        std::vector<char*> args = {const_cast<char*>(program.c_str())};
        for (std::size_t i = 1; i < argv.size(); i++) args.push_back(const_cast<char*>(argv[i].c_str()));
        args.push_back(nullptr);
        // Returns only on failure, so the next line is reached just when the program could not be
        // started; shells use 127 for this too.
        execvp(args[0], args.data());
        _exit(127);
    }
    close(broken[1]);
    int status = 0;
    // A wait interrupted by a signal returns -1 and is repeated.
    while (waitpid(pid, &status, 0) < 0) {
    }
    RunResult r;
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
    // exit_status then keeps its -1, which tells a killed program from one that exited.
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

bool mount_namespace_possible() {
    if (geteuid() != 0) return false;
    RunOptions options;
    options.cwd = "/";
    // Tried for real, since root inside a container may still be refused a new namespace.
    return run_program({"unshare", "-m", "--", "true"}, options).exit_status == 0;
}

std::vector<std::string> in_own_mount_namespace(const std::string& setup, const std::vector<std::string>& argv) {
    // The "sh" after the script becomes $0, so argv starts at $1 and "$@" passes each argument on
    // unchanged, without quoting. A failed setup stops before the program, and exec puts the
    // program in the shell's place, so its exit status is what comes back.
    std::vector<std::string> line = {"unshare", "-m", "--", "sh", "-c", setup + " && exec \"$@\"", "sh"};
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}

std::vector<RunResult> run_together(const std::vector<std::function<RunResult()>>& runs) {
    // Sized beforehand, so each thread writes a slot of its own and no lock is needed.
    std::vector<RunResult> results(runs.size());
    std::atomic<std::size_t> ready{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); i++) {
        threads.emplace_back([&, i] {
            ready++;
            // Holds each thread until the last has started, so that the runs overlap and do not
            // follow one another.
            while (ready.load() < runs.size()) {
            }
            results[i] = runs[i]();
        });
    }
    for (std::thread& t : threads) t.join();
    return results;
}

}  // namespace fdtest
