// The native table: the 329 built-in names with their argument texts and
// entry points, in the language's fixed order. A native's position is its
// native index; the entry points are attached once at start-up from the
// per-file binding groups of the natives.
#pragma once

#include "natives/Native.h"

namespace tovan {

struct NativeEntry {
    const char* name; // the native's word, exactly as the language spells it
    const char* args; // argument list in source form ('word, :word, /refinement)
    NativeFn fn;      // null until a group supplying the name is attached
};

int native_table_size(); // 329
// With the host services that follow the language's entries.
int native_table_total();
// The entry at `index`, which must lie in [0, native_table_total()).
const NativeEntry& native_entry(int index);
// Position of the first entry with exactly this name (case-sensitive), or -1.
int find_native_index(const char* name);

// Sets the entry point of every entry named by a binding of the group (a
// name that occurs twice in the table gets the one function in both
// places). Returns the number of bindings whose name is not in the table.
int native_table_attach(NativeGroup group);

} // namespace tovan
