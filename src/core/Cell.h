// The value cell: every language value, wherever it lives, is one Cell.
// Cells are copied by value; copies of a series or object cell share the
// series or context they point at.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Types.h"

namespace tovan {

struct Series;
struct Symbol;
struct Context;
struct FuncRec;
struct ImageRec;
struct ErrorRec;
struct LibraryRec;
struct StructRec;

enum CellFlag : uint8_t {
    CellHasTime = 1,     // date!: the date carries a time of day
    CellNoShortcut = 2,  // set-word!: the evaluator's integer assignment did not apply
                         // here once, so it is not tried again (a hint only)
};

// 32 bytes. Slot use by type:
//   series types   binding (paths only), index, series
//   word types     binding, -, symbol; a word may remember its last lookup:
//                  the context it started from (unbound: the current one,
//                  whose chain led to the global context) or its binding in
//                  `b`, the name's version in `aux`, the entry in `count` and
//                  `spare`; zero `b` remembers nothing (see rebind_word)
//   integer, money, char, logic, datatype   value in `c`
//   decimal        `dec`
//   time           seconds in `b`, nanoseconds in `aux`
//   date           zone minutes in `a`, seconds since midnight in `b`,
//                  day number in `c`, nanoseconds in `aux`, CellHasTime
//   pair           x in `b`, y in `c`
//   tuple          components in bytes 8.., count in `count`
//   object         context in `ptr`; function/native/routine record in `ptr`
struct Cell {
    Type type;       // type code
    uint8_t flags;   // CellFlag bits
    uint8_t count;   // tuple component count
    uint8_t spare;
    int32_t aux;     // nanoseconds of time! and date!
    union {
        Context* binding; // word and path types
        int64_t a;
    };
    union {
        int64_t index; // series position
        int64_t b;
    };
    union {
        void* ptr;
        Series* series;
        Symbol* symbol;
        Context* context;
        FuncRec* func;
        ImageRec* image;
        ErrorRec* error;
        LibraryRec* library;
        StructRec* structure;
        int64_t c;
        double dec;
    };

    bool is(Type t) const { return type == t; }
    bool is_none() const { return type == Type::None; }
    bool is_unset() const { return type == Type::Unset; }
    bool is_word() const { return type == Type::Word; }
    bool is_block() const { return type == Type::Block; }
    bool is_any_block() const { return tovan::is_any_block(type); }
    bool is_text() const { return is_text_type(type); }
    bool has_series() const { return tovan::has_series(type); }

    int64_t as_integer() const { assert(type == Type::Integer || type == Type::Money); return c; }
    double as_decimal() const { assert(type == Type::Decimal); return dec; }
    bool as_logic() const { assert(type == Type::Logic); return c != 0; }
    uint8_t as_char() const { assert(type == Type::Char); return static_cast<uint8_t>(c); }
    Symbol* as_symbol() const { assert(is_word_type(type)); return symbol; }
    Series* as_series() const { assert(tovan::has_series(type)); return series; }
    Context* as_context() const { assert(type == Type::Object); return context; }
    Type as_datatype() const { assert(type == Type::Datatype); return static_cast<Type>(c); }

    uint8_t* tuple_bytes() { return reinterpret_cast<uint8_t*>(&a); }
    const uint8_t* tuple_bytes() const { return reinterpret_cast<const uint8_t*>(&a); }
};

static_assert(sizeof(Cell) == 32, "value cells must stay compact");

constexpr int tuple_max = 10;

// A cell of type `t` (other header bytes zero) with the three payload
// words given. It is written as two 16-byte halves, the width cells are
// copied in: a copy that reads a cell just made this way takes it straight
// from the pending stores, where a byte written into a half already stored
// would make the copy wait for both to reach the cache.
inline Cell cell_from(Type t, int64_t a, int64_t b, int64_t c) {
    Cell v;
#if defined(__SSE2__)
    __m128i low = _mm_set_epi64x(a, static_cast<int64_t>(code(t)));
    __m128i high = _mm_set_epi64x(c, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&v), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&v) + 1, high);
#else
    std::memset(&v, 0, sizeof v);
    v.type = t;
    v.a = a;
    v.b = b;
    v.c = c;
