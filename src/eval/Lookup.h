// Word lookup with the answer remembered in the word cell. An unbound word
// remembers where in the global context it was found, starting from a given
// context; a bound word found in its own context remembers its entry there.
// Either holds until an entry of that name is added to or dropped from any
// context (the name's version). The context kept in the cell also keeps that
// context alive, so its address cannot come back as another context's.
#pragma once

#include "core/Cell.h"
#include "core/Context.h"
#include "core/Symbol.h"
#include "eval/State.h"

namespace tovan {

constexpr int64_t max_cached_entry = 0xFFFF;

// The full lookups, remembering what they find when they can.
[[gnu::noinline]] Cell* lookup_and_remember(const Cell& w, Context* start);
[[gnu::noinline]] Cell* lookup_bound_and_remember(const Cell& w);

inline Cell* lookup_unbound(const Cell& w) {
    Context* start = g_eval.current;
    if ((w.flags & CellLookupCached) && w.b == reinterpret_cast<int64_t>(start) &&
        static_cast<uint32_t>(w.aux) == w.symbol->folded->version) {
        return g_eval.root->values + (w.count | (w.spare << 8));
    }
    return lookup_and_remember(w, start);
}

inline Cell* lookup_bound(const Cell& w) {
    if ((w.flags & CellBoundCached) && w.b == reinterpret_cast<int64_t>(w.binding) &&
        static_cast<uint32_t>(w.aux) == w.symbol->folded->version) {
        return w.binding->values + (w.count | (w.spare << 8));
    }
    return lookup_bound_and_remember(w);
}

// The storage cell a word names (its binding, else the current context
// chain), or null.
inline Cell* lookup_word(const Cell& w) { return w.binding ? lookup_bound(w) : lookup_unbound(w); }

} // namespace tovan
