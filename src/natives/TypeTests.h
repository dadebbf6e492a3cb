// Type predicates (integer? .. port?) and type?.
#pragma once

#include "natives/Native.h"

namespace tovan {

// type? and every predicate of the native table that tests a value's type
NativeGroup type_test_natives();

} // namespace tovan
