// Position and access natives: movement within a series, position queries,
// element reads and writes, the ordinals and clear.
#pragma once

#include "natives/Native.h"

namespace tovan {

// head tail next back skip at index? head? tail? empty? length? series? pick
// poke first second third fourth fifth sixth seventh eighth ninth tenth last
// clear
NativeGroup series_access_natives();

} // namespace tovan
