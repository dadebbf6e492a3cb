// Guards the native stack: deep recursion in scripts is reported as an error
// before the process runs out of stack.
#pragma once

#include <cstdint>

namespace tovan {

// Records the stack base (call early in main) and raises the soft stack limit
// so deep but legitimate recursion fits.
void stack_init();

extern uintptr_t g_stack_floor; // lowest address the stack may reach, 0 before init

// True when the stack in use is close to the limit.
inline bool stack_exhausted() {
    char marker;
    return reinterpret_cast<uintptr_t>(&marker) < g_stack_floor;
}

} // namespace tovan
