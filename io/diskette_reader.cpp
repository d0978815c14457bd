/*
 * Reads a diskette chunk by chunk into staging memory, carrying on past chunks that fail, and
 * copies the image to the caller only after every chunk has been tried.
 */
#include "io/diskette_reader.h"

#include <cstring>

namespace fd {

CaptureStatus read_diskette(DiskDevice& device, unsigned char* physical, CaptureListener& listener,
                            UnreadableMap* unreadable) {
    if (!device.open()) return CaptureStatus::cannot_open;
    unsigned char* staging = device.allocate_staging(IMAGE_SIZE);
    if (staging == nullptr) return CaptureStatus::no_memory;

    for (std::int32_t n = 0; n < CHUNK_COUNT; n++) {
        const std::uint32_t offset = static_cast<std::uint32_t>(CHUNK_SIZE) * static_cast<std::uint32_t>(n);
        if (!device.seek(offset)) return CaptureStatus::cannot_seek;
        const bool ok = device.read(staging + offset, CHUNK_SIZE);
        // Has to come before the next read: a device may judge which sectors are missing by how
        // many bytes its last read gave.
        if (!ok && unreadable != nullptr) device.mark_unread(offset, CHUNK_SIZE, *unreadable);
        listener.chunk_attempted(n, ok);
    }

    std::memcpy(physical, staging, IMAGE_SIZE);
    device.release_staging(staging, IMAGE_SIZE);
    device.close();
    return CaptureStatus::complete;
}

}  // namespace fd
