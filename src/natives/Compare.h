// Comparison natives: equality, ordering, same?, minimum and maximum of two
// values and the extreme element of a series.
#pragma once

#include "natives/Native.h"

namespace tovan {

// equal? not-equal? strict-equal? strict-not-equal? same? lesser? greater?
// lesser-or-equal? greater-or-equal? minimum maximum minimum-of maximum-of
NativeGroup compare_natives();

} // namespace tovan
