// A diskette in memory whose bad places are single sectors: a read fails
// when it touches one, as a drive's does, and a sector can fail a number of
// reads before it reads (a marginal one) or never read; or whole chunks,
// whose first reads fail whatever part of them they touch.  The device counts
// every read, and every read of each sector, and never sleeps.
#ifndef FDRECOVER_TESTS_SUPPORT_SECTOR_DEVICE_H
#define FDRECOVER_TESTS_SUPPORT_SECTOR_DEVICE_H

#include <cstdint>
#include <map>
#include <vector>

#include "io/disk_device.h"
#include "recording/diskette_layout.h"
#include "tests/support/recordings.h"

namespace fdtest {

// Reads a sector fails before one succeeds: never.
constexpr int NEVER_READS = 1000000;

class SectorDevice final : public fd::DiskDevice {
public:
    explicit SectorDevice(Bytes content) : content_(std::move(content)) {}

    std::map<int, int> fails_first;  // sector -> how many reads of it fail before one succeeds
    std::map<int, int> chunk_fails_first;  // chunk -> how many reads that touch it fail before one succeeds
    bool reopen_ok = true;
    int gone_after_failures = -1;    // the medium is gone after that many failed reads (-1: never)
    int opens = 0, reads = 0, failed_reads = 0;
    std::vector<int> sector_reads;   // sectors read on their own, in order
    std::vector<int> reads_of = std::vector<int>(fd::SECTOR_COUNT, 0);  // reads that touched each sector
    bool misaligned = false;         // a sector read at an odd offset or address
    bool precise = false;            // asked for sector precision before its last open

    const char* name() const override { return "/dev/sectors"; }
    fd::DeviceOpening open() override;
    bool read_at(std::uint32_t offset, unsigned char* into, std::size_t size) override;
    bool gone() const override { return gone_after_failures >= 0 && failed_reads >= gone_after_failures; }
    void use_sector_precision() override { precision_asked_ = true; }
    void close() override {}

    // Reads of sector s on its own.
    int single_reads_of(int s) const;

private:
    Bytes content_;
    bool precision_asked_ = false;
};

}  // namespace fdtest

#endif
