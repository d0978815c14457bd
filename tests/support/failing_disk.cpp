#include "tests/support/failing_disk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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
// area's number, '+' (read fine) elsewhere.
std::string mapfile_of_areas(const std::set<int>& bad, std::uint32_t unit) {
    char line[96];
    std::string map = "# Mapfile. Marks the areas whose reads must fail.\n# current_pos  current_status  current_pass\n";
    std::snprintf(line, sizeof line, "0x%08X     +               1\n", 0u);
    map += line;
    map += "#      pos        size  status\n";
    for (std::uint32_t n = 0; n < fd::IMAGE_SIZE / unit; n++) {
        std::snprintf(line, sizeof line, "0x%08X  0x%08X  %c\n", unit * n, unit,
                      bad.count(static_cast<int>(n)) ? '-' : '+');
        map += line;
    }
    return map;
}

}  // namespace

std::string ddrescue_mapfile(const std::set<int>& bad_chunks) { return mapfile_of_areas(bad_chunks, fd::CHUNK_SIZE); }

std::string ddrescue_mapfile_of_sectors(const std::set<int>& bad_sectors) {
    return mapfile_of_areas(bad_sectors, fd::SECTOR_SIZE);
}

FailingDisk::FailingDisk(const Bytes& image, const std::set<int>& bad_chunks) {
    write_file(dir_ / "disk.img", image);
    {
        std::ofstream map(dir_ / "disk.map");
        map << ddrescue_mapfile(bad_chunks);
    }
    serve({"--filter=cow", "--filter=ddrescue", "file", "file=" + (dir_ / "disk.img"),
           "ddrescue-mapfile=" + (dir_ / "disk.map"), "cow-block-size=4096"},
          static_cast<long>(image.size()));
}

FailingDisk::FailingDisk(const std::vector<std::string>& nbdkit_args, long size) { serve(nbdkit_args, size); }

void FailingDisk::serve(const std::vector<std::string>& nbdkit_args, long size) {
    mkdir((dir_ / "mnt").c_str(), 0755);
    const std::string mount = path();
    std::vector<std::string> argv = {"nbdfuse", mount, "--command", "nbdkit", "-s"};
    argv.insert(argv.end(), nbdkit_args.begin(), nbdkit_args.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    server_ = fork();
    if (server_ < 0) throw std::runtime_error("fork failed");
    if (server_ == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execvp("nbdfuse", args.data());
        _exit(127);
    }
    // the mount is ready when the file shows the disk's size
    for (int i = 0; i < 200; i++) {
        struct stat st;
        if (stat(mount.c_str(), &st) == 0 && st.st_size == static_cast<off_t>(size)) return;
        int status;
        if (waitpid(server_, &status, WNOHANG) == server_) {
            server_ = -1;
            throw std::runtime_error("nbdfuse ended before the disk was mounted");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("nbdfuse did not mount the disk within 10 s");
}

FailingDisk::~FailingDisk() {
    if (server_ < 0) return;
    run_program({"fusermount3", "-u", dir_ / "mnt"}, {});
    for (int i = 0; i < 100; i++) {
        int status;
        if (waitpid(server_, &status, WNOHANG) == server_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
}

}  // namespace fdtest
