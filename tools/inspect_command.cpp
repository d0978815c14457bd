// fdtool inspect: reads a recording like the recovery program, writes
// nothing of it, and reports how it stands.
#include <cstdio>
#include <cstring>
#include <memory>

#include "codec/rs_decoder.h"
#include "io/ddrescue_mapfile.h"
#include "io/device_messages.h"
#include "io/chunk_capture.h"
#include "io/marked_bad_device.h"
#include "io/output_files.h"
#include "io/sector_salvage.h"
#include "reading/reading_sequence.h"
#include "tools/commands.h"
#include "tools/exit_status.h"
#include "tools/file_map.h"
#include "tools/health_report.h"
#include "tools/health_svg.h"
#include "tools/health_text.h"
#include "tools/options.h"
#include "tools/progress_meter.h"
#include "tools/tool_io.h"

namespace fdtool {

namespace {

const char* const INSPECT_HELP =
    "Usage: fdtool inspect IMAGE|DEVICE [--mapfile MAP] [--svg FILE] [--file-map MAP]\n"
    "                      [--retries N] [--force]\n"
    "Reads the recording, decodes every block of the stored file and reports:\n"
    "stored name and length, blocks clean / corrected / beyond correction, the\n"
    "worst block against the 11 symbol errors the code can take, the blocks that\n"
    "needed the unreadable rows as erasures, how many more unreadable chunks (and\n"
    "sectors) the recording can take, the damaged rows, and a map of the 2,880\n"
    "sectors.  Chunks that cannot be read are read again sector by sector when\n"
    "the file would be lost otherwise, as fdrecover does, but every sector of\n"
    "them once, not only those the file needs.\n"
    "Nothing is written to the input.\n"
    "  --mapfile MAP  GNU ddrescue's mapfile of IMAGE: areas it does not mark\n"
    "                 finished count as unreadable\n"
    "  --svg FILE     also draw the report as an SVG picture\n"
    "  --file-map MAP also write, as a GNU ddrescue mapfile of the file that\n"
    "                 fdrecover --keep-going brings back, the ranges of it that\n"
    "                 blocks beyond correction hold ('-'; the rest '+'), and name\n"
    "                 them in the report\n"
    "  --retries N    read the sectors the file still needs again in up to N\n"
    "                 more passes (default 0)\n"
    "  --force        replace an existing FILE or MAP\n"
    "Exit status: 0 clean, 1 damaged but fully recoverable (make a new copy),\n"
    "2 not recoverable, not verifiable or not a recording, or an image file of the\n"
    "wrong size, 3 usage or I/O error, 4 internal error.\n";
static_assert(fd::RS_MAX_ERRORS == 11, "INSPECT_HELP names the symbol errors the code can take");

// The reading meters: the capture's chunks, then the salvage's sectors.
class ReadProgress final : public fd::ReadingListener {
public:
    void chunk_attempted(std::int32_t chunk, bool) override { meter_.update(chunk + 1); }
    void sector_done(std::int32_t done, std::int32_t total, bool) override {
        if (!rereading_) rereading_ = std::make_unique<ProgressMeter>("rereading sectors", total);
        rereading_->update(done);
    }

private:
    ProgressMeter meter_{"reading", fd::CHUNK_COUNT};
    std::unique_ptr<ProgressMeter> rereading_;
};

// The file map is renamed into place: it must not take the place of what
// this run reads or of the picture it writes.  Says why not when it may not.
bool file_map_allowed(const std::string& path, const std::string& input, const std::string& mapfile,
                      const std::string& svg, bool force) {
    std::string reason;
    if (fd::is_same_file(path.c_str(), input.c_str()))
        reason = "it is the image inspected (give the file map another name)";
    else if (!mapfile.empty() && (path == mapfile || fd::is_same_file(path.c_str(), mapfile.c_str())))
        reason = "it is the mapfile read (give the file map another name)";
    else if (!svg.empty() && path == svg)
        reason = "it is the SVG picture (give the file map another name)";
    if (!reason.empty() || !output_allowed(path, force, reason)) {
        show_error(path, reason);
        return false;
    }
    return true;
}

// The inspection walks the blocks itself once the reading is over.
class NoVisitor final : public fd::WalkVisitor {
public:
    void block_decoded(std::int32_t, const fd::BlockOutcome&, const unsigned char*, const unsigned char*) override {}
    bool payload(std::int32_t, const unsigned char*, std::int32_t) override { return true; }
    void walk_again() override {}
};

// A count for --retries: digits only, at most 1000.
bool read_retries(const std::string& text, int& retries) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    retries = std::stoi(text);
    return retries <= 1000;
}

}  // namespace

