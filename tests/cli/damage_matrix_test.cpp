// The damage matrix: a fixed set of recordings, damaged in every combination
// of destroyed (or unreadable) chunks and random symbol errors per block, each
// run through the native program.  Every run either returns the file bit for
// bit or stops with "File impaired beyond correction"; within the code's
// reach it always returns the file.  Where a run stops, the same image with
// --keep-going gives every block that decodes: the file outside the ranges
// it names, nothing under the stored name.  The tables of outcomes and of
// the share of the file that comes back are printed (see docs/robustness.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

#include "recording/diskette_layout.h"
#include "recording/file_ranges.h"
#include "tests/cli/recovery_cases.h"
#include "tests/support/failing_disk.h"

namespace {

using fdtest::Bytes;
using fdtest::Recording;

struct Subject {
    const char* name;
    Bytes data;
    Recording recording;
};

const std::vector<Subject>& subjects() {
    static const std::vector<Subject> s = [] {
        std::vector<Subject> v;
        for (const auto& [name, length] : std::vector<std::pair<const char*, std::size_t>>{
                 {"SMALL.BIN", 20000}, {"MIDDLE.BIN", 300000}, {"FULL.BIN", 1336300}}) {
            Bytes data = fdtest::random_bytes(length, static_cast<std::uint32_t>(length));
            Recording r = Recording::of(data, name);
            v.push_back({name, std::move(data), std::move(r)});
        }
        return v;
    }();
    return s;
}

std::set<int> random_chunks(int n, std::mt19937& rng) {
    std::set<int> chunks;
    while (static_cast<int>(chunks.size()) < n) chunks.insert(static_cast<int>(rng() % fd::CHUNK_COUNT));
    return chunks;
}

// `errors` wrong symbols at distinct random positions of every block.
void add_errors(Recording& r, int errors, std::mt19937& rng) {
    for (int k = 0; k < fd::BLOCK_COUNT && errors > 0; k++) r.corrupt_block(k, errors, rng);
}

// R: the file under its stored name; U: the file in "datanew", said to be
// unverified; I: stopped, impaired beyond correction (or, when a wrong
// header came out of a block rebuilt without a check to spare, no valid
// recording): no file but "datanew".
enum class Outcome : char { recovered = 'R', unverified = 'U', impaired = 'I' };

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Runs the program on image (beside mapfile when one is given) with the
// options, in the directory work.
fdtest::RunResult run_on(const Bytes& image, const std::string& mapfile, const std::vector<std::string>& options,
                         const fdtest::TempDir& work) {
    fdtest::TempDir images;
    fdtest::write_file(images / "disk.img", image);
    std::vector<std::string> argv = {FDRECOVER_PROGRAM, images / "disk.img"};
    argv.insert(argv.end(), options.begin(), options.end());
    if (!mapfile.empty()) {
        fdtest::write_file(images / "disk.map", Bytes(mapfile.begin(), mapfile.end()));
        argv.insert(argv.end(), {"--mapfile", images / "disk.map"});
    }
    fdtest::RunOptions run;
    run.cwd = work.path();
    return fdtest::run_program(argv, run);
}

// Runs the program on image (with the mapfile when given) and checks what
// it left: never a wrong file under the stored name.
Outcome run(const Subject& s, const Bytes& image, const std::string& mapfile, const std::string& cell,
            Bytes* datanew) {
    fdtest::TempDir work;
    const fdtest::RunResult res = run_on(image, mapfile, {}, work);
    if (ends_with(res.out, fdtest::created(s.name, s.data.size()))) {
        EXPECT_EQ(work.entries(), std::vector<std::string>{s.name}) << cell;
        EXPECT_TRUE(fdtest::read_file(work / s.name) == s.data) << cell << ": a wrong file under the stored name";
        return Outcome::recovered;
    }
    EXPECT_EQ(work.entries(), std::vector<std::string>{"datanew"}) << cell << ": " << res.err;
    if (ends_with(res.err, "the file may be wrong and is left in datanew.\n")) {
        *datanew = fdtest::read_file(work / "datanew");
        return Outcome::unverified;
    }
    EXPECT_TRUE(ends_with(res.err, "File impaired beyond correction\n") ||
                ends_with(res.err, "The diskette holds no valid recording; nothing was written.\n"))
        << cell << ": " << res.err;
    *datanew = fdtest::read_file(work / "datanew");
    return Outcome::impaired;
}

// The bytes of data in the block payloads that datanew holds whole and right,
// but those where lost is set: a block rebuilt wrong without a check to
// spare counts for nothing, however many of its bytes are right.
std::size_t right_payloads(const Bytes& datanew, const Bytes& data, const std::vector<char>& lost = {}) {
    std::size_t right = 0;
    const auto length = static_cast<std::int32_t>(data.size());
    for (std::int32_t k = 0; k < fd::blocks_for_length(length); k++) {
        const fd::FileRange r = fd::payload_range(k, length);
        if (static_cast<std::size_t>(r.end()) > datanew.size() || (!lost.empty() && lost[r.offset])) continue;
        if (std::equal(data.begin() + r.offset, data.begin() + r.end(), datanew.begin() + r.offset)) right += r.size;
    }
    return right;
}

// The file offsets where block payloads start and end: 0, 212, 444, ...
bool on_payload_boundary(long offset) { return offset == 0 || (offset >= 212 && (offset - 212) % 232 == 0); }

// The ranges in the lines of err that begin with prefix: "... bytes A to B ...".
std::vector<std::pair<long, long>> ranges_in(const std::string& err, const std::string& prefix) {
    std::vector<std::pair<long, long>> ranges;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        long first = 0, last = 0;
        if (line.compare(0, prefix.size(), prefix) == 0 &&
            std::sscanf(line.c_str() + prefix.size(), "%ld to %ld", &first, &last) == 2)
            ranges.emplace_back(first, last);
    }
    return ranges;
}

