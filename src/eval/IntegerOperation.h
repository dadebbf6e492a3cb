// One operator between two integers, each written out or held by a word,
// computed without the expression evaluator: for arguments (`n - 1`) and
// assignments (`acc: acc + i`), the commonest expressions in loops and
// recursive functions. Every test is made before anything is changed, so a
// case it does not take is left whole to the evaluator.
#pragma once

#include <cstdint>

#include "core/Cell.h"
#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/IntegerInfix.h"
#include "eval/Lookup.h"
#include "eval/State.h"

namespace tovan {

// Whether nothing after the value `at`, at position `i`, can be an operator.
[[gnu::always_inline]] inline bool nothing_infix_after(const Series* s, const Cell* at, int64_t i) {
    const Cell* next = at + 1;
    return i + 1 == s->length || next->type != Type::Word || !next->symbol->operator_candidate;
}

// The integer an operand at `at` stands for (written out, or held by a
// word), or null.
[[gnu::always_inline]] inline const Cell* integer_operand(const Cell* at) {
    if (at->type == Type::Integer) return at;
    if (at->type != Type::Word) return nullptr;
    const Cell* held = lookup_word_here(*at);
    return held && held->type == Type::Integer ? held : nullptr;
}

// An argument that is one operator between two integers, each written out
// or held by a word, with nothing after it that can be an operator
// (`n - 1`, `i < 10`): computed here when the operator is one the infix loop
// computes itself. Returns the position after it, or -1 (nothing done) for
// the expression evaluator to handle.
// The shape is tested by the caller (see integer_operation_shape).
[[gnu::always_inline]] inline int64_t integer_operation(Cell& slot, const Cell& block, int64_t i) {
    Series* s = block.series;
    const Cell* at = s->at(i);
    const Cell* op_word = at + 1;
    // The right-hand operand first, the likeliest to be something else (a
    // word holding a function that takes arguments of its own).
    const Cell* right = integer_operand(at + 2);
    if (!right) return -1;
    const Cell* left = integer_operand(at);
    if (!left) return -1;
    const Cell* op = lookup_unbound_here(*op_word); // the operator word's own binding plays no part
    // (a native that is not infix has no operator kind: see classify_fast_op)
    if (!op || op->type != Type::Native) return -1;
    if (!integer_infix_of(slot, left->c, right->c, op->func)) return -1;
    record_position(s, block.type, i + 2);
    return i + 3;
}

// Whether the cells from `i` have the shape integer_operation takes: a
// word that may be an operator after the first, and nothing after the third
// that can be one.
[[gnu::always_inline]] inline bool integer_operation_shape(const Series* s, const Cell* at, int64_t i) {
    if (i + 2 >= s->length) return false;
    const Cell* op_word = at + 1;
    return op_word->type == Type::Word && op_word->symbol->operator_candidate &&
           nothing_infix_after(s, at + 2, i + 2);
}

// An assignment whose value is such an operation (`acc: acc + i`, at `i`
// after the set-word): stored where the set-word's cell remembers its entry
// to be, which is where assign_word would store it. Returns the position
// after it, or -1 (nothing done) when the word remembers no entry, its name
// is traced, or the operation is not one integer_operation takes.
// A set-word where the operation was found to be something else once (a
// function on the right, a value that is not an integer) is marked, and
// later passes go straight to the evaluator.
[[gnu::always_inline]] inline int64_t integer_assignment_here(Cell& out, const Cell& word, const Cell& block,
                                                              int64_t i) {
    Series* s = block.series;
    if (!integer_operation_shape(s, s->at(i), i)) {
        const_cast<Cell&>(word).flags |= CellNoShortcut;
        return -1;
    }
    if (word.symbol->flags & SymbolTraced) return -1;
    Context* binding = word.binding;
    const int32_t entry = remembered_entry(word, binding ? binding : g_eval.current);
    if (entry < 0) return -1;
    Cell result;
    const int64_t after = integer_operation(result, block, i);
    if (after < 0) {
        const_cast<Cell&>(word).flags |= CellNoShortcut;
        return -1;
    }
    (binding ? binding : g_eval.root)->values[entry] = result;
    out = result;
    return after;
}

[[gnu::noinline, gnu::cold]] inline int64_t integer_assignment_full(Cell& out, const Cell& word, const Cell& block,
                                                                   int64_t i) {
    return integer_assignment_here(out, word, block, i);
}

// integer_assignment_here when every word involved remembers its cell, as
// on every pass of a loop after the first: the same tests, made on what the
// words remember, and the value written once. Anything else goes to the
// full version.
[[gnu::always_inline]] inline int64_t integer_assignment_quick(Cell& out, const Cell& word, const Cell& block,
                                                               int64_t i) {
    Series* s = block.series;
    const Cell* at = s->at(i);
    if (integer_operation_shape(s, at, i) && !(word.symbol->flags & SymbolTraced)) {
        const Cell* right = remembered_integer(at + 2);
        const Cell* left = remembered_integer(at);
        const Context* start = g_eval.current;
        const int32_t op_entry = remembered_entry(at[1], start); // the operator word's own binding plays no part
        Cell* target = remembered_cell(word);
        if (right && left && op_entry >= 0 && target) {
            const Cell* op = g_eval.root->values + op_entry;
            if (op->type == Type::Native) { // (not infix: no operator kind, see classify_fast_op)
                Cell result = cell_from(Type::Integer, 0, 0, left->c); // only the number is read
                if (op->func->fast_op == FastOp::Unknown || !integer_infix(result, right->c, op->func)) {
                    return integer_assignment_full(out, word, block, i); // remainder by 0 or -1, unknown, none
                }
                record_position(s, block.type, i + 2);
                out = result;
                *target = out;
                return i + 3;
            }
        }
    }
    return integer_assignment_full(out, word, block, i);
}

[[gnu::noinline]] inline int64_t integer_assignment_tried(Cell& out, const Cell& word, const Cell& block, int64_t i) {
    return integer_assignment_quick(out, word, block, i);
}

// With `in_frame` all of it is written in place (a conditional's branch,
// whose frame holds the rest of the statement loop anyway); otherwise only
// the test of the mark, with the rest out of line.
template <bool in_frame>
[[gnu::always_inline]] inline int64_t integer_assignment(Cell& out, const Cell& word, const Cell& block, int64_t i) {
    if (word.flags & CellNoShortcut) return -1;
    return in_frame ? integer_assignment_quick(out, word, block, i) : integer_assignment_tried(out, word, block, i);
}

} // namespace tovan
