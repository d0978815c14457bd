/*
 * Loads a whole regular file into a string whose length is fixed by the size found at open, so
 * data appended later is left out.
 */
#include "io/input_file.h"

#include <cerrno>
#include <cstring>

namespace fd {

bool read_regular_file(const char* path, std::int64_t max_size, std::string& out, std::string& reason) {
    const OpenedInput in = open_input(path, InputKinds::regular_file);
    if (in.fd < 0) {
        // A refusal for its kind leaves error at 0, so the flags supply the reason.
        reason = in.wrong_kind ? (in.directory ? std::strerror(EISDIR) : "not a regular file") : std::strerror(in.error);
        return false;
    }
    // a regular file: its size came with the open
    const std::int64_t size = in.file_size;
    if (size > max_size) {
        reason = "too long (" + std::to_string(size) + " bytes; at most " + std::to_string(max_size) + ")";
        close_input(in.fd);
        return false;
    }
    out.assign(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        // Reads may come short: 10000 bytes can arrive as 4096 and then 5904, each placed after
        // the last.
        const long n = read_input(in.fd, &out[done], out.size() - done);
        if (n <= 0) {
            // The text is taken before close_input, which may change errno.
            reason = n < 0 ? std::strerror(errno) : "the file shrank while it was read";
            close_input(in.fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    close_input(in.fd);
    return true;
}

}  // namespace fd