// Runs the program with --keep-going on a cell where it stops without it
// and checks what it left: nothing under the stored name; datanew the file,
// outside the ranges it names, and those whole block payloads.  Returns the
// bytes of the block payloads that came back right, outside the ranges
// beyond correction.
std::size_t run_keep_going(const Subject& s, const Bytes& image, const std::string& mapfile, const std::string& cell) {
    fdtest::TempDir work;
    const fdtest::RunResult res = run_on(image, mapfile, {"--keep-going"}, work);
    EXPECT_EQ(work.entries(), std::vector<std::string>{"datanew"}) << cell << ": " << res.err;
    EXPECT_EQ(res.out.find("Created"), std::string::npos) << cell;
    if (ends_with(res.err, "The diskette holds no valid recording; nothing was written.\n")) return 0;
    const bool header_lost = ends_with(res.err, "and the file may end before or after them.\n");
    EXPECT_TRUE(header_lost || ends_with(res.err, "the file is in datanew, those bytes as read.\n")) << cell << ": " << res.err;
    const Bytes datanew = fdtest::read_file(work / "datanew");
    if (!header_lost) {
        EXPECT_EQ(datanew.size(), s.data.size()) << cell;
    }
    // the ranges: whole payloads, in order, within datanew
    const auto lost = ranges_in(res.err, "Beyond correction: bytes ");
    const auto unverified = ranges_in(res.err, "May be wrong: bytes ");
    EXPECT_FALSE(lost.empty()) << cell;
    // 1: beyond correction, 2: may be wrong
    std::vector<char> named(datanew.size(), 0);
    char kind = 1;
    for (const auto& ranges : {lost, unverified}) {
        long end = 0;
        for (const auto& [first, last] : ranges) {
            EXPECT_TRUE(first >= end && last >= first && last < static_cast<long>(datanew.size())) << cell << " " << first;
            EXPECT_TRUE(on_payload_boundary(first)) << cell << ": " << first;
            EXPECT_TRUE(on_payload_boundary(last + 1) || last + 1 == static_cast<long>(datanew.size())) << cell << ": " << last;
            for (long i = first; i <= last && i < static_cast<long>(named.size()); i++) named[i] = kind;
            end = last + 1;
        }
        kind = 2;
    }
    // everywhere else the file, bit for bit (past its end, the zeros of its
    // last block, when the length was lost with the header)
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < datanew.size(); i++) {
        const unsigned char expected = i < s.data.size() ? s.data[i] : 0;
        if (named[i] == 0 && datanew[i] != expected) wrong++;
    }
    EXPECT_EQ(wrong, 0u) << cell << ": bytes outside the named ranges differ from the file";
    // the blocks that may be wrong count where they are right, as without
    // the option
    std::vector<char> lost_bytes(std::max(datanew.size(), s.data.size()), 0);
    for (std::size_t i = 0; i < named.size(); i++) lost_bytes[i] = named[i] == 1;
    return right_payloads(datanew, s.data, lost_bytes);
}

// A damaged image, with the mapfile it is read beside ("" for none).
struct Damaged {
    Bytes image;
    std::string mapfile;
};

std::string cell_name(const Subject& s, int chunks, int errors) {
    return std::string(s.name) + " chunks " + std::to_string(chunks) + " errors " + std::to_string(errors);
}

