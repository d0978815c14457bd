/*
 * Takes a diskette from first pass to decoded blocks, with every step working on the same physical
 * image and unreadable map. The first walk goes through a wrapper that records each block's state,
 * because the salvage starts from those states. Each early return hands back what was found so
 * far.
 */
#include "reading/reading_sequence.h"

#include "recording/fill_sectors.h"

namespace fd {

namespace {

// Passes the walk on to the caller's visitor and keeps what it found of
// every block for the salvage.
class StateKeeper final : public BlockVisitor {
public:
    explicit StateKeeper(WalkVisitor& visitor) : visitor_(visitor) {}

    void block_decoded(std::int32_t k, const BlockOutcome& outcome, const unsigned char* as_read,
                       const unsigned char* block) override {
        // A block the walk never reports stays unknown, and the salvage then decodes it itself if
        // the file needs it.
        states.set(k, state_of(outcome));
        visitor_.block_decoded(k, outcome, as_read, block);
    }
    void payload(std::int32_t k, const unsigned char* bytes, std::int32_t n) override { visitor_.payload(k, bytes, n); }

    BlockStates states;

private:
    WalkVisitor& visitor_;
};

}  // namespace

bool read_retries(const char* text, int& retries) {
    if (*text == '\0') return false;
    long n = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9') return false;
        n = 10 * n + (*c - '0');
        // Tested after each digit, so n cannot overflow: "1001" grows 1, 10, 100, 1001 and is
        // refused there.
        if (n > MAX_RETRIES) return false;
    }
    retries = static_cast<int>(n);
    return true;
}

Reading read_recording(DiskDevice& device, unsigned char* physical, unsigned char* logical, UnreadableMap& unreadable,
                       ReadingListener& listener, WalkVisitor& visitor, AtLostBlock at_lost,
                       const ReadingOptions& options) {
    Reading reading;
    if (options.gentle) {
        reading.gentle = read_gently(device, physical, logical, listener, unreadable);
        static_cast<CaptureResult&>(reading) = reading.gentle;
    } else {
        static_cast<CaptureResult&>(reading) = capture_chunks(device, physical, listener, &unreadable);
    }
    if (reading.status != CaptureStatus::complete) return reading;
    listener.captured(device, reading.device);
    if (options.suspect_fills && reading.device.file_size >= 0) mark_suspect_sectors(physical, unreadable);

    StateKeeper keeper(visitor);
    reading.walk = walk_blocks(physical, logical, &unreadable, keeper, at_lost);
    if (unreadable.empty() || device.gone() || device.reads_again_the_same() || !reading.walk.loses_the_file())
        return reading;

    // Retries of 2 make three passes; 0 or a negative count makes one.
    reading.salvage = salvage_by_need(device, physical, unreadable, reading.walk, keeper.states, listener,
                                      1 + (options.retries > 0 ? options.retries : 0), options.whole_picture);
    // With no sector newly read the image is unchanged, so the first walk's result stands.
    if (reading.salvage.sectors_read == 0) return reading;
    visitor.walk_again();
    // No salvage follows, so this walk needs no state keeping and goes straight to the visitor.
    reading.walk = walk_blocks(physical, logical, &unreadable, visitor, at_lost);
    return reading;
}

}  // namespace fd
