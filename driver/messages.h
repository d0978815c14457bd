// Every fixed text fdrecover prints.  Tests compare these byte for byte.
// The texts fdtool inspect prints too are owned by io/device_messages.h.
#ifndef FDRECOVER_DRIVER_MESSAGES_H
#define FDRECOVER_DRIVER_MESSAGES_H

#include "io/device_messages.h"

namespace fd::msg {

// capture
constexpr const char* PROGRESS = "\b\b\b\b\b\b\b\b\b%03d/%03d";
// The number is the first sector of the chunk or request that failed, so other sectors of the same
// read may be unreadable too.
constexpr const char* DEFECTIVE_SECTOR = "Defective sector: %d\n";
constexpr const char* CANT_OPEN_DRIVE = device_msg::CANT_OPEN_DRIVE;
constexpr const char* CANT_ALLOCATE = device_msg::CANT_ALLOCATE;
// Its argument is the file size already turned into text, not an integer.
constexpr const char* WRONG_IMAGE_SIZE = device_msg::WRONG_IMAGE_SIZE;
// Takes the device name and the first sector of the last read attempted, which is where that read
// began and not the last sector read well.
constexpr const char* DEVICE_GONE =
    "%s has gone during the reading (its diskette taken out or changed, or the drive itself gone): the reading "
    "ends at sector %d, and the run goes on with what was read before.\n";
// Takes the device name, then the device size as text.
constexpr const char* DEVICE_ENDS_EARLY = device_msg::DEVICE_ENDS_EARLY;
constexpr const char* NOT_A_DISK = device_msg::NOT_A_DISK;

// salvage: the unreadable sectors read again one at a time
constexpr const char* SALVAGE_PROGRESS = "\rReading the unreadable sectors again, one at a time: %d of %d";
// The progress line before it has no line feed, so read_on_console prints one first when any
// progress was shown. The sectors read come first, then the sectors tried.
constexpr const char* SALVAGE_SUMMARY = "Read %d of the %d unreadable sectors again, one at a time.\n";
constexpr const char* SALVAGE_CANT_OPEN =
    "Couldn't open disk drive %s again to read its unreadable sectors one at a time.\n";
// Has no conversions and is printed through "%s", unlike its neighbour above, which takes the
// device name.
constexpr const char* SALVAGE_CANT_ALLOCATE = "Couldn't allocate a buffer to read the unreadable sectors again.\n";

// the gentle first pass: only the sectors that hold the file
constexpr const char* GENTLE_LEFT_UNREAD = "Left %d of the 2880 sectors unread: they hold nothing of the file.\n";

// recovery run
constexpr const char* CLEAN_BLOCK = ".";
// The markers carry no line feed, so those of successive blocks line up in one row.
constexpr const char* CORRECTED_BLOCK = "E";
constexpr const char* BEYOND_CORRECTION = "File impaired beyond correction\n";
// The leading line feed ends the row of markers; none follows the text.
constexpr const char* CREATED_FILE = "\nCreated file '%s' (%d bytes)";
// --keep-going: past blocks beyond correction
constexpr const char* LOST_BLOCK = "X";
// The last argument is the plural ending: "" after a count of 1 and "s" otherwise, giving "1 byte"
// or "2 bytes".
constexpr const char* LOST_RANGE = "Beyond correction: bytes %d to %d of the file (%d byte%s), left as read.\n";
// With 23 erasures all 23 check symbols are used up: the other 232 bytes always complete to some
// codeword, so an undetected error among them yields wrong bytes without any sign of it.
constexpr const char* UNVERIFIED_RANGE =
    "May be wrong: bytes %d to %d of the file (%d byte%s), rebuilt without check symbols to spare.\n";
// Takes the lost bytes, the total and the percentage as ready text; %% prints the percent sign
// itself.
constexpr const char* KEPT_GOING =
    "%d of the file's %d bytes (%s%%) could not be corrected; the file is in datanew, those bytes as read.\n";
// Without block 0 the true length is unknown, so the total here is the size of datanew and not
// that of the file.
constexpr const char* KEPT_GOING_WITHOUT_HEADER =
    "The name and length of the file could not be read (block 0 is beyond correction); %d of the %d bytes in "
    "datanew (%s%%) could not be corrected and are as read, and the file may end before or after them.\n";
constexpr const char* NO_RECORDING = "The diskette holds no valid recording; nothing was written.\n";
constexpr const char* DATANEW_IN_WAY = "A file named datanew is in the way; move it away and run again.\n";
constexpr const char* CANT_LOOK_FOR_DATANEW =
    "Couldn't look for datanew in the current directory (%s); nothing was read.\n";
// Here the system's reason stands in brackets inside the sentence, while the next text ends with
// it.
constexpr const char* CANT_CREATE_DATANEW = "Couldn't create datanew: %s\n";
constexpr const char* CANT_WRITE_DATANEW = "Couldn't write datanew (%s); the file is not complete.\n";
constexpr const char* BAD_STORED_NAME =
    "The stored name '%s' is not a plain file name; the recovered file is in datanew.\n";
constexpr const char* UNVERIFIED_BLOCKS =
    "Blocks rebuilt from unreadable chunks could not be verified (%d of them, too few check symbols to spare); "
    "the file may be wrong and is left in datanew.\n";
// Takes the stored name first, then the reason.
constexpr const char* CANT_RENAME =
    "Couldn't rename datanew to '%s' (%s); the recovered file is in datanew.\n";
constexpr const char* DATANEW_CHANGED =
    "datanew is no longer the file this run wrote (it was moved or replaced); nothing was renamed to '%s'.\n";

// command line
constexpr const char* USAGE =
    "Usage: fdrecover [DEVICE] [--mapfile MAP] [--keep-going] [--retries N] [--gentle]\n"
    "Recovers the file recorded on a fault-tolerant 1.44 MB diskette into the\n"
    "current directory, under the name stored in the recording.\n"
    "DEVICE is the diskette drive or an image file of it (default %s).\n"
    "--mapfile MAP reads GNU ddrescue's mapfile of the image: areas it does not\n"
    "mark finished count as unreadable.\n"
    "--keep-going decodes every block even past blocks beyond correction, leaves\n"
    "those as read, and names the damaged byte ranges; the file stays in datanew.\n"
    "--retries N reads the sectors the file still needs again in up to N more\n"
    "passes after the first (default 2).\n"
    "--gentle reads first only the sectors that hold the file, not the whole\n"
    "diskette.\n"
    "--version prints the program's name and version.\n";
// The version text is filled in by main from FDRECOVER_VERSION.
constexpr const char* VERSION = "fdrecover %s\n";
constexpr const char* NO_STAND_IN_FOR_STREAMS =
    "Couldn't open the null device or anything else in place of a closed standard stream; nothing was read.\n";
// Names the argument at which parsing stopped; later ones were not looked at.
constexpr const char* BAD_USAGE = "fdrecover: unexpected argument '%s'; try 'fdrecover --help'.\n";
// Takes the mapfile's path, then the loader's reason. "Nothing was read" refers to the diskette
// and holds because recover loads the map first.
constexpr const char* BAD_MAPFILE = "Couldn't use the mapfile %s (%s); nothing was read.\n";

}  // namespace fd::msg

#endif
