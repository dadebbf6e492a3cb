// Stack depth measurement by address: the distance between the base recorded
// at start-up and a local of the caller.
#include "platform/Stack.h"

#include <sys/resource.h>

#include <cstdint>

namespace tovan {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The address checker can only clean up after an exception that unwinds
// less than 64 MB of stack, so its builds keep the stack smaller.
constexpr uintptr_t max_budget = 48ull * 1024 * 1024;
#else
constexpr uintptr_t max_budget = 120ull * 1024 * 1024;
#endif

uintptr_t here() {
    volatile char marker = 0;
    return reinterpret_cast<uintptr_t>(&marker);
}

} // namespace

uintptr_t g_stack_floor = 0;

void stack_init() {
    uintptr_t base = here();
    g_stack_floor = base - 6 * 1024 * 1024;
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
    if (limit > max_budget) limit = max_budget;
    g_stack_floor = base - (limit - limit / 8);
}

} // namespace tovan
