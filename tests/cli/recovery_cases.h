// The table of end-to-end recovery cases, shared by the native program's
// tests and the Windows program's tests under Wine.
#ifndef FDRECOVER_TESTS_CLI_RECOVERY_CASES_H
#define FDRECOVER_TESTS_CLI_RECOVERY_CASES_H

#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "recording/block_walk.h"
#include "tests/support/recordings.h"
#include "tests/support/run_program.h"

namespace fdtest {

// The 360 progress counts of a capture.
extern const std::string kProgress;

// fdrecover's --help, with the platform's default device.
std::string usage_text(const std::string& default_device);

std::string created(const std::string& name, std::size_t length);

// The markers a run prints for a file of `length` bytes, given the blocks
// that differ from the recording as written.
std::string markers(std::size_t length, const std::set<int>& damaged = {});
std::set<int> damaged_blocks(const Bytes& clean, const Bytes& damaged);

struct Scenario {
    Bytes image;                                  // written to the image file
    std::function<void(const TempDir&)> prepare;  // the directory before the run
    std::string out, err;                         // expected exactly
    std::map<std::string, Bytes> files;           // regular files after the run, with their bytes
    std::set<std::string> others;                 // links and directories after the run
    bool out_is_prefix = false;                   // the run stops at a point the system decides
    Bytes datanew_prefix_of;                      // with out_is_prefix: datanew holds a prefix of this
    RunOptions options;
    std::vector<std::string> args;                // instead of the image's path
};

struct CliCase {
    const char* name;
    std::function<Scenario()> make;
    // Needs what only the POSIX program has: its default device and its
    // paths, rlimits, uids, dangling links, or an image file's size (under
    // Wine the table's image is drive A:, whose size is not checked, and the
    // program knows no dangling links).
    bool native_only = false;
};

inline void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CliCase>& recovery_cases();

// A recording of random data whose chunks `bad` cannot be read; the image is
// the recording itself, to be served by a FailingDisk.  With extra_errors,
// each block also has up to that many wrong symbols in chunks that read fine,
// never more than 2 * errors + erasures <= reach (23: all the code takes;
// 19: what an erasure retry takes and verifies).  The data is `length` bytes.  The expected outcome is the
// file under its name, or in "datanew" when a retried block had too few check
// symbols to spare.  Read from the device, a run that would leave the file
// behind first reads the failed chunks' sectors again, and here none of them
// reads; read through a mapfile it does not.
Scenario with_failed_chunks(const std::set<int>& bad, std::uint32_t seed, int extra_errors = 0, int reach = 23,
                            std::size_t length = 60000, bool through_mapfile = false);

// The salvage's summary line on standard error.
std::string salvage_summary(int read, int tried);

// A recording of `length` bytes of random data on a device whose reads fail
// in the chunks that hold `lost` sectors and in `also_failed` chunks (each
// reported); the lost sectors never read, every other sector reads on a
// later try.  An `also_failed` chunk fails the first two reads that touch
// it: with direct_reads the capture sees one of them and the salvage's
// first read of the chunk the other; read through the page cache the
// kernel tries the failed page read again and the capture sees both.  How
// the run sees them:
enum class LostAs {
    failed_chunks,  // from the device without the salvage: whole failed chunks zero
    salvaged,       // from the device, the failed chunks read again one sector at a time (said so): lost sectors zero
    mapfile,        // through a mapfile, the image zero in the lost sectors
};
// The expected outcome is the file under its name, with the markers of the
// blocks that damage touches (after the salvage: that the sectors it left
// unread touch).
Scenario with_lost_sectors(const std::set<int>& lost, std::uint32_t seed, std::size_t length, LostAs as,
                           const std::set<int>& also_failed = {}, bool direct_reads = true);

// What the reading sequence makes of image on a drive whose failed chunks
// fail their first read, whose lost sectors never read, whose fail_again
// chunks fail the first two reads that touch them, and whose other sectors
// read: the image as read after the salvage, and the salvage's sectors read
// and unreadable when it began, with fdrecover's default passes or
// `retries`.  The programs must read a real device as this does.
struct SalvagedReading {
    Bytes physical;
    bool ran = false;
    bool recovered = false;  // the last walk lost no block and left none unverified
    int unverified = 0;
    int read = 0, tried = 0;
};
SalvagedReading read_as_salvaged(const Bytes& image, const std::set<int>& lost, const std::set<int>& failed,
                                 const std::set<int>& fail_again = {}, int retries = 2,
                                 fd::AtLostBlock at_lost = fd::AtLostBlock::stop);

// Patterns of bad sectors as ageing diskettes show them: n sectors here and
// there, drawn from rng; sector in_track of `tracks` consecutive tracks from
// track first (a radial scratch; track t is cylinder t / 2, head t % 2);
// every sector of the tracks given.
std::set<int> scattered_sectors(int n, std::mt19937& rng);
std::set<int> radial_scratch(int first, int tracks, int in_track);
std::set<int> whole_tracks(const std::vector<int>& tracks);

// Chunks (every twelfth from 5) that fail on their first reads and read on a
// later try: 30 of them, beyond what erasures verify.
std::set<int> chunks_read_on_a_later_try();

// Runs program on the scenario's image beside mapfile, in a directory of its
// own, and checks the outcome.
void expect_outcome_through_mapfile(const std::string& program, Scenario s, const std::string& mapfile);

// How runs started together in one directory ended.
struct RunTally {
    int created = 0;     // the file under its stored name
    int kept = 0;        // the whole file left in "datanew", said so
    int in_the_way = 0;  // another run's "datanew" in the way
};

// Checks one of several runs that shared the directory work, on a recording
// of data stored as name: a run that says it created the file left exactly
// data under name, one that says its file is in "datanew" left exactly data
// there, and any other found "datanew" in the way.
void expect_run_kept_its_file(const RunResult& r, const Bytes& data, const TempDir& work, const std::string& name,
                              RunTally& tally);

// How many reads of the image a call log of the preloaded library shows
// (FDTEST_READS_OF); 0 when there is no log.
int logged_reads(const std::string& log);

// Checks a finished run against its scenario, in the directory it ran in.
void expect_outcome(const Scenario& s, const RunResult& r, const TempDir& work);

}  // namespace fdtest

#endif
