// Messages, files and command-line helpers shared by fdtool's commands.
#ifndef FDRECOVER_TOOLS_TOOL_IO_H
#define FDRECOVER_TOOLS_TOOL_IO_H

#include <cstdint>
#include <string>
#include <vector>

namespace fdtool {

using Bytes = std::vector<unsigned char>;

// "fdtool: <what>: <reason>" on standard error; reason may be empty.
void show_error(const std::string& what, const std::string& reason = "");
// show_error plus "Try 'fdtool --help' for more information."
void usage_error(const std::string& what);

// Reads a whole regular file of at most max_size bytes into out.  On failure
// returns false with a reason.
bool read_file(const std::string& path, std::int64_t max_size, Bytes& out, std::string& reason);

// Writes bytes to path through a temporary file beside it, flushed to disk
// and renamed into place, so that path is never left half-written.  Only what
// output_allowed allows is written.  On failure nothing is left behind and
// the reason is given.
bool write_file_atomically(const std::string& path, const Bytes& bytes, bool replace, std::string& reason);

// Whether path may be written as an output file: when nothing has the name,
// or with replace a regular file or a link (the rename replaces the link
// itself, never what it points to).  A device, a directory or a FIFO would
// become a regular file in the rename, so it is refused.  On refusal the
// reason is given.
bool output_allowed(const std::string& path, bool replace, std::string& reason);

// One of the texts fdtool shares with fdrecover (io/device_messages.h) as
// fdtool prints it, for show_error: each %s filled in with the next of
// values, without the line end.
std::string shared_text(const char* text, const std::vector<std::string>& values = {});

// "1 block", "2 blocks": n and the word for its count.
std::string plural(long long n, const char* one, const char* many);

// A decimal number in 0 .. max.
bool parse_number(const std::string& text, std::uint64_t max, std::uint64_t& value);

}  // namespace fdtool

#endif
