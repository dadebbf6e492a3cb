// Natives that make and call functions: func, does, native, action, op,
// routine, apply, infix, and make for function! values.
#pragma once

#include "natives/Native.h"

namespace tovan {

NativeGroup function_natives();

} // namespace tovan
