#include "driver/default_device.h"

namespace fd {

const char* const DEFAULT_DEVICE = "A:";

}  // namespace fd
