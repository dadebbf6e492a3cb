// Stack depth measurement by address: the distance between the base recorded
// at start-up and a local of the caller.
#include "platform/Stack.h"

#include <sys/resource.h>

#include <cstdint>

namespace tovan {

namespace {

uintptr_t stack_base = 0;
uintptr_t stack_budget = 6 * 1024 * 1024; // bytes usable below the base

uintptr_t here() {
    volatile char marker = 0;
    return reinterpret_cast<uintptr_t>(&marker);
}

} // namespace

void stack_init() {
    stack_base = here();
    rlimit rl;
    if (getrlimit(RLIMIT_STACK, &rl) != 0) return;
    const rlim_t wanted = 256ull * 1024 * 1024;
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < wanted) {
        rlim_t target = (rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= wanted) ? wanted : rl.rlim_max;
        rlimit raised{target, rl.rlim_max};
        if (setrlimit(RLIMIT_STACK, &raised) == 0) rl.rlim_cur = target;
    }
    // The stack below the initial mapping is only guaranteed up to the limit
    // in force at exec time plus the gap the kernel leaves; stay well inside.
    uintptr_t limit = rl.rlim_cur == RLIM_INFINITY ? wanted : rl.rlim_cur;
    if (limit > 120ull * 1024 * 1024) limit = 120ull * 1024 * 1024;
    stack_budget = limit - limit / 8;
}

bool stack_exhausted() {
    if (!stack_base) return false;
    uintptr_t now = here();
    return now < stack_base && stack_base - now > stack_budget;
}

} // namespace tovan
