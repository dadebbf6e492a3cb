// The help native the console offers before the library's own help exists.
#pragma once

#include "natives/Native.h"

namespace tovan {

NativeGroup help_natives();

} // namespace tovan
