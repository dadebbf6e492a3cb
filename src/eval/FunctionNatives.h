// Natives that make and call functions: func, does, native, action, op,
// routine, apply and infix (make function! is part of make).
#pragma once

#include "natives/Native.h"

namespace tovan {

NativeGroup function_natives();

} // namespace tovan
