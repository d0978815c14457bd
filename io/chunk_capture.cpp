#include "io/chunk_capture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fd {

namespace {

// Opens device for the first pass; false (cannot_open in result, with the
// system's reason) when it cannot be.
bool open_for_first_pass(DiskDevice& device, CaptureResult& result) {
    result.device = device.open();
    if (result.device.opened()) return true;
    result.status = CaptureStatus::cannot_open;
    result.error = result.device.error;
    return false;
}

}  // namespace

PageAlignedBuffer begin_first_pass(DiskDevice& device, CaptureResult& result) {
    PageAlignedBuffer buffer = device.staging(IMAGE_SIZE);
    if (!buffer) {
        result.status = CaptureStatus::no_memory;
        result.error = buffer.error();
        return buffer;
    }
    if (!open_for_first_pass(device, result)) buffer = PageAlignedBuffer();
    return buffer;
}

CaptureResult capture_chunks(DiskDevice& device, unsigned char* physical, CaptureListener& listener,
                             UnreadableMap* unreadable) {
    CaptureResult result;
    // memory aligned for unbuffered reads is read into as it is
    const bool direct = reinterpret_cast<std::uintptr_t>(physical) % UNBUFFERED_ALIGNMENT == 0;
    PageAlignedBuffer buffer;
    if (direct)
        open_for_first_pass(device, result);
    else
        buffer = begin_first_pass(device, result);
    if (result.status != CaptureStatus::complete) return result;
    unsigned char* const image = direct ? physical : buffer.data();

    bool runs = true;                // the device takes runs of chunks (read_run), until it says it does not
    std::int32_t whole_until = 0;    // the chunks before it were read whole by a run
    std::int32_t stopped_in = -1;    // the chunk the last run stopped in, failed
    std::int32_t alone_until = 0;    // the chunks before it are read on their own: the run over them read nothing
    const auto read_chunk = [&](std::int32_t n, std::uint32_t offset) {
        if (n < whole_until) return true;
        if (n == stopped_in) return false;
        if (runs && n >= alone_until) {
            const std::int32_t count = std::min(RUN_CHUNKS, CHUNK_COUNT - n);
            const std::size_t size = static_cast<std::size_t>(CHUNK_SIZE) * static_cast<std::size_t>(count);
            const long got = device.read_run(offset, image + offset, size);
            runs = got >= 0;
            if (runs) {
                const std::size_t read = static_cast<std::size_t>(got);
                whole_until = n + static_cast<std::int32_t>(read / CHUNK_SIZE);
                if (read < size) {
                    stopped_in = whole_until;
                    // zero where the run put nothing, as a failed read of the chunk alone would leave it
                    const std::size_t end = static_cast<std::size_t>(CHUNK_SIZE) * (read / CHUNK_SIZE + 1);
                    std::memset(image + offset + read, 0, end - read);
                    // A run that read nothing failed at its first page, or
                    // on a file system that fails a request whole anywhere
                    // in it: its other chunks are read on their own, so
                    // that such a file system costs no more than the run's
                    // first chunk.
                    if (read == 0) alone_until = n + count;
                }
                return n < whole_until;
            }
        }
        // zero where the read puts nothing
        std::memset(image + offset, 0, CHUNK_SIZE);
        return device.read_at(offset, image + offset, CHUNK_SIZE);
    };

    for (std::int32_t n = 0; n < CHUNK_COUNT; n++) {
        const std::uint32_t offset = static_cast<std::uint32_t>(CHUNK_SIZE) * static_cast<std::uint32_t>(n);
        // past the end of a short device a chunk reads nothing: a failed one
        const bool ok = read_chunk(n, offset);
        if (!ok && unreadable != nullptr) device.mark_unread(offset, CHUNK_SIZE, *unreadable);
        listener.chunk_attempted(n, ok);
        // a chunk a run read whole is not where the device went: the run may
        // have gone on to the failure that says so
        if (n >= whole_until && device.gone()) {
            // nothing read from now on would be this diskette
            const std::uint32_t rest = offset + static_cast<std::uint32_t>(CHUNK_SIZE);
            std::memset(image + rest, 0, IMAGE_SIZE - rest);
            if (unreadable != nullptr)
                for_each_sector_of_bytes(rest, IMAGE_SIZE - rest, [&](std::int32_t s) { unreadable->mark_sector(s); });
            break;
        }
    }

    if (!direct) std::memcpy(physical, image, IMAGE_SIZE);
    device.close();
    return result;
}

}  // namespace fd
