// The ddrescue mapfile parser on any text.  Checks: no sanitizer report; a
// refusal gives a reason and leaves the chunk list as it was; an accepted
// mapfile gives a chunk list whose count matches its marks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/ddrescue_mapfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fd::FailedChunks bad;
    bad.add(7);
    std::string error;
    if (!fd::parse_ddrescue_mapfile(text, bad, error)) {
        if (error.empty() || bad.count != 1 || !bad.failed[7]) std::abort();
        return 0;
    }
    int marked = 0;
    for (bool b : bad.failed) marked += b ? 1 : 0;
    if (marked != bad.count) std::abort();
    return 0;
}
