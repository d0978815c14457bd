// fdtool inspect: reads a recording like the recovery program, writes
// nothing of it, and reports how it stands.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "codec/rs_decoder.h"
#include "io/ddrescue_mapfile.h"
#include "io/device_messages.h"
#include "io/chunk_capture.h"
#include "io/marked_bad_device.h"
#include "io/output_files.h"
#include "io/platform.h"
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

// Whether two names of files this run writes name one file however they
// are spelt ("./map" and "map"): the same last part in the same directory.
// The files need not be there yet; their directories must.
bool same_output(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const auto split = [](const std::string& path) {
        const std::size_t cut = path.find_last_of(fd::PATH_SEPARATORS);
        return cut == std::string::npos ? std::make_pair(std::string("."), path)
                                        : std::make_pair(cut == 0 ? path.substr(0, 1) : path.substr(0, cut),
                                                         path.substr(cut + 1));
    };
    const auto [dir_a, base_a] = split(a);
    const auto [dir_b, base_b] = split(b);
    return base_a == base_b && fd::is_same_file(dir_a.c_str(), dir_b.c_str());
}

// The file map is renamed into place: it must not take the place of what
// this run reads or of the picture it writes.  Says why not when it may not.
bool file_map_allowed(const std::string& path, const std::string& input, const std::string& mapfile,
                      const std::string& svg, bool force) {
    std::string reason;
    if (fd::is_same_file(path.c_str(), input.c_str()))
        reason = "it is the image inspected (give the file map another name)";
    else if (!mapfile.empty() && (path == mapfile || fd::is_same_file(path.c_str(), mapfile.c_str())))
        reason = "it is the mapfile read (give the file map another name)";
    else if (!svg.empty() && same_output(path, svg))
        reason = "it is the SVG picture (give the file map another name)";
    if (!reason.empty() || !output_allowed(path, force, reason)) {
        show_error(path, reason);
        return false;
    }
    return true;
}

// What the command line asks the inspection for.
struct InspectRequest {
    std::string input, svg, mapfile, file_map;
    bool force = false;
    fd::ReadingOptions reading;
};

// Reads the command line into request; the exit status when the command
// ends there (its help, or a refusal already said), else nothing.
std::optional<int> parse_request(const Args& args, InspectRequest& request) {
    static const std::vector<OptionSpec> options = {
        {"--mapfile", nullptr, OptionKind::file},
        {"--svg", nullptr, OptionKind::file},
        {"--file-map", nullptr, OptionKind::file},
        {"--retries", nullptr, OptionKind::value},
        {"--force", nullptr, OptionKind::flag},
    };
    CommandLine line;
    if (const std::optional<int> ended = parse_command_line("inspect", args, options, INSPECT_HELP, line)) return *ended;
    if (line.operands.empty() || line.operands[0].empty()) {
        usage_error("inspect: no IMAGE or DEVICE given");
        return EXIT_USAGE_OR_IO;
    }
    if (line.operands.size() > 1) {
        usage_error("inspect: more than one IMAGE given");
        return EXIT_USAGE_OR_IO;
    }
    request.input = line.operands[0];
    request.svg = line.value("--svg");
    request.mapfile = line.value("--mapfile");
    request.file_map = line.value("--file-map");
    request.force = line.given("--force");
    // the whole picture, not the file at any cost: each unreadable sector once
    request.reading.retries = 0;
    request.reading.whole_picture = true;
    // as fdrecover reads an image file without its map
    request.reading.suspect_fills = request.mapfile.empty();
    if (line.given("--retries") && !fd::read_retries(line.value("--retries").c_str(), request.reading.retries)) {
        usage_error("inspect: bad value for --retries: '" + line.value("--retries") + "'");
        return EXIT_USAGE_OR_IO;
    }
    return std::nullopt;
}

// Whether the files the inspection writes may be written, said when not:
// they are renamed into place, so they must not take the place of what this
// run reads or of each other.
bool outputs_allowed(const InspectRequest& r) {
    if (!r.svg.empty()) {
        std::string reason;
        if (fd::is_same_file(r.svg.c_str(), r.input.c_str()))
            reason = "it is the image inspected (give the SVG another name)";
        else if (!r.mapfile.empty() && fd::is_same_file(r.svg.c_str(), r.mapfile.c_str()))
            reason = "it is the mapfile (give the SVG another name)";
        if (!reason.empty() || !output_allowed(r.svg, r.force, reason)) {
            show_error(r.svg, reason);
            return false;
        }
    }
    return r.file_map.empty() || file_map_allowed(r.file_map, r.input, r.mapfile, r.svg, r.force);
}

// The diskette as the reading left it, and what the reading met.
struct Inspected {
    Bytes physical = Bytes(fd::IMAGE_SIZE);
    fd::UnreadableMap unreadable;
    fd::CaptureResult capture;
    fd::SalvageResult salvage;
    bool gone = false;
};

