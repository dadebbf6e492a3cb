// The colour-space natives rgb-to-hsv and hsv-to-rgb.
#pragma once

#include "natives/Native.h"

namespace tovan {

NativeGroup image_natives();

} // namespace tovan
