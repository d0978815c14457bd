#include "io/marked_bad_device.h"

namespace fd {

bool MarkedBadDevice::read_at(std::uint32_t offset, unsigned char* into, std::size_t size) {
    inner_failed_ = !inner_->read_at(offset, into, size);
    bool marked = false;
    for_each_sector_of_bytes(offset, size, [&](std::int32_t s) { marked = marked || marked_.sector_unreadable(s); });
    return !inner_failed_ && !marked;
}

void MarkedBadDevice::mark_unread(std::uint32_t offset, std::size_t size, UnreadableMap& map) const {
    // an image that ends within the chunk (ddrescue leaves it short when its
    // last sectors never read) still holds the sectors before its end
    if (inner_failed_) inner_->mark_unread(offset, size, map);
    for_each_sector_of_bytes(offset, size, [&](std::int32_t s) {
        if (marked_.sector_unreadable(s)) map.mark_sector(s);
    });
}

std::unique_ptr<DiskDevice> make_diskette_device(const char* path, const UnreadableMap* marked) {
    std::unique_ptr<DiskDevice> device = make_platform_device(path);
    if (marked == nullptr) return device;
    return std::make_unique<MarkedBadDevice>(std::move(device), *marked);
}

}  // namespace fd
