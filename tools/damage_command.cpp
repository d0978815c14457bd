// fdtool damage: destroys whole chunks and puts random symbol errors into every
// block of a recording, reproducibly from a seed.  For demos and tests.
#include <cstdio>
#include <random>
#include <set>
#include <optional>

#include "recording/diskette_layout.h"
#include "tools/commands.h"
#include "tools/exit_status.h"
#include "tools/options.h"
#include "tools/tool_io.h"

namespace fdtool {

namespace {

// Row range, row size and block count are spelled out here as plain text rather than built from
// the fd constants, so a change of layout needs an edit here as well as in the code. The option
// list must also stay in step with the table in damage_command and with fdtool's general help.
const char* const DAMAGE_HELP =
    "Usage: fdtool damage IMAGE -o OUT [--rows R,R,..] [--random-rows N]\n"
    "                     [--errors-per-block K] [--seed S] [--force]\n"
    "Writes a damaged copy of IMAGE to OUT; IMAGE itself is not changed.\n"
    "  --rows R,R,..          destroy these 4096-byte rows (0-359): random bytes\n"
    "  --random-rows N        destroy N more rows chosen at random\n"
    "  --errors-per-block K   put K wrong symbols at random positions 0-254 of\n"
    "                         every one of the 5,760 blocks\n"
    "  --seed S               the seed of every random choice (default 1)\n"
    "  --force                replace an existing OUT\n"
    "The same seed and options give the same damage.\n"
    "Exit status: 0 done, 3 usage or I/O error, 4 internal error.\n";

// std::mt19937 is the same sequence everywhere; the reduction is our own so
// that the damage does not depend on the standard library's distributions.
std::uint32_t below(std::mt19937& rng, std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }

// Collects comma-separated row numbers into chunks, where repeats collapse: "3,7,3" gives {3, 7}.
// On false the numbers before the bad item are already in chunks, so the caller must give up
// rather than use them.
bool parse_chunks(const std::string& text, std::set<int>& chunks) {
    std::size_t start = 0;
    // The test is <= so that the empty item after a trailing comma, as in "3,", still goes to
    // parse_number instead of being dropped silently.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::uint64_t chunk;
        if (!parse_number(item, fd::CHUNK_COUNT - 1, chunk)) return false;
        chunks.insert(static_cast<int>(chunk));
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
    // A comma lies at text.size() - 1 at the latest, so start never passes text.size() and the
    // loop ends through one of its own returns.
    return false;
}

// Lists the rows in ascending order, because a std::set iterates that way, whatever order they
// were given or drawn in.
std::string join(const std::set<int>& chunks) {
    std::string out;
    for (int n : chunks) out += (out.empty() ? "" : ",") + std::to_string(n);
    return out.empty() ? "none" : out;
}

}  // namespace

// Checks all options before reading IMAGE, then puts in the symbol errors, then destroys rows, and
// writes OUT last, so a refusal on the way leaves OUT untouched.
int damage_command(const Args& args) {
    static const std::vector<OptionSpec> options = {
        {"--output", "-o", OptionKind::file},
        {"--rows", nullptr, OptionKind::value},
        {"--random-rows", nullptr, OptionKind::value},
        {"--errors-per-block", nullptr, OptionKind::value},
        {"--seed", nullptr, OptionKind::value},
        {"--force", nullptr, OptionKind::flag},
    };
    CommandLine line;
    // A value here means the command line has already settled the outcome, and it becomes the exit
    // status.
    if (const std::optional<int> ended = parse_command_line("damage", args, options, DAMAGE_HELP, line)) return *ended;
    if (line.operands.size() > 1) {
        usage_error("damage: more than one IMAGE given");
        return EXIT_USAGE_OR_IO;
    }
    std::set<int> chunks;
    std::uint64_t random_chunks = 0, errors = 0, seed = 1;
    const auto bad_value = [&line](const std::string& name) {
        usage_error("damage: bad value for " + name + ": '" + line.value(name) + "'");
        return EXIT_USAGE_OR_IO;
    };
    if (line.given("--rows") && !parse_chunks(line.value("--rows"), chunks)) return bad_value("--rows");
    // This is a count, not a row number, so its limit is CHUNK_COUNT itself, where parse_chunks
    // stops at CHUNK_COUNT - 1.
    if (line.given("--random-rows") && !parse_number(line.value("--random-rows"), fd::CHUNK_COUNT, random_chunks))
        return bad_value("--random-rows");
    // Each error in a block takes a position of its own, and there are 255 of them, so more could
    // not be placed.
    if (line.given("--errors-per-block") && !parse_number(line.value("--errors-per-block"), 255, errors))
        return bad_value("--errors-per-block");
    if (line.given("--seed") && !parse_number(line.value("--seed"), 0xFFFFFFFFu, seed)) return bad_value("--seed");
    const std::string input = line.operands.empty() ? std::string() : line.operands[0], output = line.value("--output");
    const bool force = line.given("--force");
    if (input.empty() || output.empty()) {
        usage_error("damage: give IMAGE and -o OUT");
        return EXIT_USAGE_OR_IO;
    }
    // Counted after repeats have collapsed: with 360 rows, --rows 1,1,2 leaves room for 358 random
    // ones. The draw below relies on this, as it must not run out of spare rows.
    if (chunks.size() + random_chunks > static_cast<std::size_t>(fd::CHUNK_COUNT)) {
        usage_error("damage: more rows to destroy than the image has");
        return EXIT_USAGE_OR_IO;
    }

    Bytes physical;
    std::string reason;
    if (!read_file(input, fd::IMAGE_SIZE, physical, reason)) {
        show_error(input, reason);
        return EXIT_USAGE_OR_IO;
    }
    // The steps below index the buffer up to IMAGE_SIZE without further checks, so a shorter file
    // must stop here.
    if (physical.size() != static_cast<std::size_t>(fd::IMAGE_SIZE)) {
        show_error(input, "not a 1.44 MB image (" + std::to_string(physical.size()) + " bytes)");
        return EXIT_USAGE_OR_IO;
    }

    // One generator serves every random choice, in a fixed order: symbol errors, then rows, then
    // the bytes of the rows. Adding, dropping or moving a draw changes the damage that a given
    // seed produces.
    std::mt19937 rng(static_cast<std::uint32_t>(seed));
    if (errors > 0) {
        // Errors are counted per block, so they are placed in the deinterleaved image, where
        // block_at finds a block's symbols side by side, and the result is interleaved again
        // afterwards.
        Bytes logical(fd::IMAGE_SIZE);
        fd::deinterleave_image(physical.data(), logical.data());
        for (int k = 0; k < fd::BLOCK_COUNT; k++) {
            int pos[255];
            for (int t = 0; t < 255; t++) pos[t] = t;
            unsigned char* block = fd::block_at(logical.data(), k);
            for (std::uint64_t e = 0; e < errors; e++) {
                // a partial Fisher-Yates shuffle: distinct positions
                const std::uint32_t j = static_cast<std::uint32_t>(e) + below(rng, 255 - static_cast<std::uint32_t>(e));
                std::swap(pos[e], pos[j]);
                // XOR with 1 to 255, never 0, so the symbol is sure to change; as positions do not
                // repeat, no later error can undo it.
                block[pos[e]] ^= static_cast<unsigned char>(1 + below(rng, 255));
            }
        }
        fd::interleave_image(logical.data(), physical.data());
    }
    // Rows named with --rows are left out, so --random-rows adds exactly N further ones.
    std::vector<int> spare;
    for (int n = 0; n < fd::CHUNK_COUNT; n++) {
        if (!chunks.count(n)) spare.push_back(n);
    }
    // The same partial shuffle over the spare rows. The check on the total keeps spare.size() - i
    // at 1 or more, so below never divides by zero.
    for (std::uint64_t i = 0; i < random_chunks; i++) {
        const std::uint32_t j = static_cast<std::uint32_t>(i) + below(rng, static_cast<std::uint32_t>(spare.size() - i));
        std::swap(spare[i], spare[j]);
        chunks.insert(spare[i]);
    }
    // Runs after the symbol errors, so a destroyed row holds only random bytes. Rows are filled in
    // ascending order, not in the order drawn, and the bytes depend on that.
    for (int n : chunks) {
        for (int c = 0; c < fd::CHUNK_SIZE; c++) physical[n * fd::CHUNK_SIZE + c] = static_cast<unsigned char>(rng());
    }

    if (!write_file_atomically(output, physical, force, reason)) {
        show_error(output, reason);
        return EXIT_USAGE_OR_IO;
    }
    // The list and the count include the rows drawn at random, since those were inserted into
    // chunks too.
    std::printf("Damaged %s into %s: destroyed rows %s (%zu); %d symbol errors in every block; seed %lu\n",
                input.c_str(), output.c_str(), join(chunks).c_str(), chunks.size(), static_cast<int>(errors),
                static_cast<unsigned long>(seed));
    return EXIT_DONE;
}

}  // namespace fdtool
