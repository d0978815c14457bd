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

// printf to standard error; the run goes on.
void report_error(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// report_error, then the run ends: by default the process exits through the
// runtime's normal exit (open streams are flushed and closed) with status 0.
[[noreturn]] void fail_run(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Replaces how fail_run ends the run, for tests that must survive it (the
// replacement throws; if it returns, the process exits as usual).  nullptr
// restores the default.
using RunEnding = void (*)();
void set_run_ending(RunEnding ending);

}  // namespace fd

#endif
