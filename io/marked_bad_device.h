// A diskette image read beside its ddrescue mapfile: reads of chunks that
// the mapfile marks as not read count as failed, so that the capture reports
// them and the run treats their rows as unreadable.  The bytes are still
// read, as the image holds them.
#ifndef FDRECOVER_IO_MARKED_BAD_DEVICE_H
#define FDRECOVER_IO_MARKED_BAD_DEVICE_H

#include <memory>

#include "io/disk_device.h"
#include "recording/failed_chunks.h"

namespace fd {

class MarkedBadDevice final : public DiskDevice {
public:
    MarkedBadDevice(std::unique_ptr<DiskDevice> inner, const FailedChunks& marked)
        : inner_(std::move(inner)), marked_(marked) {}

    const char* name() const override { return inner_->name(); }
    bool open() override { return inner_->open(); }
    bool is_not_a_disk() const override { return inner_->is_not_a_disk(); }
    unsigned char* allocate_staging(std::size_t size) override { return inner_->allocate_staging(size); }
    bool seek(std::uint32_t offset) override;
    bool read(unsigned char* into, std::size_t size) override;
    void release_staging(unsigned char* staging, std::size_t size) override { inner_->release_staging(staging, size); }
    void close() override { inner_->close(); }

private:
    std::unique_ptr<DiskDevice> inner_;
    FailedChunks marked_;
    std::uint64_t position_ = 0;
};

}  // namespace fd

#endif
