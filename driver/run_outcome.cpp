/*
 * Turns a finished run's RunOutcome into text for the console. report_outcome chooses by ending: a
 * created file is announced through print_out, the others through report_error, with the outcome's
 * name, error or count filled in where the message takes one. Going on past lost blocks takes more
 * than one line, so report_kept_going lists the damaged ranges first and closes with a summary of
 * the share lost.
 */
#include "driver/run_outcome.h"

#include <cstdint>
#include <cstring>

#include "driver/console.h"
#include "driver/messages.h"
#include "io/platform.h"
#include "recording/stored_name.h"

namespace fd {

namespace {

// part of whole (0 < part <= whole) in percent with one decimal, rounded up
// so that a loss never shows as none, and 100.0 only for all of it.
std::string percent(std::int64_t part, std::int64_t whole) {
    // Adding whole - 1 before dividing rounds up: 1 byte of 1000000 gives 1 tenth, shown as 0.1.
    // The test for a zero whole keeps the division defined.
    std::int64_t tenths = whole == 0 ? 1000 : (part * 1000 + whole - 1) / whole;
    // Rounding up can reach 1000 on a partial loss: 9999 of 10000 comes to 1000 tenths and is held
    // at 999, shown as 99.9.
    if (part < whole && tenths == 1000) tenths = 999;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

void report_kept_going(const RunOutcome& o) {
    // The ranges print with an inclusive last byte, hence end() - 1.
    for (const FileRange& r : o.lost)
        report_error(msg::LOST_RANGE, r.offset, r.end() - 1, r.size, r.size == 1 ? "" : "s");
    for (const FileRange& r : o.unverified)
        report_error(msg::UNVERIFIED_RANGE, r.offset, r.end() - 1, r.size, r.size == 1 ? "" : "s");
    // Only the lost ranges enter the share; unverified bytes are listed above but not counted
    // here.
    const std::int64_t lost = bytes_in(o.lost);
    const std::string share = percent(lost, o.length);
    report_error(o.header_lost ? msg::KEPT_GOING_WITHOUT_HEADER : msg::KEPT_GOING, static_cast<int>(lost),
                 static_cast<int>(o.length), share.c_str());
}

}  // namespace

void report_outcome(const RunOutcome& o) {
    const char* reason = std::strerror(o.error);
    // Escaped for the endings that show a stored name; those that show a device or mapfile name
    // print o.name as it is.
    const std::string name = escape_name(o.name.c_str(), PLATFORM_NAME_RULES);
    switch (o.ending) {
    case Ending::created:
        print_out(msg::CREATED_FILE, name.c_str(), static_cast<int>(o.length));
        return;
    case Ending::no_memory:
        report_error("%s", msg::CANT_ALLOCATE);
        return;
    case Ending::bad_mapfile:
        report_error(msg::BAD_MAPFILE, o.name.c_str(), o.reason.c_str());
        return;
    case Ending::datanew_in_the_way:
        report_error("%s", msg::DATANEW_IN_WAY);
        return;
    case Ending::cannot_look_for_datanew:
        report_error(msg::CANT_LOOK_FOR_DATANEW, reason);
        return;
    case Ending::cannot_open_drive:
        report_error(msg::CANT_OPEN_DRIVE, o.name.c_str());
        return;
    case Ending::not_a_disk:
        report_error(msg::NOT_A_DISK, o.name.c_str());
        return;
    case Ending::cannot_create_datanew:
        report_error(msg::CANT_CREATE_DATANEW, reason);
        return;
    case Ending::cannot_write_datanew:
        report_error(msg::CANT_WRITE_DATANEW, reason);
        return;
    case Ending::beyond_correction:
        report_error("%s", msg::BEYOND_CORRECTION);
        return;
    case Ending::no_recording:
        report_error("%s", msg::NO_RECORDING);
        return;
    case Ending::kept_going:
        report_kept_going(o);
        return;
    case Ending::unverified_blocks:
        report_error(msg::UNVERIFIED_BLOCKS, o.count);
        return;
    case Ending::name_not_plain:
        report_error(msg::BAD_STORED_NAME, name.c_str());
        return;
    case Ending::rename_refused:
        report_error(msg::CANT_RENAME, name.c_str(), reason);
        return;
    case Ending::datanew_changed:
        report_error(msg::DATANEW_CHANGED, name.c_str());
        return;
    }
}

}  // namespace fd