int inspect_command(const Args& args) {
    static const std::vector<OptionSpec> options = {
        {"--mapfile", nullptr, OptionKind::file},
        {"--svg", nullptr, OptionKind::file},
        {"--file-map", nullptr, OptionKind::file},
        {"--retries", nullptr, OptionKind::value},
        {"--force", nullptr, OptionKind::flag},
    };
    CommandLine line;
    std::string refusal;
    switch (parse_options("inspect", args, options, line, refusal)) {
    case ParseStatus::help:
        std::fputs(INSPECT_HELP, stdout);
        return EXIT_DONE;
    case ParseStatus::refused:
        usage_error(refusal);
        return EXIT_USAGE_OR_IO;
    case ParseStatus::parsed:
        break;
    }
    if (line.operands.empty() || line.operands[0].empty()) {
        usage_error("inspect: no IMAGE or DEVICE given");
        return EXIT_USAGE_OR_IO;
    }
    if (line.operands.size() > 1) {
        usage_error("inspect: more than one IMAGE given");
        return EXIT_USAGE_OR_IO;
    }
    const std::string input = line.operands[0], svg = line.value("--svg"), mapfile = line.value("--mapfile"),
                      file_map = line.value("--file-map");
    const bool force = line.given("--force");
    fd::ReadingOptions reading;
    // the whole picture, not the file at any cost: each unreadable sector once
    reading.retries = 0;
    reading.whole_picture = true;
    // as fdrecover reads an image file without its map
    reading.suspect_fills = mapfile.empty();
    if (line.given("--retries") && !read_retries(line.value("--retries"), reading.retries)) {
        usage_error("inspect: bad value for --retries: '" + line.value("--retries") + "'");
        return EXIT_USAGE_OR_IO;
    }
    if (!svg.empty()) {
        // the picture is renamed into place: it must not take the place of
        // what this run reads
        std::string reason;
        if (fd::is_same_file(svg.c_str(), input.c_str()))
            reason = "it is the image inspected (give the SVG another name)";
        else if (!mapfile.empty() && fd::is_same_file(svg.c_str(), mapfile.c_str()))
            reason = "it is the mapfile (give the SVG another name)";
        if (!reason.empty() || !output_allowed(svg, force, reason)) {
            show_error(svg, reason);
            return EXIT_USAGE_OR_IO;
        }
    }
    if (!file_map.empty() && !file_map_allowed(file_map, input, mapfile, svg, force)) return EXIT_USAGE_OR_IO;

    fd::UnreadableMap marked_bad;
    if (!mapfile.empty()) {
        std::string reason;
        if (!fd::load_ddrescue_mapfile(mapfile.c_str(), marked_bad, reason)) {
            show_error(mapfile, reason);
            return EXIT_USAGE_OR_IO;
        }
    }

    Bytes physical(fd::IMAGE_SIZE);
    fd::UnreadableMap unreadable;
    fd::CaptureResult capture;
    std::int64_t wrong_size = -1;
    fd::SalvageResult salvage;
    bool gone = false;
    std::int64_t device_end = -1;
    {
        ReadProgress progress;
        const std::unique_ptr<fd::DiskDevice> device =
            fd::make_diskette_device(input.c_str(), mapfile.empty() ? nullptr : &marked_bad);
        fd::gf_init();
        Bytes logical(fd::IMAGE_SIZE);
        NoVisitor none;
        // as fdrecover reads: the sectors the file needs again, when the
        // blocks would lose it
        const fd::Reading r = fd::read_recording(*device, physical.data(), logical.data(), unreadable, progress, none,
                                                 fd::AtLostBlock::go_on, reading);
        capture = r;
        salvage = r.salvage;
        gone = device->gone();
        if (fd::ends_early(r.device)) device_end = r.device.device_size;
        if (fd::has_wrong_size(r.device)) wrong_size = r.device.file_size;
    }
    // in fdrecover's words, each after the name of what failed
    if (capture.device.found == fd::DeviceOpening::Found::not_a_disk) {
        show_error(shared_text(fd::device_msg::NOT_A_DISK, {input}));
        return EXIT_USAGE_OR_IO;
    }
    if (capture.status != fd::CaptureStatus::complete) {
        const int err = capture.error;
        const std::string what = capture.status == fd::CaptureStatus::cannot_open
                                     ? shared_text(fd::device_msg::CANT_OPEN_DRIVE, {input})
                                     : input + ": " + fd::device_msg::CANT_ALLOCATE;
        show_error(what, err != 0 ? std::strerror(err) : "");
        return EXIT_USAGE_OR_IO;
    }

    if (gone)
        show_error(input, "the device has gone during the reading (its diskette taken out or changed): the report is "
                          "of what was read before, the rest counted as unreadable");
    if (device_end >= 0)
        show_error(shared_text(fd::device_msg::DEVICE_ENDS_EARLY, {input, std::to_string(device_end)}));
    if (wrong_size >= 0) show_error(input, shared_text(fd::device_msg::WRONG_IMAGE_SIZE, {std::to_string(wrong_size)}));
    HealthReport report = analyse_recording(physical.data(), unreadable);
    report.suspect_image_size = wrong_size;
    if (salvage.ran) {
        if (salvage.status != fd::CaptureStatus::complete)
            show_error(input, "cannot read its unreadable sectors again; the report is of the first reading");
        report.salvage_tried = salvage.sectors_tried;
        report.salvage_read = salvage.sectors_read;
    }
    std::fputs(format_report(report).c_str(), stdout);
    FileMap recovered;
    if (!file_map.empty()) {
        recovered = map_recovered_file(physical.data(), unreadable);
        std::fputs(format_file_map(recovered).c_str(), stdout);
    }
    if (!svg.empty()) {
        const std::string picture = health_svg(report);
        std::string reason;
        if (!write_file_atomically(svg, Bytes(picture.begin(), picture.end()), force, reason)) {
            show_error(svg, reason);
            return EXIT_USAGE_OR_IO;
        }
    }
    if (!file_map.empty()) {
        const std::string text = file_map_mapfile(recovered);
        std::string reason;
        if (!write_file_atomically(file_map, Bytes(text.begin(), text.end()), force, reason)) {
            show_error(file_map, reason);
            return EXIT_USAGE_OR_IO;
        }
    }
    // a suspect image cannot be taken as clean or as fully recoverable
    if (report.suspect_image_size >= 0) return EXIT_LOST;
    switch (report.verdict) {
    case Verdict::clean:
        return EXIT_DONE;
    case Verdict::recoverable:
        return EXIT_RECOVERABLE;
    case Verdict::unverified:
    case Verdict::lost:
    case Verdict::not_a_recording:
        return EXIT_LOST;
    }
    return EXIT_INTERNAL;
}

}  // namespace fdtool
