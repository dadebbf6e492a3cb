// Environment variables and starting programs.
#pragma once

#include "natives/Native.h"

namespace tovan {

NativeGroup host_natives();

} // namespace tovan
