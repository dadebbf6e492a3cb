// The sort native: a stable in-place sort of blocks and parens.
#pragma once

#include "natives/Native.h"

namespace tovan {

// sort
NativeGroup sort_natives();

} // namespace tovan
