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

// The entry a word cell remembers for the context `key` (the start context
// of an unbound word, the binding of a bound one), or -1 when it remembers
// none or the name's entries changed since. A word's binding changes only
// through rebind_word, which drops what it remembered, so a remembered start
// context of an unbound word is never taken for a binding.
inline int32_t remembered_entry(const Cell& w, const Context* key) {
    if (w.b == reinterpret_cast<int64_t>(key) && static_cast<uint32_t>(w.aux) == w.symbol->version) {
        return w.count | (w.spare << 8);
    }
    return -1;
}

// Makes the word cell remember `entry` for `key`.
inline void remember_entry(const Cell& w, const Context* key, int32_t entry) {
    if (entry > max_cached_entry) return;
    Cell& cell = const_cast<Cell&>(w);
    cell.b = reinterpret_cast<int64_t>(key);
    cell.aux = static_cast<int32_t>(w.symbol->version);
    cell.count = static_cast<uint8_t>(entry);
    cell.spare = static_cast<uint8_t>(entry >> 8);
}

// A remembered entry is a slot of a live context: never null, which lets the
// caller's test for a word found nowhere drop out of the usual path.
inline Cell* remembered_slot(Context* ctx, int32_t e) {
    Cell* slot = ctx->values + e;
    if (!slot) __builtin_unreachable();
    return slot;
}

// What a word remembers, without a full lookup: its storage cell, or null
// when it remembers nothing for where it is looked up.
[[gnu::always_inline]] inline Cell* remembered_cell(const Cell& w) {
    Context* binding = w.binding;
    const int32_t e = remembered_entry(w, binding ? binding : g_eval.current);
    return e < 0 ? nullptr : (binding ? binding : g_eval.root)->values + e;
}

// The integer an operand at `at` stands for, written out or held by a word
// that remembers its cell, or null.
[[gnu::always_inline]] inline const Cell* remembered_integer(const Cell* at) {
    if (at->type == Type::Integer) return at;
    if (at->type != Type::Word) return nullptr;
    const Cell* held = remembered_cell(*at);
    return held && held->type == Type::Integer ? held : nullptr;
}

// The lookups below, always written in place: for the few hot places where
// the compiler would otherwise call them.
[[gnu::always_inline]] inline Cell* lookup_unbound_here(const Cell& w) {
    Context* start = g_eval.current;
    int32_t e = remembered_entry(w, start);
    return e >= 0 ? remembered_slot(g_eval.root, e) : lookup_and_remember(w, start);
}

[[gnu::always_inline]] inline Cell* lookup_bound_here(const Cell& w) {
    int32_t e = remembered_entry(w, w.binding);
    return e >= 0 ? remembered_slot(w.binding, e) : lookup_bound_and_remember(w);
}

[[gnu::always_inline]] inline Cell* lookup_word_here(const Cell& w) {
    return w.binding ? lookup_bound_here(w) : lookup_unbound_here(w);
}

inline Cell* lookup_unbound(const Cell& w) { return lookup_unbound_here(w); }

inline Cell* lookup_bound(const Cell& w) { return lookup_bound_here(w); }

// The storage cell a word names (its binding, else the current context
// chain), or null.
inline Cell* lookup_word(const Cell& w) { return w.binding ? lookup_bound(w) : lookup_unbound(w); }

} // namespace tovan
