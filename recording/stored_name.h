// The name stored in a recording, taken as a plain file name in the current
// directory.
#ifndef FDRECOVER_RECORDING_STORED_NAME_H
#define FDRECOVER_RECORDING_STORED_NAME_H

#include <string>

namespace fd {

// True when name can be created as a file in the current directory on both
// Windows and POSIX without naming another place or a device: not empty, not
// "." or "..", no '/', '\\' or ':', no control byte (below 0x20, or 0x7F),
// not ending in '.' or ' ', and not a Windows device name (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9 in any case, with or without an extension).
bool is_plain_file_name(const char* name);

// name with every control byte written as \xNN, for messages.
std::string escape_name(const char* name);

}  // namespace fd

#endif
