// The one shape every native has, and the argument helpers natives use
// (header-only, so every layer that defines natives can use it).
// A native receives its argument slots laid out by its argument text
// (arguments, then per refinement a flag slot and its arguments) and writes
// one result cell.
#pragma once

#include <cstdint>
#include <string>

#include "core/Cell.h"
#include "core/Error.h"
#include "core/Function.h"

namespace tovan {

struct NativeBinding {
    const char* name; // the native-table name
    NativeFn fn;
};

// A view of one file's native bindings; each natives file exposes one.
struct NativeGroup {
    const NativeBinding* entries;
    int count;
};

// True when a refinement's flag slot is set.
inline bool refinement_used(const Cell* args, int count, int slot) {
    return slot < count && args[slot].type == Type::Logic && args[slot].c != 0;
}

// Raises expect-arg naming the native and the argument.
[[noreturn]] inline void raise_expect_arg(const char* native, const char* argument) {
    raise_error("expect-arg", native, argument);
}

// The truth rule: none! and unset! are false, a logic! is its value,
// everything else is true.
inline bool is_truthy(const Cell& v) {
    if (v.type == Type::None || v.type == Type::Unset) return false;
    if (v.type == Type::Logic) return v.c != 0;
    return true;
}

} // namespace tovan
