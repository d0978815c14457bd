/*
 * Names the first floppy drive by its usual Linux device node.
 */
#include "driver/default_device.h"

namespace fd {

const char* const DEFAULT_DEVICE = "/dev/fd0";

}  // namespace fd