// One table: a line per chunk count, a column per error count; each cell
// gives the outcome for each subject in turn.  Within `verified` every
// subject must be recovered; within `decodable` the file must come back bit
// for bit, under its name or, unverified, in "datanew".  A cell where a run
// stops at a block beyond correction is run again with --keep-going; a
// second table gives, for those cells, the share of the files (mean over the
// subjects) that comes back right without the option and with it.
void matrix(const char* title, const std::vector<int>& chunk_counts, int max_errors,
            const std::function<Damaged(const Subject&, int chunks, int errors, std::mt19937&)>& damage,
            const std::function<bool(int chunks, int errors)>& verified,
            const std::function<bool(int chunks, int errors)>& decodable) {
    std::ostringstream shares;
    shares << "\n" << title << ": share of the file right without / with --keep-going, where a run stops\n\n| rows \\ errors |";
    for (int e = 0; e <= max_errors; e++) shares << " " << e << " |";
    shares << "\n|---|";
    for (int e = 0; e <= max_errors; e++) shares << "---|";
    shares << "\n";
    std::ostringstream table;
    table << "\n" << title << " (outcome per subject:";
    for (const Subject& s : subjects()) table << " " << s.name;
    table << ")\n\n| rows \\ errors |";
    for (int e = 0; e <= max_errors; e++) table << " " << e << " |";
    table << "\n|---|";
    for (int e = 0; e <= max_errors; e++) table << "---|";
    table << "\n";
    for (int chunks : chunk_counts) {
        table << "| " << chunks << " |";
        shares << "| " << chunks << " |";
        for (int e = 0; e <= max_errors; e++) {
            table << " ";
            double without = 0, with = 0;
            bool stopped = false;
            for (const Subject& s : subjects()) {
                std::mt19937 rng(static_cast<std::uint32_t>(1000 * chunks + e));
                fdtest::Bytes datanew;
                const Damaged d = damage(s, chunks, e, rng);
                const std::string name = cell_name(s, chunks, e);
                const Outcome o = run(s, d.image, d.mapfile, name, &datanew);
                const double length = static_cast<double>(s.data.size());
                if (o == Outcome::impaired) {
                    stopped = true;
                    without += static_cast<double>(right_payloads(datanew, s.data)) / length;
                    with += static_cast<double>(run_keep_going(s, d.image, d.mapfile, name)) / length;
                } else {
                    const double all = o == Outcome::recovered || datanew == s.data ? 1 : 0;
                    without += all;
                    with += all;
                }
                if (verified(chunks, e)) {
                    EXPECT_EQ(o, Outcome::recovered) << s.name << " chunks " << chunks << " errors " << e;
                } else if (decodable(chunks, e)) {
                    EXPECT_NE(o, Outcome::impaired) << s.name << " chunks " << chunks << " errors " << e;
                    if (o == Outcome::unverified) {
                        EXPECT_TRUE(datanew == s.data) << s.name << " chunks " << chunks << " errors " << e;
                    }
                }
                table << static_cast<char>(o);
            }
            table << " |";
            const double n = static_cast<double>(subjects().size());
            if (stopped)
                shares << " " << static_cast<int>(100 * without / n) << " / " << static_cast<int>(100 * with / n) << " |";
            else
                shares << " |";
        }
        table << "\n";
        shares << "\n";
    }
    std::cout << table.str() << shares.str() << std::flush;
}

// Destroyed chunks are garbage the program reads without complaint: each costs
// a block one symbol error.  Within reach: chunks + errors <= 11.
TEST(DamageMatrix, destroyed_chunks_and_symbol_errors) {
    std::vector<int> chunks;
    for (int n = 0; n <= 12; n++) chunks.push_back(n);
    const auto within_reach = [](int n, int errors) { return n + errors <= 11; };
    matrix(
        "Destroyed rows (random bytes) x random symbol errors per block", chunks, 12,
        [](const Subject& s, int n, int errors, std::mt19937& rng) {
            Recording r = s.recording;
            add_errors(r, errors, rng);
            for (int c : random_chunks(n, rng)) r.destroy_chunk(c, static_cast<unsigned char>(rng()));
            return Damaged{r.physical(), ""};
        },
        within_reach, within_reach);
}

// Unreadable chunks, as ddrescue leaves them (zero in the image, marked in its
// mapfile): the erasure retry knows where they are.  Verified:
// 2 * errors + chunks <= 19; decodable: 2 * errors + chunks <= 23.
TEST(DamageMatrix, unreadable_chunks_and_symbol_errors) {
    matrix(
        "Unreadable chunks (ddrescue mapfile) x random symbol errors per block",
        {0, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 30}, 12,
        [](const Subject& s, int n, int errors, std::mt19937& rng) {
            Recording r = s.recording;
            add_errors(r, errors, rng);
            const std::set<int> bad = random_chunks(n, rng);
            for (int c : bad) r.destroy_chunk(c, 0);
            return Damaged{r.physical(), fdtest::ddrescue_mapfile(bad)};
        },
        [](int n, int errors) { return 2 * errors + n <= 19; },
        [](int n, int errors) { return 2 * errors + n <= 23; });
}

