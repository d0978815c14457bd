#include "driver/diskette_capture.h"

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

CaptureStatus capture_diskette(DiskDevice& device, unsigned char* physical, UnreadableMap* unreadable) {
    ConsoleProgress progress;
    const CaptureStatus status = read_diskette(device, physical, progress, unreadable);
    // a warning only: the run goes on
    if (status == CaptureStatus::complete && has_wrong_size(device))
        report_error(msg::WRONG_IMAGE_SIZE, std::to_string(device.image_file_size()).c_str());
    return status;
}

RunOutcome capture_ending(CaptureStatus status, const DiskDevice& device) {
    RunOutcome o = RunOutcome::of(Ending::cannot_seek);
    if (status == CaptureStatus::no_memory) o.ending = Ending::no_memory;
    if (status == CaptureStatus::cannot_open) {
        o.ending = device.is_not_a_disk() ? Ending::not_a_disk : Ending::cannot_open_drive;
        o.name = device.name();
    }
    return o;
}

}  // namespace fd
