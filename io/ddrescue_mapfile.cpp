/*
 * Reads a ddrescue mapfile and marks in an UnreadableMap the sectors it does not list as finished.
 * load_ddrescue_mapfile fetches the text and parse_ddrescue_mapfile takes it line by line: first
 * the current position line, then areas that must follow one another from byte 0 without a gap and
 * reach at least the end of the image. The first line that breaks a rule ends the parse with a
 * message naming it, and the caller's map is written only when the whole text has passed.
 */
#include "io/ddrescue_mapfile.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "io/input_file.h"

namespace fd {

namespace {

// A mapfile of a diskette is a few lines; anything this large is not one.
constexpr std::int64_t MAX_MAPFILE_SIZE = 16L * 1024 * 1024;
// Low enough that the sum of two accepted numbers, at most 2^63, still fits in 64 bits.
constexpr std::uint64_t MAX_POSITION = std::uint64_t{1} << 62;

enum class Number { ok, malformed, too_large };

// A decimal or 0x hex number of at most MAX_POSITION.  Each step is checked
// before it is taken, so that no number wraps around 2^64 into one that fits.
Number parse_number(const std::string& text, std::uint64_t& value) {
    std::size_t i = 0;
    std::uint64_t base = 10;
    // A bare "0x" is too short for the prefix, so it is parsed as decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i == text.size()) return Number::malformed;
    bool fits = true;
    value = 0;
    for (; i < text.size(); i++) {
        const char c = text[i];
        std::uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint64_t>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        else
            return Number::malformed;
        // Dividing the limit instead of multiplying the value avoids overflow. In decimal,
        // 461168601842738790 may still take a 4, which gives exactly 2^62, but not a 5. Once a
        // number is too large the scan goes on, so that a bad character later in it still makes it
        // malformed.
        if (fits && value <= (MAX_POSITION - digit) / base)
            value = value * base + digit;
        else
            fits = false;
    }
    return fits ? Number::ok : Number::too_large;
}

bool is_number(const std::string& text, std::uint64_t& value) { return parse_number(text, value) == Number::ok; }

// The first of fields that is a number too large for any device, or nullptr.
const std::string* too_large_number(const std::vector<std::string>& fields) {
    for (const std::string& f : fields) {
        std::uint64_t v;
        if (parse_number(f, v) == Number::too_large) return &f;
    }
    return nullptr;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

bool is_one_of(const std::string& field, const char* chars) {
    return field.size() == 1 && std::strchr(chars, field[0]) != nullptr;
}

std::string at_line(int n, const std::string& what) { return "line " + std::to_string(n) + ": " + what; }

}  // namespace

bool parse_ddrescue_mapfile(const std::string& text, UnreadableMap& bad, std::string& error) {
    UnreadableMap marked;
    bool have_current = false;
    std::uint64_t end = 0;  // where the areas so far end
    std::istringstream lines(text);
    int n = 0;
    for (std::string line; std::getline(lines, line);) {
        n++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> f = fields_of(line);
        // Splitting on whitespace never yields an empty field, so f[0][0] exists once f is not
        // empty.
        if (f.empty() || f[0][0] == '#') continue;
        // Checked before the shape of the line, so that an oversized number gets its own message
        // and not the general one about the format.
        if (const std::string* big = too_large_number(f)) {
            error = at_line(n, "the number " + *big + " is larger than any device");
            return false;
        }
        if (!have_current) {
            // current_pos current_status [current_pass]
            std::uint64_t pos, pass;
            // F and G are accepted here but not as the status of an area below. The pass is
            // checked for form and then dropped, as are the position and status.
            if (f.size() < 2 || f.size() > 3 || !is_number(f[0], pos) || !is_one_of(f[1], "?*/-FG+") ||
                (f.size() == 3 && !is_number(f[2], pass))) {
                error = at_line(n, "expected the current position line 'pos status [pass]'");
                return false;
            }
            have_current = true;
            continue;
        }
        std::uint64_t pos, size;
        if (f.size() != 3 || !is_number(f[0], pos) || !is_number(f[1], size) || !is_one_of(f[2], "?*/-+")) {
            error = at_line(n, "expected an area line 'pos size status' (status one of ? * / - +)");
            return false;
        }
        // With end starting at 0, this rules out gaps, overlaps and areas out of order, so every
        // byte before end has exactly one status.
        if (pos != end) {
            error = at_line(n, "the area does not start where the one before it ends");
            return false;
        }
        if (size == 0) {
            error = at_line(n, "an area of size 0");
            return false;
        }
        end = pos + size;
        if (end > MAX_POSITION) {
            error = at_line(n, "the area ends past any device");
            return false;
        }
        // Any status but finished counts as unread, including areas not tried yet.
        if (f[2][0] != static_cast<char>(MapfileStatus::finished))
            for_each_sector_of_bytes(pos, size, [&marked](std::int32_t s) { marked.mark_sector(s); });
    }
    if (!have_current) {
        error = "no current position line and no areas";
        return false;
    }
    // Also catches a file with a current position line and no areas, where end is still 0. Areas
    // may run past the image, but may not stop short of it.
    if (end < static_cast<std::uint64_t>(IMAGE_SIZE)) {
        error = "its areas end at byte " + std::to_string(end) + ", short of the image's " + std::to_string(IMAGE_SIZE);
        return false;
    }
    // Marks were collected in a local map until now, so a failed parse leaves the caller's map as
    // it was.
    bad = marked;
    return true;
}

bool load_ddrescue_mapfile(const char* path, UnreadableMap& bad, std::string& error) {
    std::string text;
    if (!read_regular_file(path, MAX_MAPFILE_SIZE, text, error)) return false;
    return parse_ddrescue_mapfile(text, bad, error);
}

}  // namespace fd
