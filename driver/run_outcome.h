// How a run of fdrecover ended.  The capture and the run return it; main
// prints its message (report_outcome) and ends the process, the one place a
// run ends.
#ifndef FDRECOVER_DRIVER_RUN_OUTCOME_H
#define FDRECOVER_DRIVER_RUN_OUTCOME_H

#include <cstdint>
#include <string>
#include <vector>

#include "recording/file_ranges.h"

namespace fd {

enum class Ending {
    created,  // the file is under its stored name
    // before anything is written
    no_memory,           // a working buffer or the staging memory cannot be had
    bad_mapfile,         // the mapfile cannot be used (reason)
    datanew_in_the_way,  // "datanew" holds data, is a link, or another run holds it
    cannot_look_for_datanew,  // the directory cannot be searched (error)
    cannot_open_drive,   // the device cannot be opened (name)
    not_a_disk,          // the device is neither an image file nor a disk (name)
    // "datanew" holds part of the file, or nothing
    cannot_create_datanew,  // (error)
    cannot_write_datanew,   // (error)
    beyond_correction,
    no_recording,
    // "datanew" holds every block, those beyond correction as read
    kept_going,  // (lost, unverified, length, header_lost)
    // "datanew" holds the whole file
    unverified_blocks,  // (count)
    name_not_plain,     // (name)
    rename_refused,     // (name, error)
    datanew_changed,    // "datanew" is no longer the file written; nothing renamed (name)
};

struct RunOutcome {
    Ending ending = Ending::created;
    std::string name;         // the stored name, the device's or the mapfile's
    std::string reason;       // why the mapfile cannot be used
    int error = 0;            // errno of the failed call
    int count = 0;            // blocks that could not be verified
    std::int32_t length = 0;  // of the created file, or of the file in "datanew" after kept_going
    std::vector<FileRange> lost;        // kept_going: the ranges of the file beyond correction
    std::vector<FileRange> unverified;  // kept_going: the ranges of blocks decoded but not verified
    bool header_lost = false;     // kept_going: block 0 beyond correction, name and length unknown

    static RunOutcome of(Ending ending) {
        RunOutcome o;
        o.ending = ending;
        return o;
    }
};

// Prints the outcome's message: the completion line on standard output, any
// other ending's message on standard error.
void report_outcome(const RunOutcome& outcome);

}  // namespace fd

#endif
