// A diskette image read beside its ddrescue mapfile: reads that touch
// sectors the mapfile marks as not read count as failed, so that the capture
// reports their chunks, and the run treats those sectors (and no others) as
// unreadable.  The bytes are still read, as the image holds them.
#ifndef FDRECOVER_IO_MARKED_BAD_DEVICE_H
#define FDRECOVER_IO_MARKED_BAD_DEVICE_H

#include <memory>

#include "io/disk_device.h"
#include "recording/unreadable_map.h"

namespace fd {

class MarkedBadDevice final : public DiskDevice {
public:
    MarkedBadDevice(std::unique_ptr<DiskDevice> inner, const UnreadableMap& marked)
        : inner_(std::move(inner)), marked_(marked) {}

    const char* name() const override { return inner_->name(); }
    DeviceOpening open() override { return inner_->open(); }
    void use_sector_precision() override { inner_->use_sector_precision(); }
    bool gone() const override { return inner_->gone(); }
    PageAlignedBuffer staging(std::size_t size) const override { return inner_->staging(size); }
    bool read_at(std::uint32_t offset, unsigned char* into, std::size_t size) override;
    void mark_unread(std::uint32_t offset, std::size_t size, UnreadableMap& map) const override;
    bool reads_again_the_same() const override { return true; }
    void close() override { inner_->close(); }

private:
    std::unique_ptr<DiskDevice> inner_;
    UnreadableMap marked_;
    bool inner_failed_ = false;  // the last read failed on the image itself
};

// The diskette device or image at path; beside a mapfile's marks (marked not
// null) a MarkedBadDevice over it.
std::unique_ptr<DiskDevice> make_diskette_device(const char* path, const UnreadableMap* marked);

}  // namespace fd

#endif
