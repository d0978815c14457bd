// The one fake diskette device of the capture, salvage and fuzz tests: a
// diskette in memory whose bad places are single sectors (a read fails when
// it touches one, as a drive's does, and a sector can fail a number of reads
// before it reads - a marginal one - or never read) or whole chunks (whose
// first reads fail whatever part of them they touch).  It can also refuse
// its open or its staging memory, end early like a short block device, go
// away after a number of failed reads, and read again the same as an image
// beside its mapfile does.  Asked to, it takes runs of chunks as an image
// file read through the page cache does: a run stops at the first chunk a
// read would fail, that chunk's failure spent.  It counts every read, and every read of each
// sector, logs its calls, and never sleeps.
#ifndef FDRECOVER_TESTS_SUPPORT_SECTOR_DEVICE_H
#define FDRECOVER_TESTS_SUPPORT_SECTOR_DEVICE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "io/disk_device.h"
#include "recording/diskette_layout.h"
#include "tests/support/recordings.h"

namespace fdtest {

// Reads a sector fails before one succeeds: never.
constexpr int NEVER_READS = 1000000;

class SectorDevice final : public fd::DiskDevice {
public:
    explicit SectorDevice(Bytes diskette) : content(std::move(diskette)) {}

    Bytes content;  // what the diskette reads as (IMAGE_SIZE bytes)

    // What it does.
    std::map<int, int> fails_first;        // sector -> how many reads of it fail before one succeeds
    std::map<int, int> chunk_fails_first;  // chunk -> how many reads that touch it fail before one succeeds
    bool open_ok = true;                   // the first open succeeds
    bool reopen_ok = true;                 // every later open succeeds
    bool staging_ok = true;                // staging memory can be had
    std::int64_t device_size = -1;         // a block device this long: a read past its end gives nothing
    int gone_after_failures = -1;          // the medium is gone after that many failed reads (-1: never)
    int left_by_failure = -1;              // a failed read leaves this byte at its start (-1: nothing)
    bool same_again = false;               // reads again the same, as an image beside its mapfile
    bool takes_runs = false;               // takes runs of chunks (read_run), as an image file
    bool runs_fail_whole = false;          // a run that meets a failure reads nothing, as on some file systems
    const char* called = "/dev/sectors";   // its name

    // What was asked of it.
    int opens = 0, reads = 0, failed_reads = 0;
    std::vector<int> sector_reads;   // sectors read on their own, in order
    std::vector<int> reads_of = std::vector<int>(fd::SECTOR_COUNT, 0);  // reads that touched each sector
    bool misaligned = false;         // a sector read at an odd offset or address
    bool precise = false;            // asked for sector precision before its last open
    // "allocate", "open", "read OFFSET", "run OFFSET SIZE", "close" in
    // order, and "read into the wrong place" for a read into whole-image
    // staging at another offset
    mutable std::vector<std::string> log;

    const char* name() const override { return called; }
    fd::DeviceOpening open() override;
    fd::PageAlignedBuffer staging(std::size_t size) const override;
    bool read_at(std::uint32_t at, unsigned char* into, std::size_t size) override;
    long read_run(std::uint32_t at, unsigned char* into, std::size_t size) override;
    bool gone() const override { return gone_after_failures >= 0 && failed_reads >= gone_after_failures; }
    bool reads_again_the_same() const override { return same_again; }
    void use_sector_precision() override { precision_asked_ = true; }
    void close() override { log.push_back("close"); }

    // Reads of sector s on its own.
    int single_reads_of(int s) const;

private:
    // One read of size bytes at `at`, counted, into `into` when it reads;
    // what read_at does but for its log.
    bool read_counted(std::uint32_t at, unsigned char* into, std::size_t size);

    bool precision_asked_ = false;
    mutable const unsigned char* staging_ = nullptr;  // the last staging memory given, of staging_size_ bytes
    mutable std::size_t staging_size_ = 0;
};

}  // namespace fdtest

#endif
