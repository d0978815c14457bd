/*
 * Puts an image on a diskette and proves it arrived. The volume is opened, locked and dismounted
 * before staging memory is allocated, and each step runs only if the one before it succeeded. All
 * chunks are then written and flushed before the first is read back into the same staging memory
 * and compared with the caller's image.
 */
#include "io/diskette_writer.h"

#include <cstring>

#include "recording/diskette_layout.h"

namespace fd {

namespace {

// Call this before release or close: the device keeps one last error, and a later call that fails,
// such as the unlock, could replace its text.
WriteOutcome failure(DiskWriter& device, WriteStatus status, std::int32_t chunk = -1) {
    WriteOutcome outcome;
    outcome.status = status;
    outcome.chunk = chunk;
    outcome.error = device.error_text();
    return outcome;
}

// With chunks of 4096 bytes, chunk 3 starts at byte 12288, both on the device and in the image.
std::uint32_t offset_of(std::int32_t chunk) {
    return static_cast<std::uint32_t>(CHUNK_SIZE) * static_cast<std::uint32_t>(chunk);
}

// Everything after the volume is taken; the caller releases and closes.
WriteOutcome write_and_verify(DiskWriter& device, unsigned char* staging, const unsigned char* image,
                              WriteListener& listener) {
    std::memcpy(staging, image, IMAGE_SIZE);
    for (std::int32_t n = 0; n < CHUNK_COUNT; n++) {
        if (!device.write_at(offset_of(n), staging + offset_of(n), CHUNK_SIZE))
            return failure(device, WriteStatus::write_failed, n);
        listener.chunk_written(n);
    }
    if (!device.flush()) return failure(device, WriteStatus::flush_failed);
    if (!device.start_verify()) return failure(device, WriteStatus::cannot_verify);
    // Staging still holds the written data; without clearing it, a read that reported success but
    // stored nothing would compare equal.
    std::memset(staging, 0, IMAGE_SIZE);
    for (std::int32_t n = 0; n < CHUNK_COUNT; n++) {
        if (!device.read_at(offset_of(n), staging + offset_of(n), CHUNK_SIZE))
            return failure(device, WriteStatus::read_back_failed, n);
        if (std::memcmp(staging + offset_of(n), image + offset_of(n), CHUNK_SIZE) != 0) {
            WriteOutcome differs = failure(device, WriteStatus::read_back_differs, n);
            differs.error.clear();  // no call failed
            return differs;
        }
        listener.chunk_verified(n);
    }
    return WriteOutcome{};
}

}  // namespace

WriteOutcome write_diskette(DiskWriter& device, const unsigned char* image, WriteListener& listener) {
    if (!device.open()) return failure(device, WriteStatus::cannot_open);
    WriteOutcome outcome;
    if (!device.lock()) {
        outcome = failure(device, WriteStatus::cannot_lock);
    } else if (!device.dismount()) {
        outcome = failure(device, WriteStatus::cannot_dismount);
    } else if (unsigned char* staging = device.allocate_staging(IMAGE_SIZE); staging == nullptr) {
        outcome = failure(device, WriteStatus::no_memory);
    } else {
        // Success and failure both come back here, so the staging memory is released exactly once,
        // and before the device closes.
        outcome = write_and_verify(device, staging, image, listener);
        device.release_staging(staging, IMAGE_SIZE);
    }
    device.close();
    return outcome;
}

}  // namespace fd
