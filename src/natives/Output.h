// print, prin, probe, mold, form and to-hex.
#pragma once

#include "natives/Native.h"

namespace tovan {

NativeGroup output_natives();

} // namespace tovan
