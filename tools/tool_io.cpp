/*
 * Gives the commands their shared error output, file access and small text helpers. The file
 * functions print nothing: they return false with a reason, which the caller passes to show_error.
 * Writing goes through output_allowed, then a temporary file that is filled, flushed, released and
 * renamed, and a failure after its creation ends in its removal. Many reasons come from errno, so
 * it has to be read before another call can change it.
 */
#include "tools/tool_io.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "io/held_file.h"
#include "io/input_file.h"
#include "io/output_files.h"

namespace fdtool {

void show_error(const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "fdtool: %s%s%s\n", what.c_str(), reason.empty() ? "" : ": ", reason.c_str());
}

void usage_error(const std::string& what) {
    show_error(what);
    std::fprintf(stderr, "Try 'fdtool --help' for more information.\n");
}

bool read_file(const std::string& path, std::int64_t max_size, Bytes& out, std::string& reason) {
    std::string text;
    // Returning before the assign leaves out untouched on failure.
    if (!fd::read_regular_file(path.c_str(), max_size, text, reason)) return false;
    out.assign(text.begin(), text.end());
    return true;
}

namespace {

// Creates and holds a new file beside path under a name of its own; its
// mode is what the umask gives a new file.  On failure the reason is given.
bool create_temporary_beside(const std::string& path, std::string& temp, fd::HeldFile& file, std::string& reason) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // The clock is mixed in because std::random_device may be deterministic on some
    // implementations, which would repeat the same names in every run.
    std::mt19937 rng(device() ^ static_cast<std::uint32_t>(
                                    std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; attempt++) {
        // Extending path itself keeps the temporary file in the same directory, so the later
        // rename does not have to cross file systems.
        temp = path + ".tmp-";
        // sizeof counts the terminating null, so 37 - 1 = 36 and the index stays in 0 .. 35.
        for (int i = 0; i < 6; i++) temp += letters[rng() % (sizeof letters - 1)];
        const fd::PathState state = fd::path_state(temp.c_str());
        if (state == fd::PathState::unknown) {
            reason = std::strerror(errno);
            return false;
        }
        if (state != fd::PathState::absent) continue;
        switch (fd::hold_new_file(temp.c_str(), file)) {
        case fd::HoldStatus::held:
            return true;
        // The name was taken after path_state found it absent. The continue belongs to the for
        // loop, so a new name is drawn.
        case fd::HoldStatus::in_the_way:
            continue;
        case fd::HoldStatus::failed:
            reason = std::strerror(errno);
            return false;
        }
    }
    reason = "no free name for a temporary file beside it";
    return false;
}

}  // namespace

bool write_file_atomically(const std::string& path, const Bytes& bytes, bool replace, std::string& reason) {
    if (!output_allowed(path, replace, reason)) return false;
    std::string temp;
    fd::HeldFile file;
    if (!create_temporary_beside(path, temp, file, reason)) return false;
    // the first failure's errno is the reason
    int err = 0;
    const auto failed = [&err] {
        // EIO stands in when a call fails without setting errno; otherwise err would stay 0 and
        // the failure would pass for success.
        if (err == 0) err = errno != 0 ? errno : EIO;
    };
    errno = 0;
    // A short write skips the flush, so errno still belongs to the write.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream) != bytes.size() || !fd::flush_to_disk(file)) failed();
    // Runs after a failed write too, so the file is no longer held when it is renamed or removed.
    if (!fd::release_file(file)) failed();
    if (err == 0) {
        // Something may have taken path since output_allowed looked. Without replace this rename
        // refuses it, and EEXIST then gives the same message as the early check.
        const bool renamed = replace ? fd::rename_replacing(temp.c_str(), path.c_str())
                                     : fd::rename_no_replace(temp.c_str(), path.c_str());
        if (!renamed) failed();
    }
    const bool ok = err == 0;
    if (!ok) {
        reason = err == EEXIST ? "it exists already (use --force to replace it)" : std::strerror(err);
        std::remove(temp.c_str());
    }
    return ok;
}

bool output_allowed(const std::string& path, bool replace, std::string& reason) {
    switch (fd::name_kind(path.c_str())) {
    case fd::NameKind::absent:
        return true;
    case fd::NameKind::regular_file:
    case fd::NameKind::link:
        if (replace) return true;
        reason = "it exists already (use --force to replace it)";
        return false;
    case fd::NameKind::device:
        reason = "not a regular file (use --device to write a device)";
        return false;
    case fd::NameKind::other:
        reason = "not a regular file";
        return false;
    case fd::NameKind::unknown:
        reason = std::strerror(errno);
        return false;
    }
    // Reached only by a value outside the cases above, which is refused.
    reason = "not a regular file";
    return false;
}

std::string shared_text(const char* text, const std::vector<std::string>& values) {
    std::string s = text;
    std::size_t at = 0;
    for (const std::string& value : values) {
        at = s.find("%s", at);
        if (at == std::string::npos) break;
        s.replace(at, 2, value);
        // Steps over the inserted text, so a "%s" inside a value is not filled: "%s: %s" with
        // "a%sb" and "c" gives "a%sb: c". Surplus values are ignored, and a "%s" without a value
        // stays.
        at += value.size();
    }
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::string plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool parse_number(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    // Nineteen digits reach at most 9,999,999,999,999,999,999, which fits 64 bits, so the loop
    // cannot wrap around before the max test. Leading zeros count towards the length.
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > max) return false;
    // Set only on success; a refused text leaves the caller's value alone.
    value = v;
    return true;
}

}  // namespace fdtool
