// The evaluator: the primary evaluator (one value), the expression evaluator
// (one value plus the infix operators after it) and the block evaluator.
#pragma once

#include <cstdint>

#include "core/Cell.h"

namespace tovan {

struct Series;
struct Context;
struct FuncRec;

// Evaluates the value at `index` of `block`'s series and advances `index`
// past everything consumed. At the end the result is unset.
void eval_primary(Cell& out, const Cell& block, int64_t& index);
// The primary evaluator followed by the infix loop, from `index`; returns
// the position after the expression.
int64_t expression_at(Cell& out, const Cell& block, int64_t index);
// The same, advancing `index`.
inline void eval_expression(Cell& out, const Cell& block, int64_t& index) { index = expression_at(out, block, index); }

// Types whose evaluation is more than a copy of the value itself.
constexpr uint64_t evaluating_types = (1ull << code(Type::Word)) | (1ull << code(Type::SetWord)) |
                                      (1ull << code(Type::GetWord)) | (1ull << code(Type::LitWord)) |
                                      (1ull << code(Type::Paren)) | (1ull << code(Type::Path)) |
                                      (1ull << code(Type::SetPath)) | (1ull << code(Type::GetPath));
static_assert(type_count <= 64, "type codes fit the mask");
constexpr bool evaluates(Type t) { return (evaluating_types >> code(t)) & 1; }

// Start-up work of the evaluator, done once before any evaluation.
void eval_prepare();
// Evaluates every expression from `start` with `ctx` current (restored
// afterwards); stops early when a break or return is pending.
void eval_block(Cell& out, const Cell& block, int64_t start, Context* ctx);
// A function's body with its frame current, for a caller that has checked
// the stack depth and restores the current context itself.
void eval_function_body(Cell& out, const Cell& body, Context* frame);
// Evaluates a block or paren in place: from its head in the current context.
void do_block(Cell& out, const Cell& block);
// A conditional's branch, a block written out: evaluated in place as
// do_block does.
void do_branch(Cell& out, const Cell& branch);
// One pass of a loop body that is known to be a block or paren, for a loop
// that has checked the native stack before its first pass (its depth is the
// same on every pass): only a pending interrupt is looked for.
void do_loop_pass(Cell& out, const Cell& body);
// The rest of a loop pass whose first value (ending before `i`) is in
// `out`: the operators after it, then the body's other expressions.
void do_loop_pass_after(Cell& out, const Cell& body, int64_t i);
// A new block of each expression's result, from the value's position;
// values that are not block! or paren! are returned unchanged.
Cell reduce_value(const Cell& value);
// Calls a function value with the given slots (no argument gathering).
void dispatch(Cell& out, FuncRec* rec, Cell* slots, int count);

// How `do` turns a file! into a block of values (installed by the file
// layer); it raises cannot-open itself when the file cannot be read.
using ScriptReader = bool (*)(const Cell& file, Cell* block);
void set_script_reader(ScriptReader reader);

// Evaluates a case branch or switch default: a block or paren in place,
// anything else as a path head (word looked up, get-word's value, lit-word
// as word, other values themselves).
void eval_branch(Cell& out, const Cell& branch);

} // namespace tovan
