// The clock native `now`: the current date, time and zone from the host.
#pragma once

#include "natives/Native.h"

namespace tovan {

// now
NativeGroup clock_natives();

} // namespace tovan
