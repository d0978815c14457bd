// Opening what the programs read - a diskette device or its image, a
// mapfile, a file to record - so that the open never waits (a FIFO would
// hold it until a writer came) and only the kinds of file that can be read
// as such are read.  One implementation per platform (input_file_posix.cpp,
// input_file_win32.cpp; read_regular_file in input_file.cpp).
#ifndef FDRECOVER_IO_INPUT_FILE_H
#define FDRECOVER_IO_INPUT_FILE_H

#include <cstdint>
#include <string>

namespace fd {

enum class InputKinds {
    regular_file,    // a regular file only
    file_or_device,  // also a block device, or on POSIX a character device
};

struct OpenedInput {
    int fd = -1;                // open read-only, for ordinary blocking reads; -1 when not
    std::int64_t file_size = -1;  // what fd reads is a regular file of this size; -1 for a device
    bool block_device = false;  // what fd reads is a block device
    bool wrong_kind = false;    // refused: a FIFO, a directory, a socket, or a device where a file must be
    bool directory = false;     // of those, a directory
    int error = 0;              // errno of an open that failed (0 when refused for its kind)
};

// Opens path read-only without waiting, checks what was opened against
// kinds (closing it when it is of another kind), then makes its reads block
// as usual: a device is opened again, plainly, as its driver expects.
OpenedInput open_input(const char* path, InputKinds kinds);

// Reads up to size bytes from fd (a read interrupted by a signal is
// retried): the count, 0 at the end, or -1 with errno set.
long read_input(int fd, void* into, std::size_t size);

void close_input(int fd);

// Reads the whole regular file at path, of at most max_size bytes, into out.
// On failure false, with the reason: the system's own text ("Is a directory"
// for a directory), "not a regular file", or "too long (N bytes; at most M)".
bool read_regular_file(const char* path, std::int64_t max_size, std::string& out, std::string& reason);

}  // namespace fd

#endif
