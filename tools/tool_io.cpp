#include "tools/tool_io.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "io/input_file.h"
#include "io/platform.h"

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
    if (!fd::read_regular_file(path.c_str(), max_size, text, reason)) return false;
    out.assign(text.begin(), text.end());
    return true;
}

namespace {

// Creates and holds a new file beside path under a name of its own; its
// mode is what the umask gives a new file.
bool create_temporary_beside(const std::string& path, std::string& temp, fd::HeldFile& file) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 rng(device() ^ static_cast<std::uint32_t>(
                                    std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; attempt++) {
        temp = path + ".tmp-";
        for (int i = 0; i < 6; i++) temp += letters[rng() % (sizeof letters - 1)];
        if (fd::path_state(temp.c_str()) != fd::PathState::absent) continue;
        switch (fd::hold_new_file(temp.c_str(), file)) {
        case fd::HoldStatus::held:
            return true;
        case fd::HoldStatus::in_the_way:
            continue;
        case fd::HoldStatus::failed:
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

}  // namespace

bool write_file_atomically(const std::string& path, const Bytes& bytes, bool replace, std::string& reason) {
    if (!replace && path_exists(path)) {
        reason = "it exists already (use --force to replace it)";
        return false;
    }
    std::string temp;
    fd::HeldFile file;
    if (!create_temporary_beside(path, temp, file)) {
        reason = std::strerror(errno);
        return false;
    }
    // the first failure's errno is the reason
    int err = 0;
    const auto failed = [&err] {
        if (err == 0) err = errno != 0 ? errno : EIO;
    };
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream) != bytes.size() || !fd::flush_to_disk(file)) failed();
    if (!fd::release_file(file)) failed();
    if (err == 0) {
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

bool path_exists(const std::string& path) { return fd::path_state(path.c_str()) != fd::PathState::absent; }

bool parse_number(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > max) return false;
    value = v;
    return true;
}

}  // namespace fdtool
