#include "driver/recovery_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "codec/rs_decoder.h"
#include "recording/block_decoding.h"
#include "driver/console.h"
#include "driver/diskette_capture.h"
#include "recording/diskette_layout.h"
#include "io/marked_bad_device.h"
#include "driver/messages.h"
#include "io/platform.h"
#include "recording/stored_name.h"

namespace fd {

ImageBuffer::ImageBuffer() : size(IMAGE_SIZE), data(new (std::nothrow) unsigned char[IMAGE_SIZE]) {}

void ImageBuffer::release() {
    delete[] data;
    data = nullptr;
}

namespace {

// Corrects block k in place, with the erasure retry when reads failed; a
// block beyond correction ends the run.  Counts the blocks that decoded
// without being verified; true when symbols were corrected.
bool correct_block(const unsigned char* physical, unsigned char* logical, std::int32_t k, const UnreadableMap* unreadable,
                   int& unverified) {
    const BlockOutcome outcome = decode_block(physical, logical, k, unreadable);
    if (outcome.result < 0) fail_run("%s", msg::BEYOND_CORRECTION);
    if (!outcome.verified) unverified++;
    return outcome.result > 0 || outcome.retried;
}

void write_payload(std::FILE* out, const unsigned char* bytes, std::int32_t n) {
    if (n > 0 && std::fwrite(bytes, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n))
        fail_run(msg::CANT_WRITE_DATANEW, std::strerror(errno));
}

// Payloads go out 232 bytes at a time; a buffer of 64 KiB turns them into few
// large writes.
char temp_file_buffer[64 * 1024];

// "datanew" while this run holds it, from its creation to its rename.  When
// the run ends early through a fail_run that throws (tests and fuzzing end it
// so), the file is closed on the way out; the normal ending closes it as the
// process exits.
class OpenTempFile {
public:
    OpenTempFile() {
        switch (hold_new_file(TEMP_FILE_NAME, file_)) {
        case HoldStatus::held:
            break;
        case HoldStatus::in_the_way:
            fail_run("%s", msg::DATANEW_IN_WAY);
        case HoldStatus::failed:
            fail_run(msg::CANT_CREATE_DATANEW, std::strerror(errno));
        }
        std::setvbuf(file_.stream, temp_file_buffer, _IOFBF, sizeof temp_file_buffer);
    }
    ~OpenTempFile() {
        if (file_.stream != nullptr) release_file(file_);
    }
    OpenTempFile(const OpenTempFile&) = delete;
    OpenTempFile& operator=(const OpenTempFile&) = delete;

    std::FILE* get() const { return file_.stream; }
    HeldFile& held() { return file_; }

private:
    HeldFile file_;
};

}  // namespace

void check_temp_file() {
    if (path_state(TEMP_FILE_NAME) == PathState::in_the_way) fail_run("%s", msg::DATANEW_IN_WAY);
}

void recover_file(const unsigned char* physical, unsigned char* logical, const UnreadableMap* unreadable) {
    deinterleave_image(physical, logical);
    OpenTempFile out;
    int unverified = 0;

    // block 0: the header and the first 212 payload bytes
    print_out("%s", correct_block(physical, logical, 0, unreadable, unverified) ? msg::CORRECTED_BLOCK : msg::CLEAN_BLOCK);
    const FileHeader header = read_file_header(block_at(logical, 0));
    if (!header.valid()) fail_run("%s", msg::NO_RECORDING);
    const std::int32_t length = header.length;
    const std::int32_t first = length < FIRST_PAYLOAD ? length : FIRST_PAYLOAD;
    write_payload(out.get(), block_at(logical, 0) + HEADER_SIZE, first);

    // each block is corrected just before its payload is written
    std::int32_t remaining = length - first;
    for (std::int32_t k = 1; remaining != 0; k++) {
        if (correct_block(physical, logical, k, unreadable, unverified))
            print_out("%s", msg::CORRECTED_BLOCK);
        else if (k % 80 == 0)
            print_out("%s", msg::CLEAN_BLOCK);
        const std::int32_t n = remaining < BLOCK_PAYLOAD ? remaining : BLOCK_PAYLOAD;
        write_payload(out.get(), block_at(logical, k), n);
        remaining -= n;
    }

    // on the disk before it gets its name, so that a power cut after the
    // completion line cannot leave an empty or partial file under that name
    if (!flush_to_disk(out.held())) fail_run(msg::CANT_WRITE_DATANEW, std::strerror(errno));

    // a block that may be wrong makes the whole file one that may be wrong
    if (unverified > 0) {
        report_error(msg::UNVERIFIED_BLOCKS, unverified);
        return;
    }
    if (!is_plain_file_name(header.name, PLATFORM_NAME_RULES)) {
        report_error(msg::BAD_STORED_NAME, escape_name(header.name).c_str());
        return;
    }
    switch (rename_held_file(out.held(), TEMP_FILE_NAME, header.name)) {
    case RenameStatus::renamed:
        break;
    case RenameStatus::refused:
        report_error(msg::CANT_RENAME, escape_name(header.name).c_str(), std::strerror(errno));
        return;
    case RenameStatus::changed:
        report_error(msg::DATANEW_CHANGED, escape_name(header.name).c_str());
        return;
    }
    print_out(msg::CREATED_FILE, escape_name(header.name).c_str(), static_cast<int>(length));
}

void run_recovery(const char* device_path, const UnreadableMap* marked_bad) {
    ImageBuffer physical;
    if (physical.data == nullptr) fail_run("%s", msg::CANT_ALLOCATE);
    unsigned char* logical = new (std::nothrow) unsigned char[IMAGE_SIZE];
    if (logical == nullptr) fail_run("%s", msg::CANT_ALLOCATE);

    gf_init();
    check_temp_file();
    UnreadableMap unreadable;
    {
        std::unique_ptr<DiskDevice> device = make_platform_device(device_path);
        if (marked_bad != nullptr) device = std::make_unique<MarkedBadDevice>(std::move(device), *marked_bad);
        capture_diskette(*device, physical.data, &unreadable);
    }
    recover_file(physical.data, logical, &unreadable);

    delete[] logical;
    physical.release();
}

}  // namespace fd
