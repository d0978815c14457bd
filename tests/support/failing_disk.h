// An image served as a file whose chosen parts fail with EIO, mounted as a
// file with nbdfuse, the mount's read-ahead off (or the kernel's read-ahead
// would take a failure that a reader then never sees).  Real failed reads,
// no mocks.  The bad parts are
// - whole 4096-byte chunks: nbdkit's file plugin behind its ddrescue filter
//   (a mapfile marks the bad areas) and its cow filter (so that it may be
//   opened for writing);
// - single 512-byte sectors: the file plugin behind the ddrescue filter
//   alone (the cow filter reads whole 4 KiB blocks from below), so the disk
//   is read-only; a direct (O_DIRECT) read of a good sector beside a bad one
//   succeeds, a buffered one reads the whole page and fails;
// - chunks whose first reads fail and later reads succeed: an nbdkit sh
//   plugin that keeps count (see first_read_fails_plugin).
#ifndef FDRECOVER_TESTS_SUPPORT_FAILING_DISK_H
#define FDRECOVER_TESTS_SUPPORT_FAILING_DISK_H

#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/recordings.h"
#include "tests/support/run_program.h"

namespace fdtest {

class FailingDisk {
public:
    // Why such a disk cannot be made here, or "" when it can.
    static std::string unavailable();

    enum class Bad { chunks, sectors, chunks_on_first_read };

    FailingDisk(const Bytes& image, const std::set<int>& bad_chunks) : FailingDisk(image, bad_chunks, Bad::chunks) {}
    // bad numbers chunks, or sectors with Bad::sectors.
    FailingDisk(const Bytes& image, const std::set<int>& bad, Bad what);
    // A disk of size bytes that nbdkit serves with nbdkit_args (filters,
    // plugin and its parameters, as after "nbdkit -s"): one that fails its
    // writes through the error filter, say, or drops them (the null plugin).
    FailingDisk(const std::vector<std::string>& nbdkit_args, long size);
    ~FailingDisk();
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    // The mounted file.
    std::string path() const { return dir_ / "mnt/disk.img"; }

private:
    void serve(const std::vector<std::string>& nbdkit_args, long size);
    void turn_read_ahead_off() const;

    TempDir dir_;
    pid_t server_ = -1;
};

// The ddrescue mapfile that marks bad_chunks (4096-byte chunks) as bad sectors.
std::string ddrescue_mapfile(const std::set<int>& bad_chunks);

// The ddrescue mapfile that marks bad_sectors (512 bytes each) as bad.
std::string ddrescue_mapfile_of_sectors(const std::set<int>& bad_sectors);

bool have_program(const std::string& name);

}  // namespace fdtest

#endif
