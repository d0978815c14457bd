// fdtool record: a complete recording of one file, into an image file or
// onto a device (written, then read back to verify).
#include <cstdio>
#include <memory>
#include <optional>

#include "codec/rs_decoder.h"
#include "io/diskette_writer.h"
#include "io/platform.h"
#include "recording/diskette_layout.h"
#include "recording/recording_writer.h"
#include "recording/stored_name.h"
#include "tools/commands.h"
#include "tools/exit_status.h"
#include "tools/health_text.h"
#include "tools/options.h"
#include "tools/progress_meter.h"
#include "tools/tool_io.h"

namespace fdtool {

namespace {

const char* const RECORD_HELP =
    "Usage: fdtool record FILE (-o IMAGE | --device DEV) [--name NAME] [--force]\n"
    "Writes a complete 1,474,560-byte recording of FILE (at most 1,336,300 bytes).\n"
    "  -o IMAGE       write an image file (written beside it, then renamed into place)\n"
    "  --device DEV   write the diskette device DEV (/dev/fd0; on Windows A: or B:,\n"
    "                 locked for the time), then read it back to verify\n"
    "  --name NAME    the stored name (default: FILE's base name); a plain file\n"
    "                 name of at most 15 bytes\n"
    "  --force        replace an existing IMAGE (a regular file, never a device),\n"
    "                 or write a regular file as DEV\n"
    "Exit status: 0 done, 3 usage or I/O error, 4 internal error.\n";
// The help text spells out 15 as a literal while the name check in record_command uses the
// constant, so the build stops if the two drift apart.
static_assert(fd::MAX_NAME_LENGTH == 15, "RECORD_HELP names the longest stored name");

// Cuts after the last separator: with '/' among PATH_SEPARATORS, "docs/a.txt" gives "a.txt". A
// path without one comes back whole, and a path ending in one gives an empty string, so the result
// still has to pass the name check in record_command.
std::string base_name(const std::string& path) {
    const std::size_t separator = path.find_last_of(fd::PATH_SEPARATORS);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

class WriteProgress final : public fd::WriteListener {
public:
    // Chunks are numbered from 0 and the meter takes a count of finished ones, so chunk 0 reports
    // 1 and the last reports CHUNK_COUNT.
    void chunk_written(std::int32_t chunk) override { writing_.update(chunk + 1); }
    void chunk_verified(std::int32_t chunk) override { verifying_.update(chunk + 1); }

private:
    ProgressMeter writing_{"writing", fd::CHUNK_COUNT};
    ProgressMeter verifying_{"verifying", fd::CHUNK_COUNT};
};

// Writes the image onto an existing device and reads it back.
// A regular file is written as the device only when force allows it.
int write_device(const std::string& device, const Bytes& image, bool force) {
    // A null writer means the name was not accepted as a drive at all. It is handled apart because
    // there is no outcome to report yet.
    const std::unique_ptr<fd::DiskWriter> writer = fd::make_platform_writer(device.c_str(), force);
    if (writer == nullptr) {
        show_error(device, "not a diskette drive (A: or B:)");
        return EXIT_USAGE_OR_IO;
    }
    // Declared outside the block below because the switch needs it after the progress meters are
    // gone.
    fd::WriteOutcome outcome;
    {
        // The inner scope ends the meters' lifetime before any error message is printed.
        WriteProgress progress;
        // Only the data pointer is passed, so image must hold a full IMAGE_SIZE bytes;
        // record_command allocates it at that size.
        outcome = fd::write_diskette(*writer, image.data(), progress);
    }
    std::string what;
    switch (outcome.status) {
    case fd::WriteStatus::verified:
        // The only path to EXIT_DONE: data that was written but not read back and matched counts
        // as a failure.
        return EXIT_DONE;
    // Leaves what empty, so the system's error text alone follows the device name.
    case fd::WriteStatus::cannot_open:
        break;
    case fd::WriteStatus::cannot_lock:
        what = "cannot lock the volume (is a program using the diskette?)";
        break;
    case fd::WriteStatus::cannot_dismount:
        what = "cannot dismount the volume";
        break;
    case fd::WriteStatus::no_memory:
        what = "no memory for the staging buffer";
        break;
    case fd::WriteStatus::write_failed:
        what = "write of chunk " + std::to_string(outcome.chunk) + " failed";
        break;
    case fd::WriteStatus::flush_failed:
        what = "cannot flush the written data";
        break;
    case fd::WriteStatus::cannot_verify:
        what = "cannot read it back to verify";
        break;
    case fd::WriteStatus::read_back_failed:
        what = "verification failed: chunk " + sectors_of_chunk(outcome.chunk) + " cannot be read back";
        outcome.error.clear();  // a bad sector: the chunk says it all
        break;
    case fd::WriteStatus::read_back_differs:
        what = "verification failed: chunk " + sectors_of_chunk(outcome.chunk) + " reads back different";
        break;
    }
    // Joins whichever parts exist: what "write of chunk 7 failed" with error "I/O error" gives
    // "write of chunk 7 failed: I/O error", and with an empty error just the first part.
    show_error(device, what.empty() ? outcome.error : outcome.error.empty() ? what : what + ": " + outcome.error);
    return EXIT_USAGE_OR_IO;
}

}  // namespace

// Arguments and the stored name are checked first, then FILE is read and the whole recording is
// built in memory. The output is touched last, so a bad option or an unreadable FILE leaves an
// existing image or diskette as it was.
int record_command(const Args& args) {
    static const std::vector<OptionSpec> options = {
        {"--output", "-o", OptionKind::file},
        {"--device", nullptr, OptionKind::file},
        {"--name", nullptr, OptionKind::value},
        {"--force", nullptr, OptionKind::flag},
    };
    CommandLine line;
    // A value here means the command is already over and is its exit status; an empty optional
    // means line is filled in and the work goes on.
    if (const std::optional<int> ended = parse_command_line("record", args, options, RECORD_HELP, line)) return *ended;
    if (line.operands.empty() || line.operands[0].empty()) {
        usage_error("record: no FILE given");
        return EXIT_USAGE_OR_IO;
    }
    if (line.operands.size() > 1) {
        usage_error("record: more than one FILE given");
        return EXIT_USAGE_OR_IO;
    }
    const std::string file = line.operands[0], image = line.value("--output"), device = line.value("--device");
    const bool force = line.given("--force");
    // True when both are empty or both are filled, so exactly one target gets through. An option
    // given with an empty value counts as not given.
    if (image.empty() == device.empty()) {
        usage_error("record: give either -o IMAGE or --device DEV");
        return EXIT_USAGE_OR_IO;
    }
    // Tests whether the option was given, not whether its value is empty: --name "" stays an empty
    // name for the check below instead of quietly becoming FILE's base name.
    const std::string name = line.given("--name") ? line.value("--name") : base_name(file);
    // the recording is read on Windows too: its name must be plain there
    if (name.size() > static_cast<std::size_t>(fd::MAX_NAME_LENGTH) ||
        !fd::is_plain_file_name(name.c_str(), fd::NameRules::windows)) {
        // The check uses the Windows rules on every platform, but the message is escaped by the
        // rules of the platform it is printed on.
        show_error("record: stored name '" + fd::escape_name(name.c_str(), fd::PLATFORM_NAME_RULES) + "'",
                   "not a plain file name of at most " + std::to_string(fd::MAX_NAME_LENGTH) + " bytes (use --name)");
        return EXIT_USAGE_OR_IO;
    }

    Bytes data;
    std::string reason;
    // The size limit also keeps data.size() within the std::int32_t casts further down.
    if (!read_file(file, fd::MAX_FILE_LENGTH, data, reason)) {
        show_error(file, reason);
        return EXIT_USAGE_OR_IO;
    }
    // Sized in full beforehand, since write_recording gets only a pointer and cannot grow the
    // buffer.
    Bytes recording(fd::IMAGE_SIZE);
    fd::write_recording(data.data(), static_cast<std::int32_t>(data.size()), name.c_str(), recording.data());

    if (!device.empty()) {
        const int status = write_device(device, recording, force);
        // Returning here on any other status is what lets the closing message say "(verified)" for
        // a device without a further test.
        if (status != EXIT_DONE) return status;
    } else if (!write_file_atomically(image, recording, force, reason)) {
        show_error(image, reason);
        return EXIT_USAGE_OR_IO;
    }
    const std::int32_t length = static_cast<std::int32_t>(data.size());
    // Needed for the message only; the recording is already written.
    const std::int32_t blocks = fd::blocks_for_length(length);
    std::printf("Recorded '%s' as '%s': %s in %s, into %s%s\n", file.c_str(), fd::escape_name(name.c_str(), fd::PLATFORM_NAME_RULES).c_str(),
                plural(length, "byte", "bytes").c_str(), plural(blocks, "block", "blocks").c_str(),
                device.empty() ? image.c_str() : device.c_str(), device.empty() ? "" : " (verified)");
    return EXIT_DONE;
}

}  // namespace fdtool
