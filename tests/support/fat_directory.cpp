#include "tests/support/fat_directory.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/failing_disk.h"

namespace fdtest {

namespace {

constexpr long FUSE_MAGIC = 0x65735546;

bool is_fuse_mount(const std::string& path) {
    struct statfs fs;
    return statfs(path.c_str(), &fs) == 0 && fs.f_type == FUSE_MAGIC;
}

}  // namespace

std::string FatDirectory::unavailable() {
    if (!have_program("fusefat")) return "fusefat is not installed (package fusefat)";
    if (access("/sbin/mkfs.vfat", X_OK) != 0 && access("/usr/sbin/mkfs.vfat", X_OK) != 0)
        return "mkfs.vfat is not installed (package dosfstools)";
    if (!have_program("fusermount3")) return "fusermount3 is not installed (package fuse3)";
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not available";
    if (geteuid() != 0) return "mounting with fusefat needs root";
    return "";
}

FatDirectory::FatDirectory() {
    const std::string image = dir_ / "fat.img";
    mkdir(path().c_str(), 0755);
    const std::string mkfs = access("/sbin/mkfs.vfat", X_OK) == 0 ? "/sbin/mkfs.vfat" : "/usr/sbin/mkfs.vfat";
    if (run_program({mkfs, "-C", image, "4096"}, {}).exit_status != 0) throw std::runtime_error("mkfs.vfat failed");
    const RunResult r = run_program({"fusefat", "-o", "rw+", image, path()}, {});
    for (int i = 0; i < 100 && !is_fuse_mount(path()); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!is_fuse_mount(path())) throw std::runtime_error("fusefat did not mount the image: " + r.err);
    mounted_ = true;
}

FatDirectory::~FatDirectory() {
    if (mounted_) run_program({"fusermount3", "-u", path()}, {});
}

}  // namespace fdtest
