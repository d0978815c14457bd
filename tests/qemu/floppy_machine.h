// A small Linux machine under qemu with a diskette in its floppy drive,
// driven by tests/qemu/floppy-machine.sh: Debian's kernel and its floppy
// driver, busybox, and the programs built statically.  Every machine boots
// with the diskette freshly inserted: the case's first program is the first
// to open /dev/fd0.
//
// qemu's floppy controller turns a failed read into a sector of zeros with a
// good status, so what the real driver shows here is how it opens, sizes and
// reports a diskette, and how it takes one changed; failed reads of single
// sectors stay with the tests on nbdkit's failing disks (failing_disk.h).
#ifndef FDRECOVER_TESTS_QEMU_FLOPPY_MACHINE_H
#define FDRECOVER_TESTS_QEMU_FLOPPY_MACHINE_H

#include <map>
#include <string>

#include "tests/support/recordings.h"

namespace fdtest {

struct MachineRun {
    std::map<std::string, Bytes> results;  // the files the case put in /out
    Bytes diskette;                        // the diskette image after the run
    std::string failure;                   // why the machine did not finish, or ""
};

// Why no machine can be booted here, or "" when one can.
std::string floppy_machine_unavailable();

// Boots with diskette in drive A (write-protected when readonly), the files
// of inputs in /in, and runs case_script (busybox sh, sourced; its helpers
// `run NAME COMMAND...` and `monitor COMMAND` are described in the script).
MachineRun run_floppy_machine(const std::string& case_script, const Bytes& diskette, bool readonly = false,
                              const std::map<std::string, Bytes>& inputs = {});

// A result as text ("" when the case left no such file).
std::string result_text(const MachineRun& run, const std::string& name);

}  // namespace fdtest

#endif
