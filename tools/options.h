// The command line of one fdtool command: its options, each at most once,
// and its operands.  Each command lists what it takes in one table.
#ifndef FDRECOVER_TOOLS_OPTIONS_H
#define FDRECOVER_TOOLS_OPTIONS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace fdtool {

enum class OptionKind {
    flag,   // takes no value: --force
    value,  // takes the next argument as it stands, "" included: --name NAME
    file,   // takes the next argument, a file name, which may not be empty: --svg FILE
};

struct OptionSpec {
    const char* name;   // "--output"; the name the command asks for
    const char* alias;  // "-o", or nullptr
    OptionKind kind;
};

struct CommandLine {
    std::vector<std::string> operands;           // the arguments that are no option, in order
    std::map<std::string, std::string> values;   // by OptionSpec::name; a flag's value is ""

    bool given(const std::string& name) const { return values.count(name) != 0; }
    // The option's value, or "" when it was not given.
    std::string value(const std::string& name) const;
};

enum class ParseStatus {
    parsed,
    help,     // --help or -h came first of anything wrong: the command prints its help
    refused,  // the reason is given, in the form "COMMAND: what is wrong"
};

// Reads args (what follows the command's name) in order against specs.
// Refused: an argument starting with '-' that names no option, or an option
// without its value ("unknown option or missing value '--svg'"); an option
// given twice, under either of its names; an empty file name.  Anything not
// starting with '-' is an operand; "-" alone is refused as an option.
ParseStatus parse_options(const std::string& command, const Args& args, const std::vector<OptionSpec>& specs,
                          CommandLine& line, std::string& reason);

// parse_options with its two endings said: help printed on standard output,
// or the refusal said as a usage error.  The exit status when the command
// ends there; nothing when the line was parsed into line.
std::optional<int> parse_command_line(const std::string& command, const Args& args,
                                      const std::vector<OptionSpec>& specs, const char* help, CommandLine& line);

}  // namespace fdtool

#endif
