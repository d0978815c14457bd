#include "driver/recovery_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "codec/rs_decoder.h"
#include "driver/console.h"
#include "driver/diskette_capture.h"
#include "driver/messages.h"
#include "io/held_file.h"
#include "io/marked_bad_device.h"
#include "io/page_aligned_buffer.h"
#include "io/platform.h"
#include "recording/block_decoding.h"
#include "recording/block_walk.h"
#include "recording/diskette_layout.h"
#include "recording/kept_file.h"
#include "recording/stored_name.h"

namespace fd {

namespace {

AtLostBlock at_lost_block(bool keep_going) { return keep_going ? AtLostBlock::hand_on_all : AtLostBlock::stop; }

RunOutcome failed_with(Ending ending, int error) {
    RunOutcome o = RunOutcome::of(ending);
    o.error = error;
    return o;
}

RunOutcome named(Ending ending, const char* name) {
    RunOutcome o = RunOutcome::of(ending);
    o.name = name;
    return o;
}

// The run's output, gathered as the walk goes: a marker for every block that
// shows one, and the payload for "datanew", both kept until the reading is
// over (a salvage can follow the walk, and a walk after it) and only then
// printed and written.  The payloads are gathered at the front of the
// logical image as the blocks are decoded and go into the file in one write
// at the end: block k's payload lands below the start of block k + 1, so it
// never overwrites a block that is still to be decoded.  Going on past
// blocks beyond correction, it takes their payloads as the walk hands them
// on (as read) and keeps track of them and of the length that comes back.
class GatheredOutput final : public WalkVisitor {
public:
    GatheredOutput(unsigned char* logical, bool keep_going) : gathered_(logical), keep_going_(keep_going) {}

    void block_decoded(std::int32_t k, const BlockOutcome& outcome, const unsigned char*, const unsigned char*) override {
        kept_.block_decoded(k, outcome);
        if (outcome.result < 0) {
            if (keep_going_) markers_[marked_++] = *msg::LOST_BLOCK;
            return;
        }
        // block 0 always shows a marker; a clean later block every 80th
        if (outcome.result > 0 || outcome.retried)
            markers_[marked_++] = *msg::CORRECTED_BLOCK;
        else if (k % 80 == 0)
            markers_[marked_++] = *msg::CLEAN_BLOCK;
    }

    void payload(std::int32_t k, const unsigned char* bytes, std::int32_t n) override {
        kept_.payload(k, bytes, n);
        std::memmove(gathered_ + length_, bytes, static_cast<std::size_t>(n));
        length_ += static_cast<std::size_t>(n);
    }

    void walk_again() override {
        marked_ = 0;
        length_ = 0;
        kept_ = KeptFile();
    }

    // The markers of the last walk, one character a block that shows one.
    void print_markers() {
        markers_[marked_] = '\0';
        if (marked_ > 0) print_out("%s", markers_);
    }

    // Writes what was gathered into out: the whole file, the payload of the
    // blocks before the one the walk stopped at, or without the header the
    // blocks up to the last that holds data.  false with errno set on
    // failure.
    bool write_gathered(std::FILE* out) const {
        const std::size_t n = static_cast<std::size_t>(kept_.length());
        return n == 0 || std::fwrite(gathered_, 1, n, out) == n;
    }

    bool keeps_going() const { return keep_going_; }

