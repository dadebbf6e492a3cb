// Path text natives: host form conversions, clean-path, split-path, dirize
// and suffix?.
#pragma once

#include "natives/Native.h"

namespace tovan {

NativeGroup path_natives();

} // namespace tovan
