#include "io/marked_bad_device.h"

namespace fd {

bool MarkedBadDevice::seek(std::uint32_t offset) {
    position_ = offset;
    return inner_->seek(offset);
}

bool MarkedBadDevice::read(unsigned char* into, std::size_t size) {
    const bool ok = inner_->read(into, size);
    bool marked = false;
    for (std::uint64_t c = position_ / CHUNK_SIZE; c < static_cast<std::uint64_t>(CHUNK_COUNT) && c * CHUNK_SIZE < position_ + size; c++)
        marked = marked || marked_.failed[c];
    position_ += size;
    return ok && !marked;
}

}  // namespace fd
