// Natives about the process itself, and the natives whose defined behaviour
// is to return their argument, none, true or false.
#pragma once

#include "natives/Native.h"

namespace tovan {

NativeGroup system_natives();

} // namespace tovan
