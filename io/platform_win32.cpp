/*
 * Windows side of the platform rules; prepare_process changes nothing and reports success.
 */
#include <io.h>

#include <cstdio>

#include "io/platform.h"

namespace fd {

const NameRules PLATFORM_NAME_RULES = NameRules::windows;

bool stream_is_console(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

bool prepare_process() { return true; }

// The colon ends a drive prefix: A:disk.img gives disk.img.
const char* const PATH_SEPARATORS = "/\\:";

}  // namespace fd
