#include "io/chunk_capture.h"

#include <cstring>

namespace fd {

PageAlignedBuffer begin_first_pass(DiskDevice& device, CaptureResult& result) {
    PageAlignedBuffer buffer = device.staging(IMAGE_SIZE);
    if (!buffer) {
        result.status = CaptureStatus::no_memory;
        result.error = buffer.error();
        return buffer;
    }
    result.device = device.open();
    if (!result.device.opened()) {
        result.status = CaptureStatus::cannot_open;
        result.error = result.device.error;
        buffer = PageAlignedBuffer();
    }
    return buffer;
}

CaptureResult capture_chunks(DiskDevice& device, unsigned char* physical, CaptureListener& listener,
                             UnreadableMap* unreadable) {
    CaptureResult result;
    const PageAlignedBuffer buffer = begin_first_pass(device, result);
    if (result.status != CaptureStatus::complete) return result;
    unsigned char* const staging = buffer.data();

    for (std::int32_t n = 0; n < CHUNK_COUNT; n++) {
        const std::uint32_t offset = static_cast<std::uint32_t>(CHUNK_SIZE) * static_cast<std::uint32_t>(n);
        // past the end of a short device a chunk reads nothing: a failed one
        const bool ok = device.read_at(offset, staging + offset, CHUNK_SIZE);
        if (!ok && unreadable != nullptr) device.mark_unread(offset, CHUNK_SIZE, *unreadable);
        listener.chunk_attempted(n, ok);
        if (device.gone()) {
            // nothing read from now on would be this diskette
            if (unreadable != nullptr) {
                const std::uint32_t rest = offset + static_cast<std::uint32_t>(CHUNK_SIZE);
                for_each_sector_of_bytes(rest, IMAGE_SIZE - rest, [&](std::int32_t s) { unreadable->mark_sector(s); });
            }
            break;
        }
    }

    std::memcpy(physical, staging, IMAGE_SIZE);
    device.close();
    return result;
}

}  // namespace fd
