#include "tests/cli/failed_reads_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace fdtest {

namespace {

// n distinct chunks, reproducibly from seed.
std::set<int> random_chunks(int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::set<int> chunks;
    while (static_cast<int>(chunks.size()) < n) chunks.insert(static_cast<int>(rng() % 360));
    return chunks;
}

}  // namespace

// Up to 11 failed chunks every block decodes on its own; from 12 on, blocks
// need their symbols in the failed chunks as erasures.  Retried blocks that use
// more than 19 of the 23 check symbols decode but cannot be verified.
const std::vector<FailedReadsCase>& failed_reads_cases() {
    static const std::vector<FailedReadsCase> cases = {
        {"one_chunk", {5}, 0, 23, true},
        {"first_middle_and_last_chunk", {0, 180, 359}, 0, 23, true},
        {"eleven_chunks", {0, 1, 2, 50, 99, 100, 200, 255, 256, 300, 359}, 0, 23, true},
        {"twelve_chunks", random_chunks(12, 31), 0, 23, true},
        {"twelve_chunks_and_errors_within_verified_reach", random_chunks(12, 32), 11, 19, true},
        {"seventeen_chunks_and_1_error_a_block", random_chunks(17, 33), 1, 19, true},
        {"nineteen_chunks", random_chunks(19, 36), 0, 23, true},
        {"nineteen_chunks_and_errors_within_verified_reach",
         {3, 17, 40, 41, 42, 66, 90, 101, 133, 150, 171, 199, 200, 222, 240, 263, 280, 301, 320}, 11, 19, true},
        {"twelve_chunks_and_errors_to_the_limit", random_chunks(12, 37), 11, 23, false},
        {"twenty_three_chunks", random_chunks(23, 34), 0, 23, false},
        {"twenty_three_chunks_and_errors_to_the_limit", random_chunks(23, 35), 11, 23, false},
        {"twenty_three_adjacent_chunks", {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
                                          112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122}, 0, 23, false},
    };
    return cases;
}

Scenario failed_reads_scenario(const FailedReadsCase& c, bool through_mapfile) {
    Scenario s = with_failed_chunks(c.bad, 11, c.extra_errors, c.reach, 60000, through_mapfile);
    EXPECT_EQ(s.files.count("RESCUE.BIN") == 1, c.verified) << "the case does not damage as it says";
    if (through_mapfile)
        for (int n : c.bad) std::fill_n(s.image.begin() + 4096 * n, 4096, 0);
    return s;
}

}  // namespace fdtest
