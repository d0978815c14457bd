// fdtool record: a complete recording of one file, into an image file or
// onto a device (written, then read back to verify).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codec/rs_decoder.h"
#include "io/diskette_reader.h"
#include "recording/diskette_layout.h"
#include "recording/recording_writer.h"
#include "recording/stored_name.h"
#include "tools/commands.h"
#include "tools/exit_status.h"
#include "tools/progress_meter.h"
#include "tools/tool_io.h"

namespace fdtool {

namespace {

const char* const RECORD_HELP =
    "Usage: fdtool record FILE (-o IMAGE | --device DEV) [--name NAME] [--force]\n"
    "Writes a complete 1,474,560-byte recording of FILE (at most 1,336,300 bytes).\n"
    "  -o IMAGE       write an image file (written beside it, then renamed into place)\n"
    "  --device DEV   write the diskette device DEV, then read it back to verify\n"
    "  --name NAME    the stored name (default: FILE's base name); a plain file\n"
    "                 name of at most 15 bytes\n"
    "  --force        replace an existing IMAGE\n"
    "Exit status: 0 done, 3 usage or I/O error, 4 internal error.\n";

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class VerifyProgress final : public fd::CaptureListener {
public:
    void chunk_attempted(std::int32_t chunk, bool) override { meter_.update(chunk + 1); }

private:
    ProgressMeter meter_{"verifying", fd::CHUNK_COUNT};
};

// Writes the image onto an existing device, chunk by chunk, and reads it
// back the way the recovery program reads.
int write_device(const std::string& device, const Bytes& image) {
    const int fd = open(device.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        show_error(device, std::strerror(errno));
        return EXIT_USAGE_OR_IO;
    }
    {
        ProgressMeter meter("writing", fd::CHUNK_COUNT);
        for (int n = 0; n < fd::CHUNK_COUNT; n++) {
            const off_t offset = static_cast<off_t>(n) * fd::CHUNK_SIZE;
            const ssize_t w = pwrite(fd, image.data() + offset, fd::CHUNK_SIZE, offset);
            if (w != fd::CHUNK_SIZE) {
                show_error(device, "write of chunk " + std::to_string(n) + " failed: " +
                                       (w < 0 ? std::strerror(errno) : "short write"));
                close(fd);
                return EXIT_USAGE_OR_IO;
            }
            meter.update(n + 1);
        }
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        show_error(device, std::strerror(errno));
        return EXIT_USAGE_OR_IO;
    }

    Bytes back(fd::IMAGE_SIZE);
    fd::UnreadableMap unreadable;
    VerifyProgress progress;
    const auto device_reader = fd::make_platform_device(device.c_str());
    if (fd::read_diskette(*device_reader, back.data(), progress, &unreadable) != fd::CaptureStatus::complete) {
        show_error(device, "cannot read it back to verify");
        return EXIT_USAGE_OR_IO;
    }
    for (int n = 0; n < fd::CHUNK_COUNT; n++) {
        const bool differs = std::memcmp(back.data() + n * fd::CHUNK_SIZE, image.data() + n * fd::CHUNK_SIZE,
                                         fd::CHUNK_SIZE) != 0;
        if (unreadable.chunk_failed(n) || differs) {
            show_error(device, "verification failed: chunk " + std::to_string(n) + " (sectors " +
                                   std::to_string(fd::first_sector_of_chunk(n)) + "-" +
                                   std::to_string(fd::first_sector_of_chunk(n + 1) - 1) + ") " +
                                   (unreadable.chunk_failed(n) ? "cannot be read back" : "reads back different"));
            return EXIT_USAGE_OR_IO;
        }
    }
    return EXIT_DONE;
}

}  // namespace

int record_command(const Args& args) {
    std::string file, image, device, name;
    bool force = false, name_given = false;
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            std::fputs(RECORD_HELP, stdout);
            return EXIT_DONE;
        } else if ((a == "-o" || a == "--output") && has_value) {
            image = args[++i];
        } else if (a == "--device" && has_value) {
            device = args[++i];
        } else if (a == "--name" && has_value) {
            name = args[++i];
            name_given = true;
        } else if (a == "--force") {
            force = true;
        } else if (!a.empty() && a[0] == '-') {
            usage_error("record: unknown option or missing value '" + a + "'");
            return EXIT_USAGE_OR_IO;
        } else if (file.empty()) {
            file = a;
        } else {
            usage_error("record: more than one FILE given");
            return EXIT_USAGE_OR_IO;
        }
    }
    if (file.empty()) {
        usage_error("record: no FILE given");
        return EXIT_USAGE_OR_IO;
    }
    if (image.empty() == device.empty()) {
        usage_error("record: give either -o IMAGE or --device DEV");
        return EXIT_USAGE_OR_IO;
    }
    if (!name_given) name = base_name(file);
    // the recording is read on Windows too: its name must be plain there
    if (name.size() > 15 || !fd::is_plain_file_name(name.c_str(), fd::NameRules::windows)) {
        show_error("record: stored name '" + fd::escape_name(name.c_str()) + "'",
                   "not a plain file name of at most 15 bytes (use --name)");
        return EXIT_USAGE_OR_IO;
    }

    Bytes data;
    std::string reason;
    if (!read_file(file, fd::MAX_FILE_LENGTH, data, reason)) {
        show_error(file, reason);
        return EXIT_USAGE_OR_IO;
    }
    fd::gf_init();
    Bytes recording(fd::IMAGE_SIZE);
    fd::write_recording(data.data(), static_cast<std::int32_t>(data.size()), name.c_str(), recording.data());

    if (!device.empty()) {
        const int status = write_device(device, recording);
        if (status != EXIT_DONE) return status;
    } else if (!write_file_atomically(image, recording, force, reason)) {
        show_error(image, reason);
        return EXIT_USAGE_OR_IO;
    }
    const std::int32_t length = static_cast<std::int32_t>(data.size());
    const std::int32_t blocks = fd::blocks_for_length(length);
    std::printf("Recorded '%s' as '%s': %d bytes in %d blocks, into %s%s\n", file.c_str(),
                fd::escape_name(name.c_str()).c_str(), static_cast<int>(length), static_cast<int>(blocks),
                device.empty() ? image.c_str() : device.c_str(), device.empty() ? "" : " (verified)");
    return EXIT_DONE;
}

}  // namespace fdtool
