/*
 * Both printers pass their arguments to one vprint, which writes and then flushes if a test made
 * at the first print, and kept for the whole process, found a console.
 */
#include "driver/console.h"

#include <cstdarg>
#include <cstdio>

#include "io/platform.h"

namespace fd {

namespace {

bool flush_each_print() {
    static const bool on_console = stream_is_console(stdout) || stream_is_console(stderr);
    return on_console;
}

void vprint(std::FILE* stream, const char* format, std::va_list args) {
    std::vfprintf(stream, format, args);
    if (flush_each_print()) std::fflush(stream);
}

}  // namespace

void print_out(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    vprint(stdout, format, args);
    va_end(args);
}

void report_error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    vprint(stderr, format, args);
    va_end(args);
}

}  // namespace fd
