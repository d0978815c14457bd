#include "tests/support/wine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/failing_disk.h"

namespace fdtest {

namespace {

std::string unix_line_ends(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
    }
    return out;
}

}  // namespace

std::string WinePrefix::unavailable(const std::string& why_not_built) {
    if (!why_not_built.empty()) return "the Windows programs were not built: " + why_not_built;
    if (!have_program("wine")) return "wine is not installed (packages wine, wine32:i386)";
    return "";
}

WinePrefix::WinePrefix() : prefix_(dir_ / "prefix") {
    // The prefix's server runs from before the first program to the end: a
    // server that programs start themselves ends seconds after the last one,
    // and programs started together then race to start the next, or reach
    // one that is going away ("wine client error: ... Connection reset").
    // Five minutes after the last program it ends by itself all the same,
    // should this process be killed before it can stop it.
    const std::vector<std::string> env = {"WINEPREFIX=" + prefix_, "WINEDEBUG=-all"};
    if (mkdir(prefix_.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + prefix_);
    const RunResult server = run_program({"wineserver", "--persistent=300"}, {"", -1, -1, false, env});
    if (server.exit_status != 0) throw std::runtime_error("wineserver --persistent=300 failed: " + server.err);
    const RunResult r = run_program({"wineboot", "-i"}, {"", -1, -1, false, env});
    if (r.exit_status != 0 || access((prefix_ + "/dosdevices").c_str(), F_OK) != 0) {
        stop_server();  // no destructor runs for a prefix that was never made
        throw std::runtime_error("wineboot failed: " + r.err);
    }
}

void WinePrefix::stop_server() const {
    run_program({"wineserver", "-k"}, {"", -1, -1, false, {"WINEPREFIX=" + prefix_}});
}

WinePrefix::~WinePrefix() { stop_server(); }

RunResult WinePrefix::run(const std::string& exe, const std::string& image, RunOptions options,
                          const std::vector<std::string>& args) const {
    // a:: is Wine's raw device for drive A:, "\\.\A:"
    const std::string raw = prefix_ + "/dosdevices/a::";
    // left as it is when it already leads there, for runs side by side
    const auto leads_to_image = [&raw, &image] {
        char linked[4096];
        const ssize_t n = readlink(raw.c_str(), linked, sizeof linked);
        return n >= 0 && std::string(linked, static_cast<std::size_t>(n)) == image;
    };
    if (image.empty() || !leads_to_image()) {
        unlink(raw.c_str());
        unlink((prefix_ + "/dosdevices/a:").c_str());
        // a run beside this one may have made the same link meanwhile
        if (!image.empty() && symlink(image.c_str(), raw.c_str()) != 0 && !leads_to_image())
            throw std::runtime_error("cannot link " + raw);
    }
    options.env.push_back("WINEPREFIX=" + prefix_);
    options.env.push_back("WINEDEBUG=-all");
    std::vector<std::string> argv = {"wine", exe};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run_program(argv, options);
    r.out = unix_line_ends(r.out);
    r.err = unix_line_ends(r.err);
    return r;
}

}  // namespace fdtest
