/*
 * Plays a diskette from memory. read_at and read_run both go through read_counted, which counts
 * the read, decides whether it fails and copies the content. The failure counts in the two maps
 * are used up by the reads that touch them, so the order and size of reads change what later ones
 * return. staging() remembers the last buffer it gave, against which the read calls check their
 * target.
 */
#include "tests/support/sector_device.h"

#include <algorithm>

namespace fdtest {

fd::DeviceOpening SectorDevice::open() {
    log.push_back("open");
    // A request for precision made while the device is open shows only after the next open.
    precise = precision_asked_;
    fd::DeviceOpening found;
    // The old value of opens is tested, so the first call answers by open_ok and later ones by
    // reopen_ok.
    if (opens++ == 0 ? open_ok : reopen_ok) found.found = fd::DeviceOpening::Found::opened;
    found.device_size = device_size;
    return found;
}

fd::PageAlignedBuffer SectorDevice::staging(std::size_t size) const {
    log.push_back("allocate");
    if (!staging_ok) return fd::PageAlignedBuffer();
    fd::PageAlignedBuffer buffer(size);
    staging_ = buffer.data();
    staging_size_ = size;
    return buffer;
}

bool SectorDevice::read_at(std::uint32_t at, unsigned char* into, std::size_t size) {
    log.push_back("read " + std::to_string(at));
    // Only a whole-image buffer has a fixed place for each offset; a smaller one may be reused for
    // different offsets.
    if (staging_size_ == fd::IMAGE_SIZE && into != staging_ + at) log.push_back("read into the wrong place");
    return read_counted(at, into, size);
}

// Chunk by chunk within the one read, as the page cache fills its pages: the
// first that fails ends it, and nothing is written from there on.
long SectorDevice::read_run(std::uint32_t at, unsigned char* into, std::size_t size) {
    if (!takes_runs) return -1;
    log.push_back("run " + std::to_string(at) + " " + std::to_string(size));
    if (staging_size_ == fd::IMAGE_SIZE && into != staging_ + at) log.push_back("read into the wrong place");
    reads++;
    const int before = reads;
    std::size_t done = 0;
    Bytes chunk(fd::CHUNK_SIZE);
    // Reads into a scratch chunk, so the byte a failed read may leave behind does not reach the
    // caller's buffer.
    while (done < size && read_counted(at + static_cast<std::uint32_t>(done), chunk.data(), fd::CHUNK_SIZE)) {
        std::copy(chunk.begin(), chunk.end(), into + done);
        done += fd::CHUNK_SIZE;
    }
    // Only reads is set back; failed_reads and reads_of keep what the chunks added.
    reads = before;  // one request however many chunks it took
    if (runs_fail_whole && done < size) {
        std::fill_n(into, done, 0);
        return 0;
    }
    return static_cast<long>(done);
}

bool SectorDevice::read_counted(std::uint32_t at, unsigned char* into, std::size_t size) {
    reads++;
    if (size == fd::SECTOR_SIZE) {
        sector_reads.push_back(static_cast<int>(at / fd::SECTOR_SIZE));
        if (at % fd::SECTOR_SIZE != 0 || reinterpret_cast<std::uintptr_t>(into) % 4096 != 0) misaligned = true;
    }
    // A read that crosses the end fails whole and uses up no sector's or chunk's failures.
    bool ok = device_size < 0 || at + size <= static_cast<std::uint64_t>(device_size);
    if (!ok) {
        failed_reads++;
        return false;
    }
    // Neither loop stops at the first bad place: one read over two bad sectors takes one failure
    // from each. A sector set to 2 fails two reads and lets the third through.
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
    if (ok) {
        std::copy(content.begin() + at, content.begin() + at + size, into);
    } else {
        failed_reads++;
        if (left_by_failure >= 0) into[0] = static_cast<unsigned char>(left_by_failure);
    }
    return ok;
}

int SectorDevice::single_reads_of(int s) const {
    return static_cast<int>(std::count(sector_reads.begin(), sector_reads.end(), s));
}

}  // namespace fdtest
