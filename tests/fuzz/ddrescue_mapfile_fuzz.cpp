// The ddrescue mapfile parser on any text.  Checks: no sanitizer report; a
// refusal gives a reason and leaves the map as it was; an accepted mapfile
// gives a map whose counts match its marks, with every failed chunk holding
// an unreadable sector.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/ddrescue_mapfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fd::UnreadableMap bad;
    bad.mark_sector(57);
    std::string error;
    if (!fd::parse_ddrescue_mapfile(text, bad, error)) {
        if (error.empty() || bad.failed_chunks() != 1 || bad.unreadable_sectors() != 1 || !bad.sector_unreadable(57))
            std::abort();
        return 0;
    }
    int sectors = 0, chunks = 0;
    for (int n = 0; n < fd::CHUNK_COUNT; n++) {
        int in_chunk = 0;
        for (int s = fd::first_sector_of_chunk(n); s < fd::first_sector_of_chunk(n + 1); s++)
            in_chunk += bad.sector_unreadable(s) ? 1 : 0;
        if ((in_chunk > 0) != bad.chunk_failed(n)) std::abort();
        sectors += in_chunk;
        chunks += bad.chunk_failed(n) ? 1 : 0;
    }
    if (sectors != bad.unreadable_sectors() || chunks != bad.failed_chunks()) std::abort();
    return 0;
}
