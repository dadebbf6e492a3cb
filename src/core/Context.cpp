// Context storage, case-insensitive newest-first lookup and its hash index.
#include "core/Context.h"

#include <cstring>
#include <new>

#include "core/Symbol.h"
#include "platform/Memory.h"

namespace tovan {

namespace {

constexpr int32_t index_threshold = 8; // below this many entries a scan is cheaper
InfixTest infix_test = nullptr;

void index_put(Context* ctx, int32_t entry) {
    const Symbol* key = ctx->names[entry]->folded;
    const uint32_t mask = index_mask(ctx->index);
    uint32_t i = key->hash & mask;
    while (ctx->index[i].key && ctx->index[i].key != key) i = (i + 1) & mask;
    ctx->index[i].key = key; // a newer entry replaces an older one
    ctx->index[i].entry = entry;
}

void index_rebuild(Context* ctx) {
    uint32_t size = 32;
    while (size < static_cast<uint32_t>(ctx->capacity) * 2) size *= 2;
    // Keys point at interned symbols, which live for the whole run.
    // One slot more, before the first, holds the mask.
    auto* slots = static_cast<IndexSlot*>(mem_alloc_atomic((size + 1) * sizeof(IndexSlot)));
    slots[0] = IndexSlot{nullptr, static_cast<int32_t>(size - 1)};
    for (uint32_t i = 1; i <= size; i++) slots[i] = IndexSlot{nullptr, -1};
    ctx->index = slots + 1;
    for (int32_t e = 0; e < ctx->count; e++) index_put(ctx, e);
}

} // namespace

void context_set_infix_test(InfixTest test) { infix_test = test; }

uint8_t g_infix_candidate_flags = SymbolMaybeInfix;

void context_note_store(Symbol* name, const Cell& value) {
    if (value.type != Type::Native) return;
    name->folded->flags |= SymbolHeldNative;
    if (infix_test && infix_test(value)) name->folded->flags |= SymbolMaybeInfix;
}

void context_note_late_infix() { g_infix_candidate_flags = SymbolMaybeInfix | SymbolHeldNative; }

// A context and its first values and names in one allocation: one call to
// the allocator for a small object, and no rounding up of three blocks.
// Growing moves both arrays out to blocks of their own; the first ones are
// then simply left unused.
Context* context_with_room(int32_t values, int32_t names) {
    size_t bytes = sizeof(Context) + static_cast<size_t>(values) * sizeof(Cell) +
                   static_cast<size_t>(names) * sizeof(Symbol*);
    auto* base = static_cast<unsigned char*>(mem_alloc(bytes));
    Context* ctx = new (base) Context();
    ctx->values = values > 0 ? reinterpret_cast<Cell*>(base + sizeof(Context)) : nullptr;
    if (names > 0) {
        ctx->names = reinterpret_cast<Symbol**>(base + sizeof(Context) + static_cast<size_t>(values) * sizeof(Cell));
    }
    return ctx;
}

Context* context_new(Context* parent, int32_t capacity) {
    if (capacity < 1) capacity = 1;
    Context* ctx = context_with_room(capacity, capacity);
    ctx->capacity = capacity;
    ctx->parent = parent;
    return ctx;
}

Cell* context_find(const Context* ctx, const Symbol* name) {
    int32_t e = context_find_index(ctx, name);
    return e < 0 ? nullptr : ctx->values + e;
}

Context* context_new_sharing_names(Context* parent, const Context* from) {
    Context* ctx = context_with_room(from->count, 0);
    return context_place_sharing_names(ctx, ctx->values, parent, from);
}

Context* context_place_sharing_names(void* place, Cell* values, Context* parent, const Context* from) {
    return context_place_with_names(place, values, parent, from->names, from->count);
}

Context* context_new_with_names(Context* parent, Symbol** names, int32_t count) {
    Context* ctx = context_with_room(count, 0);
    ctx = context_place_with_names(ctx, ctx->values, parent, names, count);
    const Cell none = make_none();
    for (int32_t e = 0; e < count; e++) ctx->values[e] = none;
    return ctx;
}

Context* context_place_with_names(void* place, Cell* values, Context* parent, Symbol** names, int32_t count) {
    Context* ctx = new (place) Context();
    ctx->values = count > 0 ? values : nullptr;
    ctx->count = count;
    ctx->capacity = count;
    ctx->names = names;
    ctx->parent = parent;
    for (int32_t e = 0; e < count; e++) bump_name_version(ctx->names[e]);
    if (count > index_threshold) index_rebuild(ctx);
    return ctx;
}

int32_t context_add(Context* ctx, Symbol* name, const Cell& value) {
    if (ctx->count == ctx->capacity) {
        int32_t cap = ctx->capacity > 0 ? ctx->capacity * 2 : 4;
        // A names array may be shared with contexts made from this one
        // (see context_new_sharing_names), so it is never grown in place:
        // the old one stays as it is for them.
        Symbol** names = static_cast<Symbol**>(mem_alloc_atomic(cap * sizeof(Symbol*)));
        if (ctx->count > 0) std::memcpy(names, ctx->names, ctx->count * sizeof(Symbol*));
        ctx->names = names;
        // A new array rather than a reallocation: the first one may be part
        // of the context's own allocation.
        Cell* values = static_cast<Cell*>(mem_alloc(cap * sizeof(Cell)));
        if (ctx->count > 0) std::memcpy(static_cast<void*>(values), ctx->values, ctx->count * sizeof(Cell));
        ctx->values = values;
        ctx->capacity = cap;
        if (ctx->index) index_rebuild(ctx);
    }
    int32_t e = ctx->count++;
    ctx->names[e] = name;
    bump_name_version(name);
    ctx->values[e] = value;
    if (ctx->index) {
        index_put(ctx, e);
    } else if (ctx->count > index_threshold) {
        index_rebuild(ctx);
    }
    context_note_store(name, value);
    return e;
}

Cell* context_set(Context* ctx, Symbol* name, const Cell& value) {
    int32_t e = context_find_index(ctx, name);
    if (e < 0) e = context_add(ctx, name, value);
    ctx->values[e] = value;
    context_note_store(name, value);
    return ctx->values + e;
}

void context_truncate(Context* ctx, int32_t count) {
    if (count >= ctx->count) return;
    for (int32_t e = count; e < ctx->count; e++) bump_name_version(ctx->names[e]);
    ctx->count = count;
    if (ctx->index) index_rebuild(ctx);
}

} // namespace tovan
