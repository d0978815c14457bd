// fdtool's commands; each takes its own arguments (after the command name)
// and returns an exit status.
#ifndef FDRECOVER_TOOLS_COMMANDS_H
#define FDRECOVER_TOOLS_COMMANDS_H

#include <string>
#include <vector>

namespace fdtool {

using Args = std::vector<std::string>;

int record_command(const Args& args);
int inspect_command(const Args& args);
int damage_command(const Args& args);

}  // namespace fdtool

#endif