// Reads the diskette as fdrecover does (the sectors the file needs again,
// when the blocks would lose it) into d; false, said in fdrecover's words,
// when it cannot be read at all.  The warnings of a reading that goes on
// are said here too.
bool read_inspected(const InspectRequest& r, const fd::UnreadableMap* marked_bad, Inspected& d) {
    {
        ReadProgress progress;
        const std::unique_ptr<fd::DiskDevice> device = fd::make_diskette_device(r.input.c_str(), marked_bad);
        Bytes logical(fd::IMAGE_SIZE);
        fd::NoWalkVisitor none;
        const fd::Reading reading = fd::read_recording(*device, d.physical.data(), logical.data(), d.unreadable,
                                                       progress, none, fd::AtLostBlock::go_on, r.reading);
        d.capture = reading;
        d.salvage = reading.salvage;
        d.gone = device->gone();
    }
    // in fdrecover's words, each after the name of what failed
    if (d.capture.device.found == fd::DeviceOpening::Found::not_a_disk) {
        show_error(shared_text(fd::device_msg::NOT_A_DISK, {r.input}));
        return false;
    }
    if (d.capture.status != fd::CaptureStatus::complete) {
        const int err = d.capture.error;
        const std::string what = d.capture.status == fd::CaptureStatus::cannot_open
                                     ? shared_text(fd::device_msg::CANT_OPEN_DRIVE, {r.input})
                                     : r.input + ": " + fd::device_msg::CANT_ALLOCATE;
        show_error(what, err != 0 ? std::strerror(err) : "");
        return false;
    }
    if (d.gone)
        show_error(r.input, "the device has gone during the reading (its diskette taken out or changed): the report "
                            "is of what was read before, the rest counted as unreadable");
    const fd::DeviceOpening& found = d.capture.device;
    if (fd::ends_early(found))
        show_error(shared_text(fd::device_msg::DEVICE_ENDS_EARLY, {r.input, std::to_string(found.device_size)}));
    if (fd::has_wrong_size(found))
        show_error(r.input, shared_text(fd::device_msg::WRONG_IMAGE_SIZE, {std::to_string(found.file_size)}));
    if (d.salvage.ran && d.salvage.status != fd::CaptureStatus::complete)
        show_error(r.input, "cannot read its unreadable sectors again; the report is of the first reading");
    return true;
}

// Writes text as the file at path (renamed into place); false, said, when
// it cannot be.
bool write_output(const std::string& path, const std::string& text, bool force) {
    std::string reason;
    if (write_file_atomically(path, Bytes(text.begin(), text.end()), force, reason)) return true;
    show_error(path, reason);
    return false;
}

// The report on standard output, then the files asked for; false, said,
// when one of them cannot be written.
bool report(const InspectRequest& r, const Inspected& d, const HealthReport& health) {
    std::fputs(format_report(health).c_str(), stdout);
    FileMap recovered;
    if (!r.file_map.empty()) {
        recovered = map_recovered_file(d.physical.data(), d.unreadable);
        std::fputs(format_file_map(recovered).c_str(), stdout);
    }
    if (!r.svg.empty() && !write_output(r.svg, health_svg(health), r.force)) return false;
    return r.file_map.empty() || write_output(r.file_map, file_map_mapfile(recovered), r.force);
}

// The exit status says what the verdict says.
int exit_status(const HealthReport& health) {
    // a suspect image cannot be taken as clean or as fully recoverable
    if (health.suspect_image_size >= 0) return EXIT_LOST;
    switch (health.verdict) {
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

}  // namespace

int inspect_command(const Args& args) {
    InspectRequest request;
    if (const std::optional<int> ended = parse_request(args, request)) return *ended;
    if (!outputs_allowed(request)) return EXIT_USAGE_OR_IO;

    fd::UnreadableMap marked_bad;
    if (!request.mapfile.empty()) {
        std::string reason;
        if (!fd::load_ddrescue_mapfile(request.mapfile.c_str(), marked_bad, reason)) {
            show_error(request.mapfile, reason);
            return EXIT_USAGE_OR_IO;
        }
    }
    Inspected diskette;
    if (!read_inspected(request, request.mapfile.empty() ? nullptr : &marked_bad, diskette)) return EXIT_USAGE_OR_IO;

    HealthReport health = analyse_recording(diskette.physical.data(), diskette.unreadable);
    // an image file of the wrong size makes the whole report suspect
    health.suspect_image_size = fd::has_wrong_size(diskette.capture.device) ? diskette.capture.device.file_size : -1;
    if (diskette.salvage.ran) {
        health.salvage_tried = diskette.salvage.sectors_tried;
        health.salvage_read = diskette.salvage.sectors_read;
    }
    if (!report(request, diskette, health)) return EXIT_USAGE_OR_IO;
    return exit_status(health);
}

}  // namespace fdtool
