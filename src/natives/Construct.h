// `make`: new values from a datatype and a spec, or from a prototype value.
#pragma once

#include "natives/Native.h"

namespace tovan {

// make
NativeGroup construct_natives();

} // namespace tovan
