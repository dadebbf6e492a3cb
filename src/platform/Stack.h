// Guards the native stack: deep recursion in scripts is reported as an error
// before the process runs out of stack.
#pragma once

namespace tovan {

// Records the stack base (call early in main) and raises the soft stack limit
// so deep but legitimate recursion fits.
void stack_init();
// True when the stack in use is close to the limit.
bool stack_exhausted();

} // namespace tovan
