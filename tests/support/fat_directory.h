// A directory on a FAT or exFAT file system, which knows no hard links, no
// symbolic links and no RENAME_NOREPLACE: a FAT image made with mkfs.vfat,
// mounted with fusefat, or an exFAT image made with mkfs.exfat, mounted
// through a loop device with exfat-fuse.
#ifndef FDRECOVER_TESTS_SUPPORT_FAT_DIRECTORY_H
#define FDRECOVER_TESTS_SUPPORT_FAT_DIRECTORY_H

#include <memory>
#include <string>

#include "tests/support/loop_device.h"
#include "tests/support/run_program.h"

namespace fdtest {

class FatDirectory {
public:
    enum class Kind { fat, exfat };

    // Why such a directory cannot be made here, or "" when it can.
    static std::string unavailable(Kind kind = Kind::fat);

    explicit FatDirectory(Kind kind = Kind::fat);
    ~FatDirectory();
    FatDirectory(const FatDirectory&) = delete;
    FatDirectory& operator=(const FatDirectory&) = delete;

    // The mounted directory.
    std::string path() const { return dir_ / "mnt"; }

private:
    TempDir dir_;
    std::unique_ptr<LoopDevice> loop_;  // the exFAT image's device, detached after the unmount
    bool mounted_ = false;
};

}  // namespace fdtest

#endif
