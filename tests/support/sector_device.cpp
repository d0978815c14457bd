#include "tests/support/sector_device.h"

#include <algorithm>

namespace fdtest {

fd::DeviceOpening SectorDevice::open() {
    precise = precision_asked_;
    fd::DeviceOpening found;
    if (opens++ == 0 || reopen_ok) found.found = fd::DeviceOpening::Found::opened;
    return found;
}

bool SectorDevice::read_at(std::uint32_t at, unsigned char* into, std::size_t size) {
    reads++;
    if (size == fd::SECTOR_SIZE) {
        sector_reads.push_back(static_cast<int>(at / fd::SECTOR_SIZE));
        if (at % fd::SECTOR_SIZE != 0 || reinterpret_cast<std::uintptr_t>(into) % 4096 != 0) misaligned = true;
    }
    bool ok = true;
    for (int c = static_cast<int>(at / fd::CHUNK_SIZE); c * fd::CHUNK_SIZE < static_cast<int>(at + size); c++) {
        const auto bad = chunk_fails_first.find(c);
        if (bad != chunk_fails_first.end() && bad->second > 0) {
            bad->second--;
            ok = false;
        }
    }
    for (std::uint32_t s = at / fd::SECTOR_SIZE; s * fd::SECTOR_SIZE < at + size; s++) {
        reads_of[s]++;
        const auto bad = fails_first.find(static_cast<int>(s));
        if (bad != fails_first.end() && bad->second > 0) {
            bad->second--;
            ok = false;
        }
    }
    if (ok)
        std::copy(content_.begin() + at, content_.begin() + at + size, into);
    else
        failed_reads++;
    return ok;
}

int SectorDevice::single_reads_of(int s) const {
    return static_cast<int>(std::count(sector_reads.begin(), sector_reads.end(), s));
}

}  // namespace fdtest