    // The ending after going on past blocks beyond correction.
    RunOutcome kept_going() const {
        RunOutcome o = RunOutcome::of(Ending::kept_going);
        o.header_lost = kept_.header_lost();
        o.length = kept_.length();
        o.lost = kept_.lost();
        o.unverified = kept_.unverified();
        return o;
    }

private:
    unsigned char* gathered_;
    const bool keep_going_;
    std::size_t length_ = 0;
    KeptFile kept_;
    char markers_[BLOCK_COUNT + 1];  // at most one a block
    std::int32_t marked_ = 0;
};

}  // namespace

std::optional<RunOutcome> temp_file_refusal() {
    switch (path_state(TEMP_FILE_NAME)) {
    // found now, not after the whole diskette has been read for nothing
    case PathState::absent:
        if (!directory_takes_new_files()) return failed_with(Ending::cannot_create_datanew, errno);
        return std::nullopt;
    case PathState::empty_file:
        // a leftover on a read-only mount cannot be written either; in a
        // directory only closed to this user it can, and the file is kept
        // there when the rename is refused
        if (!directory_takes_new_files() && errno == EROFS) return failed_with(Ending::cannot_create_datanew, errno);
        return std::nullopt;
    case PathState::in_the_way:
        return RunOutcome::of(Ending::datanew_in_the_way);
    case PathState::unknown:
        return failed_with(Ending::cannot_look_for_datanew, errno);
    }
    return std::nullopt;
}

namespace {

// What is left after the reading: the markers, the gathered payload into
// "datanew", and the file under its stored name when the walk recovered it.
RunOutcome write_recovered(GatheredOutput& output, const WalkResult& walk) {
    HeldFile out;  // closed however the run ends, which ends this run's hold on "datanew"
    switch (hold_new_file(TEMP_FILE_NAME, out)) {
    case HoldStatus::held:
        break;
    case HoldStatus::in_the_way:
        return RunOutcome::of(Ending::datanew_in_the_way);
    case HoldStatus::failed:
        return failed_with(Ending::cannot_create_datanew, errno);
    }
    output.print_markers();
    // a failed write comes first: after a block beyond correction "datanew"
    // is only worth keeping if it holds every payload before that block
    if (!output.write_gathered(out.stream) || std::fflush(out.stream) != 0)
        return failed_with(Ending::cannot_write_datanew, errno);
    if ((walk.header_lost || walk.lost > 0) && output.keeps_going()) {
        // never renamed: the whole length is there, but not all of it right
        if (!flush_to_disk(out)) return failed_with(Ending::cannot_write_datanew, errno);
        return output.kept_going();
    }
    if (walk.header_lost || walk.lost > 0) return RunOutcome::of(Ending::beyond_correction);
    if (walk.no_recording) return RunOutcome::of(Ending::no_recording);
    const FileHeader& header = walk.header;
    const int unverified = walk.unverified;

    // on the disk before it gets its name, so that a power cut after the
    // completion line cannot leave an empty or partial file under that name
    if (!flush_to_disk(out)) return failed_with(Ending::cannot_write_datanew, errno);

    // a block that may be wrong makes the whole file one that may be wrong
    if (unverified > 0) {
        RunOutcome o = RunOutcome::of(Ending::unverified_blocks);
        o.count = unverified;
        return o;
    }
    if (!is_plain_file_name(header.name, PLATFORM_NAME_RULES)) return named(Ending::name_not_plain, header.name);
    switch (rename_held_file(out, TEMP_FILE_NAME, header.name)) {
    case RenameStatus::renamed:
        break;
    case RenameStatus::refused: {
        RunOutcome o = failed_with(Ending::rename_refused, errno);
        o.name = header.name;
        return o;
    }
    case RenameStatus::changed:
        return named(Ending::datanew_changed, header.name);
    }
    RunOutcome o = named(Ending::created, header.name);
    o.length = header.length;
    return o;
}

}  // namespace

RunOutcome recover_file(const unsigned char* physical, unsigned char* logical, const UnreadableMap* unreadable,
                        bool keep_going, const WalkKernels& kernels) {
    // each block is corrected in place just before its payload is taken
    GatheredOutput output(logical, keep_going);
    const WalkResult walk = walk_blocks(physical, logical, unreadable, output, at_lost_block(keep_going), kernels);
    return write_recovered(output, walk);
}

RunOutcome run_recovery(const char* device_path, const UnreadableMap* marked_bad, const ReadingOptions& options,
                        bool keep_going) {
    // both images in one piece of page-aligned memory, the physical one
    // first: the capture reads into it as it is, and the piece is large
    // enough for a huge page (page_aligned_buffer.h)
    const PageAlignedBuffer images(2 * static_cast<std::size_t>(IMAGE_SIZE));
    if (!images) return RunOutcome::of(Ending::no_memory);
    unsigned char* const physical = images.data();
    unsigned char* const logical = images.data() + IMAGE_SIZE;

    gf_init();
    if (const std::optional<RunOutcome> refusal = temp_file_refusal()) return *refusal;
    UnreadableMap unreadable;
    GatheredOutput output(logical, keep_going);
    WalkResult walk;
    {
        const std::unique_ptr<DiskDevice> device = make_diskette_device(device_path, marked_bad);
        // an image file without its map: sectors that read as a fill are
        // most likely ones the copy could not read
        ReadingOptions reading_options = options;
        reading_options.suspect_fills = marked_bad == nullptr;
        const Reading reading = read_on_console(*device, physical, logical, unreadable, output,
                                                reading_options, at_lost_block(keep_going));
        if (reading.status != CaptureStatus::complete) return capture_ending(reading, *device);
        walk = reading.walk;
    }
    return write_recovered(output, walk);
}

}  // namespace fd
