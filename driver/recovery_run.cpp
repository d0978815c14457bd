#include "driver/recovery_run.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "codec/rs_decoder.h"
#include "driver/console.h"
#include "driver/diskette_capture.h"
#include "driver/messages.h"
#include "io/marked_bad_device.h"
#include "io/platform.h"
#include "recording/block_decoding.h"
#include "recording/diskette_layout.h"
#include "recording/stored_name.h"

namespace fd {

ImageBuffer::ImageBuffer() : size(IMAGE_SIZE), data(new (std::nothrow) unsigned char[IMAGE_SIZE]) {}

void ImageBuffer::release() {
    delete[] data;
    data = nullptr;
}

namespace {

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

// Payloads go out 232 bytes at a time; a buffer of 64 KiB turns them into few
// large writes.
char temp_file_buffer[64 * 1024];

// Closes "datanew" however the run ends, which ends this run's hold on it.
class ClosedAtEnd {
public:
    explicit ClosedAtEnd(HeldFile& file) : file_(file) {}
    ~ClosedAtEnd() {
        if (file_.stream != nullptr) release_file(file_);
    }
    ClosedAtEnd(const ClosedAtEnd&) = delete;
    ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;

private:
    HeldFile& file_;
};

bool write_payload(std::FILE* out, const unsigned char* bytes, std::int32_t n) {
    return n == 0 || std::fwrite(bytes, 1, static_cast<std::size_t>(n), out) == static_cast<std::size_t>(n);
}

}  // namespace

std::optional<RunOutcome> temp_file_refusal() {
    switch (path_state(TEMP_FILE_NAME)) {
    case PathState::absent:
    case PathState::empty_file:
        return std::nullopt;
    case PathState::in_the_way:
        return RunOutcome::of(Ending::datanew_in_the_way);
    case PathState::unknown:
        return failed_with(Ending::cannot_look_for_datanew, errno);
    }
    return std::nullopt;
}

RunOutcome recover_file(const unsigned char* physical, unsigned char* logical, const UnreadableMap* unreadable) {
    deinterleave_image(physical, logical);
    HeldFile out;
    switch (hold_new_file(TEMP_FILE_NAME, out)) {
    case HoldStatus::held:
        break;
    case HoldStatus::in_the_way:
        return RunOutcome::of(Ending::datanew_in_the_way);
    case HoldStatus::failed:
        return failed_with(Ending::cannot_create_datanew, errno);
    }
    const ClosedAtEnd closer(out);
    std::setvbuf(out.stream, temp_file_buffer, _IOFBF, sizeof temp_file_buffer);

    // each block is corrected in place just before its payload is written
    int unverified = 0;
    FileHeader header;
    std::int32_t remaining = 0;
    CleanBlocks clean;  // the file's blocks after block 0, checked at once
    for (std::int32_t k = 0; k == 0 || remaining != 0; k++) {
        const BlockOutcome block = decode_block(physical, logical, k, unreadable, &clean);
        if (block.result < 0) return RunOutcome::of(Ending::beyond_correction);
        if (!block.verified) unverified++;
        const bool corrected = block.result > 0 || block.retried;
        // block 0 always shows a marker; a clean later block every 80th
        if (corrected)
            print_out("%s", msg::CORRECTED_BLOCK);
        else if (k % 80 == 0)
            print_out("%s", msg::CLEAN_BLOCK);

        const unsigned char* payload = block_at(logical, k);
        std::int32_t room = BLOCK_PAYLOAD;
        if (k == 0) {
            // block 0: the header and the first 212 payload bytes
            header = read_file_header(payload);
            if (!header.valid()) return RunOutcome::of(Ending::no_recording);
            remaining = header.length;
            clean.check(logical, 1, blocks_for_length(header.length) - 1);
            payload += HEADER_SIZE;
            room = FIRST_PAYLOAD;
        }
        const std::int32_t n = remaining < room ? remaining : room;
        if (!write_payload(out.stream, payload, n)) return failed_with(Ending::cannot_write_datanew, errno);
        remaining -= n;
    }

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

RunOutcome run_recovery(const char* device_path, const UnreadableMap* marked_bad) {
    ImageBuffer physical;
    const std::unique_ptr<unsigned char[]> logical(new (std::nothrow) unsigned char[IMAGE_SIZE]);
    if (physical.data == nullptr || logical == nullptr) return RunOutcome::of(Ending::no_memory);

    gf_init();
    if (const std::optional<RunOutcome> refusal = temp_file_refusal()) return *refusal;
    UnreadableMap unreadable;
    {
        std::unique_ptr<DiskDevice> device = make_platform_device(device_path);
        if (marked_bad != nullptr) device = std::make_unique<MarkedBadDevice>(std::move(device), *marked_bad);
        const CaptureStatus status = capture_diskette(*device, physical.data, &unreadable);
        if (status != CaptureStatus::complete) return capture_ending(status, *device);
        // a mapfile's image would only give the same bytes again
        if (marked_bad == nullptr) salvage_diskette(*device, physical.data, logical.get(), unreadable);
    }
    return recover_file(physical.data, logical.get(), &unreadable);
}

}  // namespace fd
