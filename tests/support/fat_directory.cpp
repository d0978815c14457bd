/*
 * Builds a small FAT or exFAT image in a temporary directory and mounts it through FUSE. The
 * constructor formats the image, starts the mount program and polls the mount point until the
 * kernel reports a FUSE file system there. Only then is mounted_ set, which tells the destructor
 * to unmount. Call unavailable() with the same kind first, since the constructor throws when a
 * step fails.
 */
#include "tests/support/fat_directory.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/failing_disk.h"
#include "tests/support/recordings.h"

namespace fdtest {

namespace {

constexpr long FUSE_MAGIC = 0x65735546;

// Before the mount, the path is a plain directory and reports the type of the file system that
// holds it.
bool is_fuse_mount(const std::string& path) {
    struct statfs fs;
    return statfs(path.c_str(), &fs) == 0 && fs.f_type == FUSE_MAGIC;
}

// The program in /usr/sbin or /sbin, or "" when it is in neither.
std::string sbin_program(const std::string& name) {
    // These directories are tried directly because an ordinary PATH may leave them out.
    for (const std::string dir : {"/usr/sbin/", "/sbin/"}) {
        if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
    }
    return "";
}

}  // namespace

std::string FatDirectory::unavailable(Kind kind) {
    if (kind == Kind::fat) {
        if (!have_program("fusefat")) return "fusefat is not installed (package fusefat)";
        if (sbin_program("mkfs.vfat").empty()) return "mkfs.vfat is not installed (package dosfstools)";
    } else {
        if (sbin_program("mount.exfat-fuse").empty()) return "mount.exfat-fuse is not installed (package exfat-fuse)";
        if (sbin_program("mkfs.exfat").empty()) return "mkfs.exfat is not installed (package exfatprogs)";
        const std::string why = LoopDevice::unavailable();
        if (!why.empty()) return why;
    }
    if (!have_program("fusermount3")) return "fusermount3 is not installed (package fuse3)";
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not available";
    if (geteuid() != 0) return "mounting a FUSE file system here needs root";
    return "";
}

FatDirectory::FatDirectory(Kind kind) {
    const std::string image = dir_ / "fat.img";
    mkdir(path().c_str(), 0755);
    RunResult r;
    if (kind == Kind::fat) {
        // -C creates the image file, and the size counts 1024-byte blocks, so 4096 makes 4 MiB.
        if (run_program({sbin_program("mkfs.vfat"), "-C", image, "4096"}, {}).exit_status != 0)
            throw std::runtime_error("mkfs.vfat failed");
        r = run_program({"fusefat", "-o", "rw+", image, path()}, {});
    } else {
        // exfat-fuse mounts a block device only, when run as root
        write_file(image, Bytes(8 << 20));
        // mkfs.exfat formats an existing file, so the image is written at full size first, and
        // formatted before the loop device is attached.
        if (run_program({sbin_program("mkfs.exfat"), image}, {}).exit_status != 0)
            throw std::runtime_error("mkfs.exfat failed");
        loop_ = std::make_unique<LoopDevice>(image, LoopDevice::Access::read_write);
        r = run_program({sbin_program("mount.exfat-fuse"), loop_->path(), path()}, {});
    }
    // The mount itself decides success, not the program's exit status; r only supplies the error
    // text. The wait lasts up to 100 times 50 ms, about 5 s.
    for (int i = 0; i < 100 && !is_fuse_mount(path()); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!is_fuse_mount(path())) throw std::runtime_error("the image was not mounted: " + r.err);
    mounted_ = true;
}

FatDirectory::~FatDirectory() {
    // The unmount must come first: the members are destroyed after this body in reverse order,
    // loop_ before the dir_ that holds its image.
    if (mounted_) run_program({"fusermount3", "-u", path()}, {});
}

}  // namespace fdtest
