#include "driver/diskette_capture.h"

#include <string>

#include "driver/console.h"
#include "driver/messages.h"
#include "io/platform.h"

namespace fd {

namespace {

// Warnings only, after the capture: the run goes on.  found: what the
// device's open found; last_sector: the first sector of the last read the
// capture attempted.
void warn_after_capture(const DiskDevice& device, const DeviceOpening& found, std::int32_t last_sector) {
    if (device.gone()) report_error(msg::DEVICE_GONE, device.name(), static_cast<int>(last_sector));
    if (has_wrong_size(found)) report_error(msg::WRONG_IMAGE_SIZE, std::to_string(found.file_size).c_str());
    if (ends_early(found))
        report_error(msg::DEVICE_ENDS_EARLY, device.name(), std::to_string(found.device_size).c_str());
}

// The whole reading on the console: the capture's count and lines (or the
// gentle pass's), and the salvage's count on standard error, only while
// that is a console: a bad sector can take seconds a try on a real drive.
class ConsoleReading final : public ReadingListener {
public:
    // a "Defective sector" line for a failed chunk, then the progress count
    void chunk_attempted(std::int32_t chunk, bool read_ok) override {
        last_sector_ = first_sector_of_chunk(chunk);
        if (!read_ok) report_error(msg::DEFECTIVE_SECTOR, static_cast<int>(last_sector_));
        // 000 .. 099: the last chunk's first sector is 2872, not the last sector
        print_out(msg::PROGRESS, static_cast<int>(last_sector_ * 100 / (SECTOR_COUNT - 1)), 100);
    }

    void part_read(const SectorRun& run, bool read_ok, std::int32_t done, std::int32_t total) override {
        last_sector_ = run.first;
        if (!read_ok) report_error(msg::DEFECTIVE_SECTOR, static_cast<int>(run.first));
        // 000 .. 099, as the whole capture shows it
        print_out(msg::PROGRESS, static_cast<int>(99 * done / (total > 0 ? total : 1)), 100);
    }

    void captured(const DiskDevice& device, const DeviceOpening& found) override {
        warn_after_capture(device, found, last_sector_);
    }

    void sector_done(std::int32_t done, std::int32_t total, bool) override {
        if (!on_console_) return;
        report_error(msg::SALVAGE_PROGRESS, static_cast<int>(done), static_cast<int>(total));
        shown_ = true;
    }
    bool shown() const { return shown_; }

private:
    std::int32_t last_sector_ = 0;  // the first sector of the last read attempted
    const bool on_console_ = stream_is_console(stderr);
    bool shown_ = false;
};

}  // namespace

Reading read_on_console(DiskDevice& device, unsigned char* physical, unsigned char* logical,
                        UnreadableMap& unreadable, WalkVisitor& visitor, const ReadingOptions& options,
                        AtLostBlock at_lost) {
    ConsoleReading console;
    const Reading r = read_recording(device, physical, logical, unreadable, console, visitor, at_lost, options);
    if (r.status == CaptureStatus::complete && options.gentle && r.gentle.sectors_left > 0)
        report_error(msg::GENTLE_LEFT_UNREAD, static_cast<int>(r.gentle.sectors_left));
    if (!r.salvage.ran) return r;
    if (console.shown()) report_error("\n");
    switch (r.salvage.status) {
    case CaptureStatus::complete:
        report_error(msg::SALVAGE_SUMMARY, static_cast<int>(r.salvage.sectors_read),
                     static_cast<int>(r.salvage.sectors_tried));
        break;
    case CaptureStatus::cannot_open:
        report_error(msg::SALVAGE_CANT_OPEN, device.name());
        break;
    case CaptureStatus::no_memory:
        report_error("%s", msg::SALVAGE_CANT_ALLOCATE);
        break;
    }
    return r;
}

CaptureResult capture_diskette(DiskDevice& device, unsigned char* physical, UnreadableMap* unreadable) {
    ConsoleReading console;
    const CaptureResult capture = capture_chunks(device, physical, console, unreadable);
    if (capture.status == CaptureStatus::complete) console.captured(device, capture.device);
    return capture;
}

RunOutcome capture_ending(const CaptureResult& capture, const DiskDevice& device) {
    RunOutcome o = RunOutcome::of(Ending::no_memory);
    if (capture.status == CaptureStatus::cannot_open) {
        const bool not_a_disk = capture.device.found == DeviceOpening::Found::not_a_disk;
        o.ending = not_a_disk ? Ending::not_a_disk : Ending::cannot_open_drive;
        o.name = device.name();
    }
    return o;
}

}  // namespace fd
