// Console output of fdrecover: progress and markers on standard output,
// messages on standard error.  While either stream is a console, each print
// is flushed as it ends (the progress count and the markers carry no line
// feed); redirected output stays buffered.
#ifndef FDRECOVER_DRIVER_CONSOLE_H
#define FDRECOVER_DRIVER_CONSOLE_H

namespace fd {

// printf to standard output.
void print_out(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// printf to standard error.
void report_error(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace fd

#endif
