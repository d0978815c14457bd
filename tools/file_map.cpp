/*
 * Finds out which bytes of the stored file are beyond correction or not verified, and words the
 * result as a report or as a ddrescue mapfile. map_recovered_file walks the blocks of an image
 * with a Keeper, which gathers the findings in an fd::KeptFile, and copies them into a FileMap.
 * Both formatters need only that FileMap, so one walk can serve both.
 */
#include "tools/file_map.h"

#include "io/ddrescue_mapfile_writer.h"
#include "recording/block_walk.h"
#include "recording/kept_file.h"

namespace fdtool {

namespace {

// Lets the block walk feed a KeptFile, which does the actual bookkeeping; the two byte pointers of
// block_decoded are not needed for it.
class Keeper final : public fd::BlockVisitor {
public:
    void block_decoded(std::int32_t k, const fd::BlockOutcome& outcome, const unsigned char*,
                       const unsigned char*) override {
        kept.block_decoded(k, outcome);
    }
    void payload(std::int32_t k, const unsigned char* bytes, std::int32_t n) override { kept.payload(k, bytes, n); }

    fd::KeptFile kept;
};

// The last byte is named inclusively: offset 0 with end() 512 reads "bytes 0 to 511".
std::string range_line(const char* label, const fd::FileRange& r) {
    return std::string(label) + ": bytes " + std::to_string(r.offset) + " to " + std::to_string(r.end() - 1) + " (" +
           std::to_string(r.size) + (r.size == 1 ? " byte)\n" : " bytes)\n");
}

}  // namespace

FileMap map_recovered_file(const unsigned char* physical, const fd::UnreadableMap& unreadable) {
    std::vector<unsigned char> logical(fd::IMAGE_SIZE);
    Keeper keeper;
    const fd::WalkResult walk =
        fd::walk_blocks(physical, logical.data(), &unreadable, keeper, fd::AtLostBlock::hand_on_all);
    FileMap map;
    map.no_recording = walk.no_recording;
    // Without a recording the other fields keep their defaults, so callers must look at
    // no_recording first.
    if (map.no_recording) return map;
    map.header_lost = keeper.kept.header_lost();
    map.length = keeper.kept.length();
    map.lost = keeper.kept.lost();
    map.unverified = keeper.kept.unverified();
    return map;
}

std::string format_file_map(const FileMap& map) {
    if (map.no_recording) return "File map: no file comes back (block 0 holds no valid file header)\n";
    const std::int64_t lost = fd::bytes_in(map.lost);
    std::string out = "File map: " + std::to_string(map.length) + " bytes" +
                      (map.header_lost ? " (the length unknown: up to the last block that decodes to data)" : "") +
                      ", " + std::to_string(lost) + " beyond correction in " + std::to_string(map.lost.size()) +
                      (map.lost.size() == 1 ? " range\n" : " ranges\n");
    for (const fd::FileRange& r : map.lost) out += range_line("  beyond correction", r);
    for (const fd::FileRange& r : map.unverified) out += range_line("  not verified", r);
    return out;
}

// Only lost ranges are passed on; unverified ones appear in the text report alone.
std::string file_map_mapfile(const FileMap& map) {
    return fd::format_ddrescue_mapfile(map.length, map.lost, "fdtool inspect --file-map");
}

}  // namespace fdtool
