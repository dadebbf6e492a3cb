// Conversion between datatypes: `to`, the `to-` natives, and the value
// readers that `make` shares with them (numbers from text, tuples, pairs,
// words, paths, dates from blocks, datatypes from names).
#pragma once

#include <cstdint>

#include "natives/Native.h"

namespace tovan {

// The characters of a text value (or the bytes of a binary) from its
// position to its tail; a position past the tail reads as empty.
struct TextSpan {
    const char* data;
    int64_t length;
};
TextSpan text_at(const Cell& v);

// Reads a base-10 integer: leading white space, one sign, digits. Values
// beyond 64 bits saturate. Returns false when no digit was read; `used`
// receives the count of bytes consumed (0 then).
bool parse_integer(const char* text, int64_t length, int64_t* value, int64_t* used);

// A new value of text type `t` holding the formed text of `v`.
Cell formed_as(const Cell& v, Type t);
// A new value of text type `t` holding a copy of the text at `v`'s position.
Cell text_copy_as(const Cell& v, Type t);

// The number a block element stands for in tuples, pairs, dates and times:
// an integer as is, a decimal rounded half away from zero, a char as its
// code, anything else 0.
int64_t element_number(const Cell& v);

// `to type spec` for a datatype target; targets without a conversion give
// `spec` unchanged.
void convert_to(Cell& out, Type target, const Cell& spec);
Cell tuple_from_value(const Cell& v);
Cell pair_from_value(const Cell& v);
// A word of word type `t`: a string names it by its text at the position,
// a word type by its name (keeping its binding), anything else by its form.
Cell word_from_value(Type t, const Cell& v);
// A date from [day month year time zone] or [year month day ...]; false when
// the block does not describe one.
bool date_from_block(const Cell& block, Cell* out);

// to, to-integer .. to-bitset, to-hash, to-list, to-map, to-typeset
NativeGroup convert_natives();

} // namespace tovan
