// fdtool: records files into fault-tolerant diskette recordings, inspects a
// recording's health, and damages one on purpose.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "tools/commands.h"
#include "tools/exit_status.h"
#include "tools/tool_io.h"

namespace {

// Covers all commands at once, while each command prints its own text for 'fdtool COMMAND --help'.
// The options of damage appear in both places, so a change to one belongs in the other.
const char* const USAGE =
    "Usage: fdtool COMMAND [OPTIONS]\n"
    "Records, inspects and damages fault-tolerant 1.44 MB diskette recordings.\n"
    "\n"
    "Commands:\n"
    "  record FILE (-o IMAGE | --device DEV) [--name NAME] [--force]\n"
    "      write a recording of FILE (at most 1,336,300 bytes)\n"
    "        -o, --output IMAGE      into an image file\n"
    "        --device DEV            onto the diskette device DEV (/dev/fd0; on Windows\n"
    "                                A: or B:), then read it back\n"
    "        --name NAME             the stored name (default: FILE's base name)\n"
    "        --force                 replace an existing IMAGE\n"
    "  inspect IMAGE|DEVICE [--mapfile MAP] [--svg FILE] [--file-map MAP]\n"
    "                       [--retries N] [--force]\n"
    "      decode every block of the stored file and report its health\n"
    "        --mapfile MAP           GNU ddrescue's mapfile of IMAGE\n"
    "        --svg FILE              also draw the report as an SVG picture\n"
    "        --file-map MAP          also write the ranges of the file that fdrecover\n"
    "                                --keep-going brings back that are beyond\n"
    "                                correction, as a GNU ddrescue mapfile\n"
    "        --retries N             read needed sectors again in N more passes\n"
    "        --force                 replace an existing FILE or MAP\n"
    "  damage IMAGE -o OUT [--rows R,R,..] [--random-rows N] [--errors-per-block K]\n"
    "                      [--seed S] [--force]\n"
    "      destroy rows and put symbol errors into every block, reproducibly\n"
    "        -o, --output OUT        the damaged copy\n"
    "        --rows R,R,..           destroy these rows (0-359)\n"
    "        --random-rows N         destroy N more rows chosen at random\n"
    "        --errors-per-block K    K wrong symbols in every block\n"
    "        --seed S                the seed of every random choice (default 1)\n"
    "        --force                 replace an existing OUT\n"
    "  -h, --help                    this text; 'fdtool COMMAND --help' for one command\n"
    "  --version                     the program's name and version\n"
    "\n"
    "Exit status:\n"
    "  0  done; for inspect: the recording is clean\n"
    "  1  inspect: damaged but fully recoverable (time to make a new copy)\n"
    "  2  inspect: not recoverable, or not a recording\n"
    "  3  usage or I/O error\n"
    "  4  internal error\n";

}  // namespace

namespace {

// Picks the command by exact name and hands its exit status back unchanged. Exceptions are not
// caught here but pass on to main, which turns them into a status.
int run_command(const std::string& command, const fdtool::Args& args) {
    if (command == "--help" || command == "-h") {
        std::fputs(USAGE, stdout);
        return fdtool::EXIT_DONE;
    }
    if (command == "--version") {
        std::printf("fdtool %s\n", FDRECOVER_VERSION);
        return fdtool::EXIT_DONE;
    }
    if (command == "record") return fdtool::record_command(args);
    if (command == "inspect") return fdtool::inspect_command(args);
    if (command == "damage") return fdtool::damage_command(args);
    // Reached by any other first argument, so options placed before the command name are refused
    // here too.
    fdtool::usage_error("unknown command '" + command + "'");
    return fdtool::EXIT_USAGE_OR_IO;
}

}  // namespace

// Turns every outcome into one exit status: the command's own, one chosen for an exception, or an
// I/O error when standard output could not be written.
int main(int argc, char** argv) {
    // Past this check argv + 2 is at most argv + argc, so the range below is valid; for a bare
    // command name it is empty.
    if (argc < 2) {
        fdtool::usage_error("no command given");
        return fdtool::EXIT_USAGE_OR_IO;
    }
    int status;
    // The argument list is built inside the try as well, so running out of memory there is
    // reported like any other failure.
    try {
        status = run_command(argv[1], fdtool::Args(argv + 2, argv + argc));
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to stand first; otherwise
        // a lack of memory would be reported as an internal error, status 4 instead of 3.
        fdtool::show_error("out of memory");
        status = fdtool::EXIT_USAGE_OR_IO;
    } catch (const std::exception& e) {
        // Whatever else derives from std::exception and was not handled by the command counts as a
        // bug.
        fdtool::show_error("internal error", e.what());
        status = fdtool::EXIT_INTERNAL;
    }
    // a report that did not reach its reader is no report
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // ferror also remembers a write that failed earlier, and by now errno may be 0 although
        // the output is incomplete. EIO then stands in, so that the message does not name success
        // as the reason.
        fdtool::show_error("standard output", std::strerror(errno != 0 ? errno : EIO));
        // An inspect that found a clean recording, status 0, ends with 3 if its report was cut
        // short by a full disk. Only an internal error outranks the failed output.
        if (status != fdtool::EXIT_INTERNAL) status = fdtool::EXIT_USAGE_OR_IO;
    }
    return status;
}
