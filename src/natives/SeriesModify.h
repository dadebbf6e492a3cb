// Modification natives: insert, append, change, remove, copy, reverse and
// the line-marker natives.
#pragma once

#include "natives/Native.h"

namespace tovan {

// insert append change remove copy reverse new-line new-line?
NativeGroup series_modify_natives();

} // namespace tovan
