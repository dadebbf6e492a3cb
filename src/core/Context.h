// Contexts: ordered tables of (name, value) entries with an optional parent.
// Lookup ignores letter case and finds the newest entry of a name first; a
// name may occur more than once. Larger contexts keep a hash index from the
// folded symbol to its newest entry so lookup does not scan.
#pragma once

#include <cstdint>

#include "core/Cell.h"
#include "core/Symbol.h"

namespace tovan {

struct IndexSlot {
    const Symbol* key; // folded symbol, null when the slot is free
    int32_t entry;     // newest entry with that name
};

struct Context {
    int32_t count;            // entries in use
    uint32_t capacity : 31;   // entries the arrays hold: 16 at creation, doubled when full
    uint32_t indexed : 1;     // the names array carries a hash index (see below)
    Symbol** names;           // exact names, in insertion order
    Cell* values;             // one cell per entry
    Context* parent;          // enclosing context or null
};

// 32 bytes, so that a context with a few values in its own allocation fills
// whole granules of the collector's heap.
static_assert(sizeof(Context) == 32, "contexts stay compact");

// Larger contexts keep an index from the folded symbol to the newest entry,
// open addressing, in the block of their names array, just before the
// names: the slots, then one slot holding the slot count less one in
// `entry`. An index belongs to its names array. A names array read by more
// than one context is never written again (every context over it is full,
// so the next entry moves it to a copy), so neither is its index.
inline const IndexSlot* index_head(const Context* ctx) { return reinterpret_cast<const IndexSlot*>(ctx->names) - 1; }
inline uint32_t index_mask(const IndexSlot* head) { return static_cast<uint32_t>(head->entry); }
inline const IndexSlot* index_slots(const IndexSlot* head) { return head - (index_mask(head) + 1); }

// A new context; `capacity` entries fit before the first doubling (objects
// made from a known field list size it exactly to keep small objects small).
Context* context_new(Context* parent = nullptr, int32_t capacity = 16);
// A new context with the entries of `from` by name; the caller fills every
// value. The names array is shared: both contexts are made full (capacity
// equal to the count), so the first entry of its own moves either to a copy.
Context* context_new_sharing_names(Context* parent, Context* from);
// The same made at `place` (room for a Context) with its values at `values`
// (room for `from->count` cells), both within a block of collected memory
// the caller holds.
Context* context_place_sharing_names(void* place, Cell* values, Context* parent, Context* from);
// The same over a names array given as it is (`count` names, made by
// context_names_new and sealed, never written again), for contexts made alike.
Context* context_place_with_names(void* place, Cell* values, Context* parent, Symbol** names, int32_t count);
// A new context over such an array, every value none.
Context* context_new_with_names(Context* parent, Symbol** names, int32_t count);
// A names array for `count` entries, with room for the index a context of
// that many keeps; context_names_seal builds that index once the names are
// written.
Symbol** context_names_new(int32_t count);
void context_names_seal(Symbol** names, int32_t count);
// Index of the newest entry whose name matches ignoring case, or -1.
inline int32_t context_find_index(const Context* ctx, const Symbol* name) {
    if (!ctx) return -1;
    const Symbol* key = name->folded;
    if (ctx->indexed) {
        const IndexSlot* head = index_head(ctx);
        const uint32_t mask = index_mask(head);
        const IndexSlot* index = index_slots(head);
        uint32_t i = key->hash & mask;
        while (true) {
            const IndexSlot& slot = index[i];
            if (slot.key == key) return slot.entry;
            if (!slot.key) return -1;
            i = (i + 1) & mask;
        }
    }
    for (int32_t e = ctx->count - 1; e >= 0; e--) {
        if (ctx->names[e]->folded == key) return e;
    }
    return -1;
}
// The value cell of the newest matching entry, or null. A null context finds nothing.
Cell* context_find(const Context* ctx, const Symbol* name);
// Appends an entry (duplicates allowed); returns its index.
int32_t context_add(Context* ctx, Symbol* name, const Cell& value);
// Overwrites the newest matching entry or adds one; returns the stored cell.
Cell* context_set(Context* ctx, Symbol* name, const Cell& value);
// Drops entries beyond the first `count` (entries added during a call).
void context_truncate(Context* ctx, int32_t count);
// Searches the context, then each parent in turn.
inline Cell* context_find_chain(const Context* ctx, const Symbol* name) {
    for (; ctx; ctx = ctx->parent) {
        int32_t e = context_find_index(ctx, name);
        if (e >= 0) return ctx->values + e;
    }
    return nullptr;
}
// Called for every store so infix detection can skip names that never held an operator.
void context_note_store(Symbol* name, const Cell& value);

// The symbol flags that make the infix loop look a word up. Normally only
// names that held an operator; once a native already stored somewhere is
// made infix, every name that ever held a native, since any of them may
// hold that record.
extern uint8_t g_infix_candidate_flags;
// Called when a native that may already be stored under other names gets
// its infix flag.
void context_note_late_infix();

// Hook the evaluator installs to tell whether a stored value is an infix
// operator; without it no name is marked.
using InfixTest = bool (*)(const Cell&);
void context_set_infix_test(InfixTest test);

} // namespace tovan
