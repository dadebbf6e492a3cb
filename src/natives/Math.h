// Arithmetic and logic natives: the six arithmetic operations, negate,
// absolute, the truth operators and the number predicates.
#pragma once

#include "natives/Native.h"

namespace tovan {

// add subtract multiply divide remainder power negate absolute and~ or~ xor~
// not even? odd? zero? positive? negative?
NativeGroup math_natives();

} // namespace tovan
