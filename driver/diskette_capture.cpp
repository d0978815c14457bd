#include "driver/diskette_capture.h"

#include <memory>
#include <string>

#include "driver/console.h"
#include "driver/messages.h"

namespace fd {

namespace {

// fdrecover's console: a "Defective sector" line for a failed chunk, then
// the progress count for every chunk.
class ConsoleProgress final : public CaptureListener {
public:
    void chunk_attempted(std::int32_t chunk, bool read_ok) override {
        const std::uint32_t sector = static_cast<std::uint32_t>(SECTORS_PER_CHUNK * chunk);
        if (!read_ok) report_error(msg::DEFECTIVE_SECTOR, static_cast<int>(sector));
        // 000 .. 099: the last chunk's first sector is 2872, not 2879
        print_out(msg::PROGRESS, static_cast<int>(sector * 100u / 2879u), 100);
    }
};

}  // namespace

void capture_diskette(DiskDevice& device, unsigned char* physical, UnreadableMap* unreadable) {
    ConsoleProgress progress;
    switch (read_diskette(device, physical, progress, unreadable)) {
    case CaptureStatus::complete:
        if (has_wrong_size(device)) report_error(msg::WRONG_IMAGE_SIZE, std::to_string(device.image_file_size()).c_str());
        return;
    case CaptureStatus::cannot_open:
        if (device.is_not_a_disk()) fail_run(msg::NOT_A_DISK, device.name());
        fail_run(msg::CANT_OPEN_DRIVE, device.name());
    case CaptureStatus::no_memory:
        fail_run("%s", msg::CANT_ALLOCATE);
    case CaptureStatus::cannot_seek:
        fail_run("%s", msg::CANT_SEEK);
    }
}

void capture_diskette(unsigned char* physical, const char* device_path, UnreadableMap* unreadable) {
    const std::unique_ptr<DiskDevice> device = make_platform_device(device_path);
    capture_diskette(*device, physical, unreadable);
}

}  // namespace fd
