// The table of failed reads, shared by the native program's tests and the
// Windows program's tests under Wine: recordings whose chosen chunks cannot
// be read, from a device whose reads of them really fail (a FailingDisk) or
// from an image beside a ddrescue mapfile that marks them unread.
#ifndef FDRECOVER_TESTS_CLI_FAILED_READS_CASES_H
#define FDRECOVER_TESTS_CLI_FAILED_READS_CASES_H

#include <ostream>
#include <set>
#include <vector>

#include "tests/cli/recovery_cases.h"

namespace fdtest {

struct FailedReadsCase {
    const char* name;
    std::set<int> bad;
    int extra_errors;  // per block, within 2 * errors + erasures <= reach
    int reach;
    bool verified;     // the file comes back under its name (else in datanew, said so)
};

inline void PrintTo(const FailedReadsCase& c, std::ostream* os) { *os << c.name; }

const std::vector<FailedReadsCase>& failed_reads_cases();

// The row's recording and its expected outcome.  Through a mapfile the image
// is as ddrescue leaves it, the unread chunks zero; else it is the recording
// itself, to be served by a FailingDisk that fails the row's chunks.
Scenario failed_reads_scenario(const FailedReadsCase& c, bool through_mapfile);

}  // namespace fdtest

#endif
