// The arithmetic dispatcher: add, subtract, multiply, divide, remainder and
// power over every pair of datatypes the language combines (numbers, money,
// times, dates, pairs, tuples, chars).
#pragma once

#include "core/Cell.h"

namespace tovan {

enum class ArithOp : char {
    Add = '+',
    Subtract = '-',
    Multiply = '*',
    Divide = '/',
    Remainder = '%',
    Power = 'p',
};

// The native name of an operation ("add" .. "power"), used in error reports.
const char* arith_op_name(ArithOp op);

// Writes `left op right` into `out` (which may alias either operand).
// Integer arithmetic wraps; raises divide-by-zero for the zero divisors that
// have no defined result, and cannot-use for combinations that do not exist.
void arithmetic(Cell& out, const Cell& left, const Cell& right, ArithOp op);

// Rounding of doubles to 64-bit integers: halves away from zero, toward
// zero, and down. Values beyond the 64-bit range saturate; NaN gives 0.
int64_t round_nearest(double d);
int64_t round_trunc(double d);
int64_t round_floor(double d);

// A tuple of n computed bytes (n at most 10). A fourth byte of 255 is stored
// behind tuples shorter than four, as the scanner and constructor store it.
Cell tuple_from_bytes(const uint8_t* bytes, int n);

} // namespace tovan
