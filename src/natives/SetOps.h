// Set operations over blocks and bitsets: unique, union, intersect,
// difference and exclude.
#pragma once

#include "natives/Native.h"

namespace tovan {

// unique union intersect difference exclude
NativeGroup set_natives();

} // namespace tovan
