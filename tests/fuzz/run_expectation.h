// What a whole run must leave, worked out without the run's code: the
// blocks decoded with the linear-algebra decoder of tests/support and a
// model of the erasure retry written from its rules.  Shared by the fuzz
// targets of the whole run.
#ifndef FDRECOVER_TESTS_FUZZ_RUN_EXPECTATION_H
#define FDRECOVER_TESTS_FUZZ_RUN_EXPECTATION_H

#include <string>
#include <vector>

#include "driver/run_outcome.h"
#include "recording/unreadable_map.h"
#include "tests/support/run_program.h"

namespace fdfuzz {

using Bytes = std::vector<unsigned char>;

// What the run must leave: the payload it may write and under which name.
struct Expected {
    Bytes payload;
    std::string name;  // empty: the payload stays in "datanew"
};

// logical: the image in stream order as read, with the bytes that were not
// read zero; failed tells which (its unreadable sectors and failed chunks);
// its blocks are corrected here in place.
Expected expected_outcome(Bytes& logical, const fd::UnreadableMap& failed);

// A directory of its own for the runs, inside another that must stay empty
// but for it; the process works in it.
struct Workspace {
    fdtest::TempDir parent;
    fdtest::TempDir dir{parent.path()};
    Workspace();
    void clear() const;
};

// Aborts unless the directory holds exactly what e says and the outcome says
// the same, and nothing appeared beside the directory.
void check_run(const Workspace& ws, const Expected& e, const fd::RunOutcome& outcome);

}  // namespace fdfuzz

#endif