#endif
    return v;
}

// Binds a word cell in place. What it remembered of a lookup under its old
// binding is dropped with it: a remembered lookup is trusted by its context
// alone, which must mean the same binding it was made under.
inline void rebind_word(Cell& w, Context* ctx) {
    w.binding = ctx;
    w.b = 0;
}

inline Cell cell_of(Type t) { return cell_from(t, 0, 0, 0); }

// `v` with its `b` word (a series position) replaced, written whole in the
// same two halves.
inline Cell cell_with_b(const Cell& v, int64_t b) {
    Cell out;
#if defined(__SSE2__)
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v));
    __m128i high = _mm_set_epi64x(v.c, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&out) + 1, high);
#else
    out = v;
    out.b = b;
#endif
    return out;
}

inline Cell make_none() { return cell_of(Type::None); }
inline Cell make_unset() { return cell_of(Type::Unset); }
inline Cell make_logic(bool flag) { return cell_from(Type::Logic, 0, 0, flag ? 1 : 0); }
inline Cell make_integer(int64_t n) { return cell_from(Type::Integer, 0, 0, n); }
inline Cell make_decimal(double d) {
    int64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return cell_from(Type::Decimal, 0, 0, bits);
}
inline Cell make_char(uint8_t ch) { return cell_from(Type::Char, 0, 0, ch); }
inline Cell make_money(int64_t ten_thousandths) { return cell_from(Type::Money, 0, 0, ten_thousandths); }
inline Cell make_pair(int64_t x, int64_t y) { return cell_from(Type::Pair, 0, x, y); }
inline Cell make_datatype(Type t) { return cell_from(Type::Datatype, 0, 0, code(t)); }
inline Cell make_time(int64_t seconds, int32_t nanos) {
    Cell v = cell_of(Type::Time);
    v.b = seconds;
    v.aux = nanos;
    return v;
}
inline Cell make_date(int64_t day, bool has_time, int64_t seconds, int32_t nanos,
                      int64_t zone_minutes) {
    Cell v = cell_of(Type::Date);
    v.c = day;
    v.flags = has_time ? CellHasTime : 0;
    v.b = has_time ? seconds : 0;
    v.aux = has_time ? nanos : 0;
    v.a = zone_minutes;
    return v;
}
// The constructor's rule: a fourth byte of 255 means a three-component tuple.
inline Cell make_tuple(uint8_t r, uint8_t g, uint8_t b, uint8_t d) {
    Cell v = cell_of(Type::Tuple);
    uint8_t* t = v.tuple_bytes();
    t[0] = r;
    t[1] = g;
    t[2] = b;
    t[3] = d;
    v.count = d == 255 ? 3 : 4;
    return v;
}
// A tuple with an explicit component count (1..10).
inline Cell make_tuple_n(const uint8_t* bytes, int n) {
    Cell v = cell_of(Type::Tuple);
    if (n > tuple_max) n = tuple_max;
    std::memcpy(v.tuple_bytes(), bytes, n);
    v.count = static_cast<uint8_t>(n);
    return v;
}
inline Cell make_word(Type t, Symbol* sym, Context* binding = nullptr) {
    assert(is_word_type(t));
    return cell_from(t, reinterpret_cast<int64_t>(binding), 0, reinterpret_cast<int64_t>(sym));
}
inline Cell make_series_cell(Type t, Series* s, int64_t index = 0) {
    return cell_from(t, 0, index, reinterpret_cast<int64_t>(s));
}
inline Cell make_object(Context* ctx) { return cell_from(Type::Object, 0, 0, reinterpret_cast<int64_t>(ctx)); }

// Series-backed constructors (defined in Cell.cpp).
Cell make_string(const char* text);
Cell make_string(const char* text, size_t length, Type t = Type::String);
Cell make_binary(const void* bytes, size_t length);
Cell make_block(int64_t capacity = 8, Type t = Type::Block);
Cell make_bitset();
Cell make_charset(const char* text);
bool bitset_test(const Cell& bitset, int64_t ch);
void bitset_set(Cell& bitset, int64_t ch);

// The name of a value's datatype; for a datatype! value, the denoted type's.
const char* value_type_name(const Cell& v);

} // namespace tovan
