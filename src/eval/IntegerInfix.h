// The common infix operators computed on two integers without a call, for
// the operator records that are the native table's own (see FastOp). Shared
// by the infix loop and argument gathering.
#pragma once

#include <cstdint>

#include "core/Cell.h"
#include "core/Function.h"

namespace tovan {

// The first use of an operator's record: its kind is decided, then used.
[[gnu::noinline]] bool integer_infix_unclassified(Cell& out, int64_t right, FuncRec* op);

// `left` combined with `right` by `op` into `out` when `op` is one of the
// table's own operators; anything else (a zero or -1 divisor, a redefined
// operator) answers false and leaves `out` alone, for the call to handle.
// With `in_out`, `left` is the integer `out` holds (see integer_infix).
template <bool in_out>
[[gnu::always_inline]] inline bool integer_infix_from(Cell& out, int64_t left, int64_t right, FuncRec* op) {
    auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
    // Every kind has its case, so the switch is one indexed jump.
    switch (op->fast_op) {
    case FastOp::Unknown: {
        if (in_out) return integer_infix_unclassified(out, right, op);
        Cell first = make_integer(left);
        if (!integer_infix_unclassified(first, right, op)) return false;
        out = first;
        return true;
    }
    case FastOp::None: return false;
    case FastOp::Add: out = make_integer(static_cast<int64_t>(u(left) + u(right))); return true;
    case FastOp::Subtract: out = make_integer(static_cast<int64_t>(u(left) - u(right))); return true;
    case FastOp::Multiply: out = make_integer(static_cast<int64_t>(u(left) * u(right))); return true;
    case FastOp::Remainder:
        if (right == 0 || right == -1) return false;
        out = make_integer(left % right);
        return true;
    case FastOp::Lesser: out = make_logic(left < right); return true;
    case FastOp::Greater: out = make_logic(left > right); return true;
    case FastOp::LesserOrEqual: out = make_logic(left <= right); return true;
    case FastOp::GreaterOrEqual: out = make_logic(left >= right); return true;
    case FastOp::Equal: out = make_logic(left == right); return true;
    case FastOp::NotEqual: out = make_logic(left != right); return true;
    }
    __builtin_unreachable();
}

// `out` (an integer) combined with `right`.
[[gnu::always_inline]] inline bool integer_infix(Cell& out, int64_t right, FuncRec* op) {
    return integer_infix_from<true>(out, out.c, right, op);
}

// `left` combined with `right`, written straight to `out` (an argument or a
// condition being gathered), which holds nothing yet.
[[gnu::always_inline]] inline bool integer_infix_of(Cell& out, int64_t left, int64_t right, FuncRec* op) {
    return integer_infix_from<false>(out, left, right, op);
}

} // namespace tovan
