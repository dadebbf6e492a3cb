// String utilities: trimming, splitting, case mapping, hex and base
// encodings, shared string/binary views, shift and the join family.
#pragma once

#include "natives/Native.h"

namespace tovan {

// trim split uppercase lowercase dehex enbase debase as-string as-binary
// shift entab detab join rejoin reform
NativeGroup string_natives();

} // namespace tovan
