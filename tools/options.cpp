/*
 * Parses the arguments of one command against its option table in a single pass from left to
 * right. parse_options fills the CommandLine and stops at the first help request or refusal, so
 * line may then be partly filled; parse_command_line wraps it, says the outcome and turns it into
 * an exit status.
 */
#include "tools/options.h"

#include <cstdio>

#include "tools/exit_status.h"
#include "tools/tool_io.h"

namespace fdtool {

std::string CommandLine::value(const std::string& name) const {
    // find is used because a lookup with operator[] would insert the name and make given() true.
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

ParseStatus parse_options(const std::string& command, const Args& args, const std::vector<OptionSpec>& specs,
                          CommandLine& line, std::string& reason) {
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") return ParseStatus::help;
        if (a.empty() || a[0] != '-') {
            line.operands.push_back(a);
            continue;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : specs) {
            if (a == s.name || (s.alias != nullptr && a == s.alias)) spec = &s;
        }
        const bool has_value = i + 1 < args.size();
        // The next argument is taken as the value whatever it looks like, so "--svg --help" names
        // a file called "--help".
        if (spec == nullptr || (spec->kind != OptionKind::flag && !has_value)) {
            reason = command + ": unknown option or missing value '" + a + "'";
            return ParseStatus::refused;
        }
        // Values are kept under the main name, so an option and its alias count as the same one.
        if (line.given(spec->name)) {
            reason = command + ": " + (spec->alias != nullptr ? std::string(spec->alias) + "/" : "") + spec->name +
                     " given twice";
            return ParseStatus::refused;
        }
        std::string value;
        // Stepping i past the value keeps it from being read again as an operand or option.
        if (spec->kind != OptionKind::flag) value = args[++i];
        if (spec->kind == OptionKind::file && value.empty()) {
            reason = command + ": " + a + " needs a file name, not ''";
            return ParseStatus::refused;
        }
        line.values[spec->name] = value;
    }
    return ParseStatus::parsed;
}

std::optional<int> parse_command_line(const std::string& command, const Args& args,
                                      const std::vector<OptionSpec>& specs, const char* help, CommandLine& line) {
    std::string refusal;
    switch (parse_options(command, args, specs, line, refusal)) {
    case ParseStatus::help:
        std::fputs(help, stdout);
        return EXIT_DONE;
    case ParseStatus::refused:
        usage_error(refusal);
        return EXIT_USAGE_OR_IO;
    case ParseStatus::parsed:
        break;
    }
    return std::nullopt;
}

}  // namespace fdtool
