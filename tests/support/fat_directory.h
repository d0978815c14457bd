// A directory on a FAT file system, which knows no hard links and no
// symbolic links: a FAT image made with mkfs.vfat, mounted with fusefat.
#ifndef FDRECOVER_TESTS_SUPPORT_FAT_DIRECTORY_H
#define FDRECOVER_TESTS_SUPPORT_FAT_DIRECTORY_H

#include <string>

#include "tests/support/run_program.h"

namespace fdtest {

class FatDirectory {
public:
    // Why such a directory cannot be made here, or "" when it can.
    static std::string unavailable();

    FatDirectory();
    ~FatDirectory();
    FatDirectory(const FatDirectory&) = delete;
    FatDirectory& operator=(const FatDirectory&) = delete;

    // The mounted directory.
    std::string path() const { return dir_ / "mnt"; }

private:
    TempDir dir_;
    bool mounted_ = false;
};

}  // namespace fdtest

#endif
