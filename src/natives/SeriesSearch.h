// Search natives: find and select over strings, binaries, blocks and parens.
#pragma once

#include "natives/Native.h"

namespace tovan {

// find select
NativeGroup series_search_natives();

} // namespace tovan
