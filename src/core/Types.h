// Datatype codes, their names and the type sets natives test against.
#pragma once

#include <cstdint>

namespace tovan {

enum class Type : uint8_t {
    None = 0, Unset, Logic, Integer, Decimal, Char, Tuple, Pair,
    String, Binary, Block, Word, SetWord, GetWord, LitWord, Refinement,
    Paren, Path, File, Url, Email, Issue, Tag, Object, Function, Native,
    Op, Datatype, Error, Time, Date, Money, Image, Vector, Bitset,
    SetPath, GetPath, LitPath, Library, Routine, Struct, Port,
};

constexpr int type_count = 42;

// The datatype-name table, indexed by type code ("none!" .. "port!").
const char* type_name(Type t);
// Finds a type by its name ("integer!"); returns false when there is none.
bool type_from_name(const char* name, Type* out);

constexpr int code(Type t) { return static_cast<int>(t); }

// Series whose index the position actions move; series? is true for these.
constexpr bool is_positional_series(Type t) {
    switch (t) {
    case Type::String: case Type::Binary: case Type::Block: case Type::Paren:
    case Type::File: case Type::Url: case Type::Email: case Type::Issue:
    case Type::Tag: case Type::Image:
        return true;
    default:
        return false;
    }
}
// Types whose payload is a character series.
constexpr bool is_text_type(Type t) {
    switch (t) {
    case Type::String: case Type::File: case Type::Url: case Type::Email:
    case Type::Issue: case Type::Tag:
        return true;
    default:
        return false;
    }
}
constexpr bool is_word_type(Type t) { return t >= Type::Word && t <= Type::Refinement; }
constexpr bool is_path_type(Type t) {
    return t == Type::Path || (t >= Type::SetPath && t <= Type::LitPath);
}
static_assert(type_count <= 64, "type codes fit a 64-bit mask");
// Values the evaluator calls when a word or path reaches them; one bit test,
// since evaluation asks it of every word's value.
constexpr uint64_t callable_types =
    (1ull << code(Type::Function)) | (1ull << code(Type::Native)) | (1ull << code(Type::Routine));
constexpr bool is_callable(Type t) { return (callable_types >> code(t)) & 1; }
constexpr bool is_any_block(Type t) { return t == Type::Block || t == Type::Paren; }
// Types whose payload is a cell series (blocks, parens and paths).
constexpr bool is_cell_series_type(Type t) { return is_any_block(t) || is_path_type(t); }
// Every type whose payload is a series of some kind.
constexpr bool has_series(Type t) {
    return is_text_type(t) || t == Type::Binary || is_cell_series_type(t) || t == Type::Bitset;
}

// One entry of the table of datatype words bound at start-up.
struct DatatypeWord {
    const char* word;
    Type type;
};
// The datatype words in binding order; `count` receives the entry count.
const DatatypeWord* datatype_words(int* count);

} // namespace tovan
