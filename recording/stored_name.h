// The name stored in a recording, taken as a plain file name in the current
// directory.
#ifndef FDRECOVER_RECORDING_STORED_NAME_H
#define FDRECOVER_RECORDING_STORED_NAME_H

#include <string>

namespace fd {

// Which system's file names a stored name must be plain on.  Each program
// takes the rules of the system it runs on (see PLATFORM_NAME_RULES in
// io/platform.h).
enum class NameRules {
    posix,    // the rules below
    windows,  // the rules below, and none of < > " | ? *, which Windows keeps out of file names
};

// True when name can be created as a file in the current directory without
// naming another place or a device: not empty, not "." or "..", no '/', '\\'
// or ':', no control byte (below 0x20, or 0x7F), not ending in '.' or ' ', and
// not a Windows device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9,
// LPT1-LPT9, and COM¹-COM³, LPT¹-LPT³ with the superscript digits of code
// page 1252 or of UTF-8, in any case, with or without an extension).  Device names are
// refused under both rules, so that a name stays the same file on either system.
bool is_plain_file_name(const char* name, NameRules rules);

// name for messages on the console of the system whose rules are given:
// every control byte, and every UTF-8 encoding of a C1 control (C2 80 ..
// C2 9F), written as \xNN.  Under the POSIX rules also every byte 0x80-0x9F
// (the 8-bit C1 controls of an ISO 8859 terminal; 0x9B is CSI), with the
// rest of the UTF-8 sequence it continues; under the Windows rules those
// bytes are letters of DOS and Windows code pages and are kept.
std::string escape_name(const char* name, NameRules rules);

}  // namespace fd

#endif