// Unreadable sectors in the patterns of ageing diskettes.  Each cell is run
// three ways: the failed chunks lost whole (what a read of the device gave
// before sectors were read one at a time: the image zero in every failed
// chunk, each marked), the sectors lost but the erasures taken by whole
// chunk (a mapfile rounded up to chunks, as mapfiles were read before), and
// the sectors themselves (the image zero in them, the mapfile marking them:
// what ddrescue leaves, and what the salvage leaves of a device).  Whatever
// the outcome, no wrong file under the stored name; a file recovered one
// way before is recovered by sector too.
TEST(DamageMatrix, unreadable_sectors_by_chunk_and_by_sector) {
    struct Pattern {
        std::string name;
        std::function<std::set<int>(int n, std::mt19937&)> sectors;
        std::vector<int> counts;
    };
    const Pattern patterns[] = {
        {"scattered sectors", fdtest::scattered_sectors, {10, 20, 30, 40, 60, 80, 100, 120}},
        {"radial scratch (tracks)",
         [](int n, std::mt19937& rng) {
             const int first = static_cast<int>(rng() % (160 - n + 1)), in_track = static_cast<int>(rng() % 18);
             return fdtest::radial_scratch(first, n, in_track);
         },
         {10, 19, 20, 30, 40, 60, 76, 90}},
        {"whole tracks",
         [](int n, std::mt19937& rng) {
             std::set<int> tracks;
             while (static_cast<int>(tracks.size()) < n) tracks.insert(static_cast<int>(rng() % 160));
             return fdtest::whole_tracks(std::vector<int>(tracks.begin(), tracks.end()));
         },
         {2, 4, 6, 7, 8, 9, 10}},
    };
    std::ostringstream table;
    table << "\nUnreadable sectors (ddrescue mapfile), erasures by whole chunk vs by sector (outcome per subject:";
    for (const Subject& s : subjects()) table << " " << s.name;
    table << ")\n\n| damage | count | chunks lost whole | by chunk | by sector | no map (zeros as read) |\n"
             "|---|---|---|---|---|---|\n";
    for (const Pattern& p : patterns) {
        for (int n : p.counts) {
            table << "| " << p.name << " | " << n << " | ";
            std::string whole, by_chunk, by_sector, no_map;
            for (const Subject& s : subjects()) {
                std::mt19937 rng(static_cast<std::uint32_t>(7000 + 100 * n + p.name.size()));
                const std::set<int> lost = p.sectors(n, rng);
                std::set<int> chunks;
                for (int sector : lost) chunks.insert(fd::chunk_of_sector(sector));
                Bytes image = s.recording.physical();
                for (int sector : lost) std::fill_n(image.begin() + fd::SECTOR_SIZE * sector, fd::SECTOR_SIZE, 0);
                const std::string cell = p.name + " " + std::to_string(n) + " " + s.name;
                Bytes datanew, chunks_zero = image;
                for (int chunk : chunks) std::fill_n(chunks_zero.begin() + fd::CHUNK_SIZE * chunk, fd::CHUNK_SIZE, 0);
                const Outcome w = run(s, chunks_zero, fdtest::ddrescue_mapfile(chunks), cell + " whole", &datanew);
                const Outcome c = run(s, image, fdtest::ddrescue_mapfile(chunks), cell + " by chunk", &datanew);
                const Outcome e = run(s, image, fdtest::ddrescue_mapfile_of_sectors(lost), cell + " by sector", &datanew);
                // the copy dd conv=noerror,sync leaves: the zeros, no list of them
                const Outcome z = run(s, image, "", cell + " no map", &datanew);
                if (w == Outcome::recovered || c == Outcome::recovered) {
                    EXPECT_EQ(e, Outcome::recovered) << cell << ": worse by sector";
                }
                if (e == Outcome::recovered) {
                    EXPECT_EQ(z, Outcome::recovered) << cell << ": worse without the map";
                }
                whole += static_cast<char>(w);
                by_chunk += static_cast<char>(c);
                by_sector += static_cast<char>(e);
                no_map += static_cast<char>(z);
            }
            table << whole << " | " << by_chunk << " | " << by_sector << " | " << no_map << " |\n";
        }
    }
    std::cout << table.str() << std::flush;
}

}  // namespace
