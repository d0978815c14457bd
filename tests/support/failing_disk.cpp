/*
 * Turns an image and a set of bad chunk or sector numbers into a mounted file whose reads fail
 * there. The constructors write the image and either a ddrescue mapfile or a shell plugin into the
 * temporary directory, then hand the nbdkit arguments to serve(). That forks nbdfuse, which starts
 * nbdkit itself, and polls until the file appears with the expected size. The child's pid in
 * server_ links serve() to the destructor, which unmounts and reaps it.
 */
#include "tests/support/failing_disk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "recording/diskette_layout.h"

namespace fdtest {

// Walks the colon-separated PATH, or a default when PATH is unset. Empty entries are skipped, and
// a trailing colon gives one last empty entry before the loop breaks.
bool have_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Returns the first reason found, so a caller can skip a test before constructing a disk.
std::string FailingDisk::unavailable() {
    for (const char* tool : {"nbdkit", "nbdfuse", "fusermount3"}) {
        if (!have_program(tool)) return std::string(tool) + " is not installed (packages nbdkit, libnbd-bin, fuse3)";
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not available";
    if (geteuid() != 0) return "mounting with nbdfuse needs root";
    return "";
}

namespace {

// A mapfile of areas of `unit` bytes, '-' (a bad sector) where bad holds the
// area's number, '+' (read fine) elsewhere; neighbours of one status are
// one area, as ddrescue writes them (nbdkit's ddrescue filter serves a read
// only from within one finished area).
std::string mapfile_of_areas(const std::set<int>& bad, std::uint32_t unit) {
    // The map covers IMAGE_SIZE bytes whatever the unit. With 4096-byte units and bad = {2, 3} the
    // areas are 0x0 size 0x2000 '+', 0x2000 size 0x2000 '-', then one '+' area from 0x4000 to the
    // end. Numbers outside the image match no area.
    char line[96];
    std::string map = "# Mapfile. Marks the areas whose reads must fail.\n# current_pos  current_status  current_pass\n";
    std::snprintf(line, sizeof line, "0x%08X     +               1\n", 0u);
    map += line;
    map += "#      pos        size  status\n";
    const std::uint32_t count = fd::IMAGE_SIZE / unit;
    for (std::uint32_t n = 0; n < count;) {
        const bool is_bad = bad.count(static_cast<int>(n)) != 0;
        std::uint32_t end = n + 1;
        while (end < count && (bad.count(static_cast<int>(end)) != 0) == is_bad) end++;
        std::snprintf(line, sizeof line, "0x%08X  0x%08X  %c\n", unit * n, unit * (end - n), is_bad ? '-' : '+');
        map += line;
        n = end;
    }
    return map;
}

}  // namespace

std::string ddrescue_mapfile(const std::set<int>& bad_chunks) { return mapfile_of_areas(bad_chunks, fd::CHUNK_SIZE); }

// Bad sector 9 alone gives the area 0x1200 of size 0x200.
std::string ddrescue_mapfile_of_sectors(const std::set<int>& bad_sectors) {
    return mapfile_of_areas(bad_sectors, fd::SECTOR_SIZE);
}

namespace {

// An nbdkit sh plugin serving image read-only: a read that touches a chunk
// named in state/bad.N fails the first two times, and succeeds from then on.
// Two, because the kernel tries a failed buffered page read once more
// before it gives up: a buffered reader then sees one failed read, a direct
// reader two.
std::string first_read_fails_plugin(const std::string& image, const std::string& state) {
    // nbdkit runs the script anew for each call, so the count lives in marker files: the first
    // failure creates once.N, the second tried.N, and with tried.N present the read goes through.
    // A read of 4096 bytes at 8192 checks chunk 2 only. A read over several bad chunks stops at
    // the first that still fails, so each failure counts for one chunk. nbdkit takes the error
    // from the EIO that starts the message, and exit 2 means a method is not implemented.
    return "#!/bin/sh\n"
           "img='" + image + "'; state='" + state + "'\n"
           "case \"$1\" in\n"
           "  get_size) stat -c %s \"$img\" ;;\n"
           "  pread)\n"
           "    count=$3; offset=$4; c=$((offset / 4096)); last=$(((offset + count - 1) / 4096))\n"
           "    while [ $c -le $last ]; do\n"
           "      if [ -e \"$state/bad.$c\" ] && [ ! -e \"$state/tried.$c\" ]; then\n"
           "        if [ -e \"$state/once.$c\" ]; then : > \"$state/tried.$c\"; else : > \"$state/once.$c\"; fi\n"
           "        echo 'EIO a first read fails' >&2; exit 1\n"
           "      fi\n"
           "      c=$((c + 1))\n"
           "    done\n"
           "    dd if=\"$img\" iflag=skip_bytes,count_bytes skip=$offset count=$count status=none ;;\n"
           "  *) exit 2 ;;\n"
           "esac\n";
}

}  // namespace

FailingDisk::FailingDisk(const Bytes& image, const std::set<int>& bad, Bad what) {
    write_file(dir_ / "disk.img", image);
    const long size = static_cast<long>(image.size());
    if (what == Bad::chunks_on_first_read) {
        mkdir((dir_ / "state").c_str(), 0755);
        // Only the existence of bad.N matters to the plugin, so the file is empty.
        for (int n : bad) write_file(dir_ / ("state/bad." + std::to_string(n)), {});
        {
            // The inner scope closes the stream, so the script is complete on disk before nbdkit
            // runs it.
            std::ofstream script(dir_ / "plugin.sh");
            script << first_read_fails_plugin(dir_ / "disk.img", dir_ / "state");
        }
        chmod((dir_ / "plugin.sh").c_str(), 0755);
        serve({"sh", dir_ / "plugin.sh"}, size);
        return;
    }
    {
        std::ofstream map(dir_ / "disk.map");
        map << (what == Bad::sectors ? ddrescue_mapfile_of_sectors(bad) : ddrescue_mapfile(bad));
    }
    if (what == Bad::sectors) {
        serve({"--filter=ddrescue", "file", "file=" + (dir_ / "disk.img"), "ddrescue-mapfile=" + (dir_ / "disk.map")},
              size);
        return;
    }
    // The first filter is nearest the client, so cow keeps writes in its overlay and disk.img
    // stays unchanged. Its blocks match the 4096-byte chunks; larger ones would make a bad chunk
    // fail its good neighbours too.
    serve({"--filter=cow", "--filter=ddrescue", "file", "file=" + (dir_ / "disk.img"),
           "ddrescue-mapfile=" + (dir_ / "disk.map"), "cow-block-size=4096"},
          size);
}

// size must equal what nbdkit serves, since serve() waits for exactly that size.
FailingDisk::FailingDisk(const std::vector<std::string>& nbdkit_args, long size) { serve(nbdkit_args, size); }

void FailingDisk::serve(const std::vector<std::string>& nbdkit_args, long size) {
    mkdir((dir_ / "mnt").c_str(), 0755);
    const std::string mount = path();
    // Everything after --command is the server's command line; -s makes nbdkit talk over stdin and
    // stdout.
    std::vector<std::string> argv = {"nbdfuse", mount, "--command", "nbdkit", "-s"};
    argv.insert(argv.end(), nbdkit_args.begin(), nbdkit_args.end());
    // These pointers refer into the strings of argv, which must stay unchanged until the exec.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    server_ = fork();
    if (server_ < 0) throw std::runtime_error("fork failed");
    if (server_ == 0) {
        // stderr is left open so that messages of nbdfuse and nbdkit still show.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execvp("nbdfuse", args.data());
        // Reached only if the exec fails; _exit skips the exit handlers and stream buffers copied
        // from the parent, which sees the child end in its polling loop.
        _exit(127);
    }
    // the mount is ready when the file shows the disk's size
    for (int i = 0; i < 200; i++) {
        struct stat st;
        if (stat(mount.c_str(), &st) == 0 && st.st_size == static_cast<off_t>(size)) {
            turn_read_ahead_off();
            return;
        }
        int status;
        if (waitpid(server_, &status, WNOHANG) == server_) {
            // The child is already reaped, so its pid must not be signalled or waited for again.
            server_ = -1;
            throw std::runtime_error("nbdfuse ended before the disk was mounted");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("nbdfuse did not mount the disk within 10 s");
}

void FailingDisk::turn_read_ahead_off() const {
    struct stat st;
    if (stat((dir_ / "mnt").c_str(), &st) != 0) return;
    // The kernel names the setting by the mount's device number, as in
    // /sys/class/bdi/0:57/read_ahead_kb.
    const std::string knob = "/sys/class/bdi/" + std::to_string(major(st.st_dev)) + ":" +
                             std::to_string(minor(st.st_dev)) + "/read_ahead_kb";
    std::ofstream(knob) << "0\n";
}

// Unmounting makes nbdfuse exit; it gets 100 waits of 50 ms, about 5 s, before it is killed. This
// runs before dir_, which holds the mount point, is destroyed.
FailingDisk::~FailingDisk() {
    if (server_ < 0) return;
    run_program({"fusermount3", "-u", dir_ / "mnt"}, {});
    for (int i = 0; i < 100; i++) {
        int status;
        if (waitpid(server_, &status, WNOHANG) == server_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(server_, SIGKILL);
    // The blocking wait reaps the killed child, leaving no zombie.
    waitpid(server_, nullptr, 0);
}

}  // namespace fdtest
