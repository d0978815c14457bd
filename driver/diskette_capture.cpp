#include "driver/diskette_capture.h"

#include <cstring>

#include "driver/console.h"
#include "driver/messages.h"

namespace fd {

void capture_diskette(DiskDevice& device, unsigned char* physical, FailedChunks* failed) {
    if (!device.open()) fail_run(msg::CANT_OPEN_DRIVE, device.name());
    unsigned char* staging = device.allocate_staging(IMAGE_SIZE);
    if (staging == nullptr) fail_run("%s", msg::CANT_ALLOCATE);

    for (std::int32_t n = 0; n < CHUNK_COUNT; n++) {
        const std::uint32_t offset = static_cast<std::uint32_t>(CHUNK_SIZE) * static_cast<std::uint32_t>(n);
        const std::uint32_t sector = static_cast<std::uint32_t>(SECTORS_PER_CHUNK * n);
        if (!device.seek(offset)) fail_run("%s", msg::CANT_SEEK);
        if (!device.read(staging + offset, CHUNK_SIZE)) {
            report_error(msg::DEFECTIVE_SECTOR, static_cast<int>(sector));
            if (failed != nullptr) failed->add(n);
        }
        // 000 .. 099: the last chunk's first sector is 2872, not 2879
        print_out(msg::PROGRESS, static_cast<int>(sector * 100u / 2879u), 100);
    }

    std::memcpy(physical, staging, IMAGE_SIZE);
    device.release_staging(staging, IMAGE_SIZE);
    device.close();
}

void capture_diskette(unsigned char* physical, const char* device_path, FailedChunks* failed) {
    const std::unique_ptr<DiskDevice> device = make_platform_device(device_path);
    capture_diskette(*device, physical, failed);
}

}  // namespace fd
