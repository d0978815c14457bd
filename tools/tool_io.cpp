#include "tools/tool_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

bool write_file_atomically(const std::string& path, const Bytes& bytes, bool replace, std::string& reason) {
    if (!replace && path_exists(path)) {
        reason = "it exists already (use --force to replace it)";
        return false;
    }
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // the first failure's errno is the reason
    int err = 0;
    std::size_t done = 0;
    while (err == 0 && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else if (n == 0) err = EIO;
        else done += static_cast<std::size_t>(n);
    }
    if (err == 0 && (fchmod(fd, 0644) != 0 || fsync(fd) != 0)) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0) {
        const bool renamed =
            replace ? std::rename(temp.c_str(), path.c_str()) == 0 : fd::rename_no_replace(temp.c_str(), path.c_str());
        if (!renamed) err = errno;
    }
    const bool ok = err == 0;
    if (!ok) {
        reason = err == EEXIST ? "it exists already (use --force to replace it)" : std::strerror(err);
        unlink(temp.c_str());
    }
    return ok;
}

bool path_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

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
