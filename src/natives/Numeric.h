// Numeric natives: round, random (and its seed), trigonometry in degrees,
// logarithms, exp and square-root.
#pragma once

#include "natives/Native.h"

namespace tovan {

// round random random/seed sine cosine tangent arcsine arccosine arctangent
// square-root exp log-e log-10 log-2
NativeGroup numeric_natives();

} // namespace tovan
