// Context storage, case-insensitive newest-first lookup and its hash index.
#include "core/Context.h"

#include <cassert>
#include <cstring>
#include <new>

#include "core/Symbol.h"
#include "platform/Memory.h"

namespace tovan {

namespace {

constexpr int32_t index_threshold = 8; // below this many entries a scan is cheaper
InfixTest infix_test = nullptr;

uint32_t index_size(int32_t capacity) {
    uint32_t size = 32;
    while (size < static_cast<uint32_t>(capacity) * 2) size *= 2;
    return size;
}

IndexSlot* head_of(Symbol** names) { return reinterpret_cast<IndexSlot*>(names) - 1; }

void index_put(Symbol** names, int32_t entry) {
    IndexSlot* head = head_of(names);
    const uint32_t mask = index_mask(head);
    IndexSlot* index = head - (mask + 1);
    const Symbol* key = names[entry]->folded;
    uint32_t i = key->hash & mask;
    while (index[i].key && index[i].key != key) i = (i + 1) & mask;
    index[i].key = key; // a newer entry replaces an older one
    index[i].entry = entry;
}

// The index of the first `count` names, made again from nothing.
void index_fill(Symbol** names, int32_t count) {
    IndexSlot* head = head_of(names);
    const uint32_t size = index_mask(head) + 1;
    IndexSlot* index = head - size;
    for (uint32_t i = 0; i < size; i++) index[i] = IndexSlot{nullptr, -1};
    for (int32_t e = 0; e < count; e++) index_put(names, e);
}

// Room for `capacity` names after an index sized for them. Keys and names
// point at interned symbols, which live for the whole run.
Symbol** indexed_names(int32_t capacity) {
    const uint32_t size = index_size(capacity);
    auto* slots = static_cast<IndexSlot*>(
        mem_alloc_atomic((size + 1) * sizeof(IndexSlot) + static_cast<size_t>(capacity) * sizeof(Symbol*)));
    slots[size] = IndexSlot{nullptr, static_cast<int32_t>(size - 1)};
    return reinterpret_cast<Symbol**>(slots + size + 1);
}

Symbol** plain_names(int32_t capacity) {
    return static_cast<Symbol**>(mem_alloc_atomic(static_cast<size_t>(capacity > 0 ? capacity : 1) * sizeof(Symbol*)));
}

} // namespace

void context_set_infix_test(InfixTest test) { infix_test = test; }

uint8_t g_infix_candidate_flags = SymbolMaybeInfix;

namespace {

// Every spelling of `folded` says whether the infix loop looks it up.
void note_candidate(Symbol* folded) {
    const uint8_t candidate = (folded->flags & g_infix_candidate_flags) ? 1 : 0;
    folded->operator_candidate = candidate;
    for (Symbol* s = folded->next_spelling; s; s = s->next_spelling) s->operator_candidate = candidate;
}

} // namespace

void context_note_store(Symbol* name, const Cell& value) {
    if (value.type != Type::Native) return;
    Symbol* folded = name->folded;
    uint8_t flags = folded->flags | SymbolHeldNative;
    if (infix_test && infix_test(value)) flags |= SymbolMaybeInfix;
    if (flags == folded->flags) return;
    folded->flags = flags;
    note_candidate(folded);
}

void context_note_late_infix() {
    g_infix_candidate_flags = SymbolMaybeInfix | SymbolHeldNative;
    symbols_for_each([](Symbol* s) {
        if (s->folded == s) note_candidate(s);
    });
}

// A context and its first values and names in one allocation: one call to
// the allocator for a small object, and no rounding up of three blocks.
// Growing moves both arrays out to blocks of their own; the first ones are
// then simply left unused.
Context* context_with_room(int32_t values, int32_t names) {
    size_t bytes = sizeof(Context) + static_cast<size_t>(values) * sizeof(Cell) +
                   static_cast<size_t>(names) * sizeof(Symbol*);
    // Whoever holds the arrays holds the context too, so no pointer just
    // past the end needs to keep the block.
    auto* base = static_cast<unsigned char*>(mem_alloc_whole(bytes));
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
    ctx->capacity = static_cast<uint32_t>(capacity);
    ctx->parent = parent;
    return ctx;
}

Cell* context_find(const Context* ctx, const Symbol* name) {
    int32_t e = context_find_index(ctx, name);
    return e < 0 ? nullptr : ctx->values + e;
}

Symbol** context_names_new(int32_t count) {
    return count > index_threshold ? indexed_names(count) : plain_names(count);
}

void context_names_seal(Symbol** names, int32_t count) {
    if (count > index_threshold) index_fill(names, count);
}

Context* context_new_sharing_names(Context* parent, Context* from) {
    Context* ctx = context_with_room(from->count, 0);
    return context_place_sharing_names(ctx, ctx->values, parent, from);
}

Context* context_place_sharing_names(void* place, Cell* values, Context* parent, Context* from) {
    // From now on `from` writes no name in place either: its next entry
    // moves it to arrays of its own.
    from->capacity = static_cast<uint32_t>(from->count);
    // Every context past a scan keeps its index, so names shared from one
    // come with theirs.
    assert(from->indexed || from->count <= index_threshold);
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
    ctx->capacity = static_cast<uint32_t>(count);
    ctx->names = names;
    ctx->parent = parent;
    ctx->indexed = count > index_threshold; // such names come with their index
    for (int32_t e = 0; e < count; e++) bump_name_version(ctx->names[e]);
    return ctx;
}

int32_t context_add(Context* ctx, Symbol* name, const Cell& value) {
    const int32_t count = ctx->count;
    const bool indexed = ctx->indexed || count + 1 > index_threshold;
    if (count == static_cast<int32_t>(ctx->capacity)) {
        int32_t cap = count > 0 ? count * 2 : 4;
        // A names array may be read by other contexts (see
        // context_new_sharing_names), so it is never grown in place: the
        // old one stays as it is for them.
        Symbol** names = indexed ? indexed_names(cap) : plain_names(cap);
        if (count > 0) std::memcpy(names, ctx->names, count * sizeof(Symbol*));
        ctx->names = names;
        // A new array rather than a reallocation: the first one may be part
        // of the context's own allocation.
        Cell* values = static_cast<Cell*>(mem_alloc(cap * sizeof(Cell)));
        if (count > 0) std::memcpy(static_cast<void*>(values), ctx->values, count * sizeof(Cell));
        ctx->values = values;
        ctx->capacity = static_cast<uint32_t>(cap);
        ctx->indexed = indexed;
        if (indexed) index_fill(names, count);
    } else if (indexed && !ctx->indexed) {
        // Grown past a scan: the names move to a block with room for an index.
        Symbol** names = indexed_names(static_cast<int32_t>(ctx->capacity));
        std::memcpy(names, ctx->names, count * sizeof(Symbol*));
        ctx->names = names;
        ctx->indexed = true;
        index_fill(names, count);
    }
    int32_t e = ctx->count++;
    ctx->names[e] = name;
    bump_name_version(name);
    ctx->values[e] = value;
    if (indexed) index_put(ctx->names, e);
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
    // Entries are added to a names array in place only while the context
    // is its only reader, so its index is the context's own to mend.
    if (ctx->indexed) index_fill(ctx->names, count);
}

} // namespace tovan
