// The process-wide symbol table: an open-addressing hash set of symbols.
#include "core/Symbol.h"

#include <cstring>

#include "platform/Memory.h"

namespace tovan {

// Stores each distinct name once, so equal names share one Symbol pointer. Interning probes from
// the name's hash slot to a match or an empty slot, and a new name with capitals also interns its
// lowercase form and joins that symbol's chain of spellings. Symbols are never removed, so an
// empty slot reliably ends a probe.
uint64_t g_name_changes = 0;

namespace {

struct SymbolTable {
    Symbol** slots = nullptr; // permanent memory, so the collector sees the symbols
    size_t mask = 0;
    size_t count = 0;
};

SymbolTable table;

uint32_t hash_text(const char* text, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; i++) {
        h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
    }
    return h;
}

void grow_table() {
    size_t capacity = table.slots ? (table.mask + 1) * 2 : 1024;
    auto slots = static_cast<Symbol**>(mem_alloc_permanent(capacity * sizeof(Symbol*)));
    for (size_t i = 0; table.slots && i <= table.mask; i++) {
        Symbol* s = table.slots[i];
        if (!s) continue;
        // The wider mask can change a symbol's slot, so each is placed again from its stored hash.
        size_t j = s->hash & (capacity - 1);
        while (slots[j]) j = (j + 1) & (capacity - 1);
        slots[j] = s;
    }
    table.slots = slots;
    table.mask = capacity - 1;
}

Symbol* insert_new(const char* text, size_t length, uint32_t hash, size_t slot) {
    auto sym = static_cast<Symbol*>(mem_alloc_permanent(sizeof(Symbol)));
    auto copy = static_cast<char*>(mem_alloc_permanent(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    sym->name = copy;
    sym->length = static_cast<uint32_t>(length);
    sym->hash = hash;
    sym->native_index = -1;
    table.slots[slot] = sym;
    table.count++;
    return sym;
}

} // namespace

Symbol* intern(const char* text, size_t length) {
    // Growing before the probe keeps the slot it finds valid for the insert. At most half the
    // slots fill: 1024 slots take 512 names, and the next call grows the table to 2048.
    if (!table.slots || (table.count + 1) * 2 > table.mask + 1) grow_table();
    uint32_t h = hash_text(text, length);
    size_t i = h & table.mask;
    while (Symbol* s = table.slots[i]) {
        if (s->hash == h && s->length == length && std::memcmp(s->name, text, length) == 0) {
            return s;
        }
        i = (i + 1) & table.mask;
    }
    Symbol* sym = insert_new(text, length, h, i);
    bool lower = true;
    for (size_t k = 0; k < length; k++) {
        if (text[k] >= 'A' && text[k] <= 'Z') {
            lower = false;
            break;
        }
    }
    if (lower) {
        sym->folded = sym;
    } else {
        char small[128];
        char* buf = length < sizeof small ? small : static_cast<char*>(mem_alloc_atomic(length));
        for (size_t k = 0; k < length; k++) buf[k] = fold_char(text[k]);
        // Recurses once at most, as the folded text has no capitals; it may grow the table, so
        // slot i is stale afterwards.
        Symbol* folded = intern(buf, length);
        sym->folded = folded;
        // A spelling first seen after some version bumps must start at the current count, since
        // bump_name_version reaches only spellings already chained.
        sym->version = folded->version;
        sym->operator_candidate = folded->operator_candidate;
        sym->next_spelling = folded->next_spelling;
        folded->next_spelling = sym;
    }
    return sym;
}

Symbol* intern(const char* text) { return intern(text, std::strlen(text)); }

size_t symbol_count() { return table.count; }

void symbols_for_each(void (*visit)(Symbol*)) {
    for (size_t i = 0; table.slots && i <= table.mask; i++) {
        if (Symbol* s = table.slots[i]) visit(s);
    }
}

bool names_equal_folded(const char* a, const char* b) {
    while (*a && fold_char(*a) == fold_char(*b)) {
        a++;
        b++;
    }
    // Tells a full match from a prefix: "ab" against "abc" stops at the NUL of the first, which
    // differs from c.
    return fold_char(*a) == fold_char(*b);
}

} // namespace tovan
