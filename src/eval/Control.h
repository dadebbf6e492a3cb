// Conditionals, loops, block builders, do and use.
#pragma once

#include "natives/Native.h"

namespace tovan {

NativeGroup control_natives();

// Sets a loop variable: the entry found from the word's binding (or the
// current context) up the parents, else a new entry there.
void set_loop_variable(const Cell& word, const Cell& value);

} // namespace tovan
