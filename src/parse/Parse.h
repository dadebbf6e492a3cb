// The parse dialect: matching strings, binaries and blocks against rule
// blocks, and splitting text in split mode.
#pragma once

#include "natives/Native.h"

namespace tovan {

// parse and complement.
NativeGroup parse_natives();

} // namespace tovan
