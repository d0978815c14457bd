// Which parts of the diskette could not be read, sector by sector.
//
// A chunk whose 4096-byte read failed is a failed chunk; at first all its 8
// sectors are unreadable.  A later read of single sectors may bring some of
// them back; the chunk stays failed (it is what the console reported), only
// its sectors change.  A mapfile marks sectors directly, and their chunks
// with them.
//
// Apart from those, a sector may be suspect: it was read, but an image file
// without a map holds it as one byte value repeated (see
// fill_sectors.h), which a copy tool writes where it could not read.
// Suspect sectors are no failed reads: nothing reads them again, and they
// count as erasures only where a block needs them.
#ifndef FDRECOVER_RECORDING_UNREADABLE_MAP_H
#define FDRECOVER_RECORDING_UNREADABLE_MAP_H

#include <cstdint>

#include "recording/diskette_layout.h"

namespace fd {

class UnreadableMap {
public:
    // The whole of chunk n could not be read.
    void mark_chunk(std::int32_t n) {
        for (std::int32_t s = first_sector_of_chunk(n); s < first_sector_of_chunk(n + 1); s++) mark_sector(s);
    }

    // Sector s could not be read; its chunk counts as failed.
    void mark_sector(std::int32_t s) {
        if (!sector_[s]) sectors_++;
        sector_[s] = true;
        const std::int32_t n = chunk_of_sector(s);
        if (!chunk_[n]) chunks_++;
        chunk_[n] = true;
    }

    // Sector s was read after all; its chunk stays failed.
    void mark_sector_read(std::int32_t s) {
        if (sector_[s]) sectors_--;
        sector_[s] = false;
    }

    // Sector s was read, but holds one byte value repeated.
    void mark_suspect(std::int32_t s) {
        if (!suspect_[s]) suspects_++;
        suspect_[s] = true;
    }

    bool sector_unreadable(std::int32_t s) const { return sector_[s]; }
    bool sector_suspect(std::int32_t s) const { return suspect_[s]; }
    std::int32_t suspect_sectors() const { return suspects_; }
    bool chunk_failed(std::int32_t n) const { return chunk_[n]; }
    std::int32_t unreadable_sectors() const { return sectors_; }
    std::int32_t failed_chunks() const { return chunks_; }
    bool empty() const { return chunks_ == 0; }

    // Whether byte t of block k lies in an unreadable sector, or in a
    // failed chunk.
    bool symbol_in_unreadable_sector(std::int32_t k, std::int32_t t) const { return sector_[sector_of(k, t)]; }
    bool symbol_in_failed_chunk(std::int32_t k, std::int32_t t) const { return chunk_[chunk_of(k, t)]; }
    bool symbol_in_suspect_sector(std::int32_t k, std::int32_t t) const { return suspect_[sector_of(k, t)]; }

private:
    bool sector_[SECTOR_COUNT] = {};
    bool chunk_[CHUNK_COUNT] = {};
    bool suspect_[SECTOR_COUNT] = {};
    std::int32_t sectors_ = 0;
    std::int32_t chunks_ = 0;
    std::int32_t suspects_ = 0;
};

}  // namespace fd

#endif
