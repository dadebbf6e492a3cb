// Interned names. Interning is exact and case-sensitive; every symbol also
// points at the symbol of its ASCII-lowercased text, which is what contexts
// compare on (lookup ignores letter case).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovan {

enum SymbolFlag : uint8_t {
    SymbolMaybeInfix = 1, // set on a folded symbol once any context stores an infix native under it
    SymbolHeldNative = 2, // set on a folded symbol once any context stores a native under it
    SymbolTraced = 4,     // on an exact symbol: TV2_SETTRACE reports assignments to this name
    SymbolParseKeyword = 8, // on an exact symbol: a keyword of the parse dialect
};

struct Symbol {
    const char* name; // NUL-terminated private copy, lives for the process
    uint32_t length;
    uint32_t hash;    // hash of the exact text
    Symbol* folded;   // the symbol of the lowercased text (itself when already lowercase)
    uint8_t flags;    // SymbolFlag bits, meaningful on folded symbols
    uint8_t operator_candidate; // on every spelling: the infix loop looks the name up after a value
                                // (its folded symbol's flags meet g_infix_candidate_flags, Context.h)
    int16_t native_index; // position in the native table of the exact name, or -1
    uint32_t version; // bumped whenever any context gains or loses an entry of this name in any letter case;
                      // every spelling carries the same count, so a lookup reads it from the word's own symbol
    Symbol* next_spelling; // on a folded symbol: the other spellings that fold to it, chained
};

// How many times any name's version was bumped: while it stands, every
// version read since stands too.
extern uint64_t g_name_changes;

// Notes that some context gained or lost an entry named `name` (any spelling).
inline void bump_name_version(Symbol* name) {
    g_name_changes++;
    Symbol* folded = name->folded;
    uint32_t v = ++folded->version;
    for (Symbol* s = folded->next_spelling; s; s = s->next_spelling) s->version = v;
}

Symbol* intern(const char* text, size_t length);
Symbol* intern(const char* text);
// Number of distinct names interned so far.
size_t symbol_count();
// Calls `visit` with every interned symbol.
void symbols_for_each(void (*visit)(Symbol*));

// ASCII-only case folding used by word lookup and matching.
inline char fold_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool names_equal_folded(const char* a, const char* b);

} // namespace tovan
