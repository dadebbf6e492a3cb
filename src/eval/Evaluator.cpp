// The three evaluation routines, word lookup, set-words and the infix loop.
// The hot path allocates nothing: cells are copied, lookups go through the
// context index, and infix detection first checks a flag on the word's
// folded symbol before any lookup.
#include <cstdio>
#include <cstdlib>

#include "core/Context.h"
#include "core/Error.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Call.h"
#include "eval/Errors.h"
#include "eval/FunctionBody.h"
#include "eval/Eval.h"
#include "eval/IntegerInfix.h"
#include "eval/IntegerOperation.h"
#include "eval/Lookup.h"
#include "eval/Path.h"
#include "eval/State.h"
#include "platform/Interrupt.h"
#include "platform/Stack.h"
#include "text/DiagnosticText.h"
#include "text/Molder.h"

namespace tovan {

// Walks the context chain from `start`; an entry found in the global context
// is remembered in the word cell.
Cell* lookup_and_remember(const Cell& w, Context* start) {
    for (Context* ctx = start; ctx; ctx = ctx->parent) {
        int32_t e = context_find_index(ctx, w.symbol);
        if (e < 0) continue;
        if (ctx == g_eval.root) remember_entry(w, start, e);
        return ctx->values + e;
    }
    return nullptr;
}

// A bound word found in its own context remembers the entry the same way,
// keyed by that context: a word rebound in place misses and looks again.
Cell* lookup_bound_and_remember(const Cell& w) {
    Context* binding = w.binding;
    int32_t e = context_find_index(binding, w.symbol);
    if (e < 0) return context_find_chain(binding->parent, w.symbol);
    remember_entry(w, binding, e);
    return binding->values + e;
}

namespace {

// Writes the diagnostic line for a word found nowhere, then raises.
[[noreturn]] void word_not_defined(const Cell& block, int64_t position, const Cell& word) {
    Series* s = block.series;
    int64_t idx = position + 1;
    std::fflush(stdout);
    std::fprintf(stderr, "** not-defined '%s' idx=%lld len=%lld root?=%d near:", word.symbol->name,
                 static_cast<long long>(idx), static_cast<long long>(s->length),
                 context_find(g_eval.root, word.symbol) ? 1 : 0);
    int64_t from = idx - 6 < 0 ? 0 : idx - 6;
    for (int64_t p = from; p <= idx + 5 && p < s->length; p++) {
        std::fprintf(stderr, " %s", diagnostic_mold(*s->at(p)).c_str());
    }
    std::fputc('\n', stderr);
    raise_error("not-defined", word.symbol->name);
}

// The names whose assignments TV2_SETTRACE reports carry a flag, so every
// other assignment costs one bit test.
void mark_traced_names() {
    static bool marked = false;
    if (marked) return;
    marked = true;
    for (const char* name : {"facet-words", "vid-words", "track"}) intern(name)->flags |= SymbolTraced;
}

void set_trace(Symbol* s, Context* binding) {
    if (!(s->flags & SymbolTraced)) return;
    if (!std::getenv("TV2_SETTRACE")) return;
    std::fprintf(stderr, "SET %s wc=%p Current=%p Root=%p\n", s->name, static_cast<void*>(binding),
                 static_cast<void*>(g_eval.current), static_cast<void*>(g_eval.root));
}

// An assignment; defined after the primary evaluator and the infix loop,
// which it runs for its right-hand side in its own frame.
int64_t assign_word(Cell& out, const Cell& word, const Cell& block, int64_t index);

// Everything but plain values, parens and words that hold plain values:
// calls, assignments and paths. The position is already recorded. Returns
// the position after what it consumed.
[[gnu::noinline]] int64_t eval_primary_slow(Cell& out, const Cell& block, int64_t index) {
    Series* s = block.series;
    // The value is read in place; only kinds whose evaluation runs other code
    // before it is done with the value take a copy, since that code may move
    // the block's cells.
    const Cell* at = s->at(index);
    index++;
    switch (at->type) {
    case Type::SetWord:
        // a: b: c: ... nests here; an assignment that starts an expression
        // of a block runs at the depth the block's evaluation checked.
        if (stack_exhausted()) raise_error("stack-overflow");
        return assign_word(out, *at, block, index);
    case Type::Word: {
        Cell* slot = lookup_word(*at);
        if (!slot) word_not_defined(block, index - 1, *at);
        if (is_callable(slot->type)) {
            Cell callee = *slot;
            return call_function_at(out, callee.func, block, index);
        }
        out = *slot;
        return index;
    }
    case Type::GetWord: {
        Cell* slot = lookup_word(*at);
        if (!slot) raise_error("not-defined", at->symbol->name);
        out = *slot;
        return index;
    }
    case Type::LitWord:
        out = *at;
        out.type = Type::Word;
        return index;
    case Type::Path: {
        const Cell v = *at;
        eval_path(out, v, block, index);
        return index;
    }
    case Type::SetPath: {
        const Cell v = *at;
        eval_set_path(out, v, block, index);
        return index;
    }
    case Type::GetPath: {
        const Cell v = *at;
        eval_get_path(out, v);
        return index;
    }
    default:
        out = *at;
        return index;
    }
}

int64_t statement_at(Cell& out, const Cell& block, int64_t i);
int64_t infix_after(Cell& out, const Cell& block, int64_t index);

// The operators after a value ending before `i` in `block` (whose series
// is `s`), if a word that may be one comes next. Returns the position after
// them.
[[gnu::always_inline]] inline int64_t operators_after(Cell& out, const Cell& block, const Series* s, int64_t i) {
    if (i < s->length) {
        const Cell* next = s->at(i);
        if (next->type == Type::Word && next->symbol->operator_candidate) {
            i = infix_after(out, block, i);
        }
    }
    return i;
}

// The common cases inline: a value that evaluates to itself, and a word
// holding a value that is not called. Returns the position after it.
// `stack_checked`: the caller's frame has just checked the native stack, so
// a paren here does not check it again; and a paren that starts with a call
// then records only the call's position, since nothing between the two
// records can fail.
template <bool stack_checked = false>
[[gnu::always_inline]] inline int64_t primary(Cell& out, const Cell& block, int64_t index) {
    Series* s = block.series;
    if (index >= s->length) {
        out = make_unset();
        return index;
    }
    const Cell* at = s->at(index);
    if (!stack_checked || at->type != Type::Paren) record_position(s, block.type, index);
    if (at->type == Type::Word) {
        const Cell* slot = lookup_word(*at);
        if (slot) {
            if (is_callable(slot->type)) return call_function_at(out, slot->func, block, index + 1);
            out = *slot;
            return index + 1;
        }
    } else if (!evaluates(at->type)) {
        out = *at;
        return index + 1;
    } else if (at->type == Type::Paren) {
        // Its expressions in turn, from its head, in the current context:
        // the block evaluation without the context switch.
        const Cell paren = *at;
        if (!stack_checked && stack_exhausted()) raise_error("stack-overflow");
        Series* ps = paren.series;
        int64_t i = 0;
        const Cell* held = nullptr;
        if (ps && ps->length > 0 && ps->at(0)->type == Type::Word) held = remembered_cell(*ps->at(0));
        if (held && is_callable(held->type) && held->func->control == ControlOp::None) {
            // A paren that starts with a call (`(fib n - 1)`) makes it from
            // here. A function! always sets its result; a native may not.
            if (held->type != Type::Function) out = make_unset();
            record_position(ps, paren.type, 0);
            // (the stack was checked on entering the paren)
            i = operators_after(out, paren, ps, call_function_checked(out, held->func, paren, 1));
        } else {
            if (stack_checked) record_position(s, block.type, index);
            out = make_unset();
            if (!ps) return index + 1;
        }
        while (i < ps->length && g_eval.unwind == Unwind::None) i = statement_at(out, paren, i);
        return index + 1;
    }
    return eval_primary_slow(out, block, index);
}

} // namespace

bool integer_infix_unclassified(Cell& out, int64_t right, FuncRec* op) {
    classify_fast_op(op);
    return integer_infix(out, right, op);
}

void eval_primary(Cell& out, const Cell& block, int64_t& index) { index = primary(out, block, index); }

void eval_prepare() { mark_traced_names(); }

namespace {

// The operator `op` applied to `out` and the value at `index`, when that is
// not an integer read in place: `held` is what the word there holds, when it
// is a word found in a context. Returns the position after the value.
template <bool stack_checked = false>
[[gnu::always_inline]] inline int64_t infix_operand_here(Cell& out, const Cell& block, int64_t index, FuncRec* op,
                                                         const Cell* held) {
    Cell args[2];
    if (held) {
        Series* s = block.series;
        record_position(s, block.type, index);
        if (is_callable(held->type)) {
            index = call_function_at(args[1], held->func, block, index + 1);
        } else {
            args[1] = *held;
            index++;
        }
    } else {
        index = primary<stack_checked>(args[1], block, index);
    }
    if (out.type == Type::Integer && args[1].type == Type::Integer && integer_infix(out, args[1].c, op)) return index;
    args[0] = out;
    dispatch(out, op, args, 2);
    return index;
}

// The same out of line, which keeps the callers' frames small.
[[gnu::noinline]] int64_t infix_operand(Cell& out, const Cell& block, int64_t index, FuncRec* op, const Cell* held) {
    return infix_operand_here(out, block, index, op, held);
}

// The infix operators after a value: each takes the value so far and the
// primary value after it. Returns the position after the last one. With
// `operand_here` (a conditional's branch, whose evaluation has just checked
// the native stack), an operand not read in place is evaluated in this
// frame.
template <bool operand_here = false>
[[gnu::always_inline]] inline int64_t infix_tail(Cell& out, const Cell& block, int64_t index) {
    Series* s = block.series;
    while (index < s->length) {
        const Cell* next = s->at(index);
        if (next->type != Type::Word || !next->symbol->operator_candidate) return index;
        Cell* slot = lookup_unbound(*next); // the operator word's own binding plays no part
        if (!slot || slot->type != Type::Native || !slot->func->is_infix) return index;
        FuncRec* op = slot->func;
        index++;
        // The right-hand value: an integer written out or held by a word is
        // read where it stands; anything else is evaluated by infix_operand.
        const Cell* held = nullptr;
        if (index < s->length) {
            const Cell* at = s->at(index);
            const Cell* right = nullptr;
            if (at->type == Type::Integer) {
                right = at;
            } else if (at->type == Type::Word) {
                held = lookup_word(*at);
                if (held && held->type == Type::Integer) right = held;
            }
            if (right && out.type == Type::Integer) {
                record_position(s, block.type, index);
                if (integer_infix(out, right->c, op)) {
                    index++;
                    continue;
                }
            }
        }
        if (operand_here) {
            index = infix_operand_here<true>(out, block, index, op, held); // in a branch's frame
        } else {
            index = infix_operand(out, block, index, op, held);
        }
    }
    return index;
}

// The set-word's name and binding are taken before the right-hand side runs,
// which may change the block the set-word sits in. So is where the name
// stands (in the word's own context, or for an unbound word in the global
// context); it is used afterwards only when no entry of that name came or
// went meanwhile (and, unbound, the current context is the same), which is
// exactly when a fresh lookup would find the same entry. The right-hand side
// is evaluated here rather than through a call of the expression evaluator:
// one native frame less per assignment.
[[gnu::noinline]] int64_t assign_word(Cell& out, const Cell& word, const Cell& block, int64_t index) {
    Symbol* name = word.symbol;
    Context* binding = word.binding;
    Context* start = g_eval.current;
    uint32_t version = name->version;
    // The entry the name has now: straight from what the word cell
    // remembers when that still holds, else from a full lookup.
    Context* home = binding ? binding : g_eval.root;
    int64_t entry = remembered_entry(word, binding ? binding : start);
    if (entry < 0) {
        Cell* before = binding ? lookup_bound_and_remember(word) : lookup_and_remember(word, start);
        if (before && before >= home->values && before < home->values + home->count) entry = before - home->values;
    }
    index = infix_tail(out, block, primary(out, block, index));
    set_trace(name, binding);
    if (is_callable(out.type)) {
        if (out.type == Type::Native) {
            if (out.func->native_index < 0) tie_native(out.func, name);
            context_note_store(name, out);
        } else if (out.type == Type::Function && !out.func->name) {
            out.func->name = name;
        }
    }
    if (entry >= 0 && name->version == version && (binding || g_eval.current == start)) {
        home->values[entry] = out;
        return index;
    }
    if (binding) {
        context_set(binding, name, out);
        return index;
    }
    if (Cell* slot = context_find_chain(g_eval.current, name)) {
        *slot = out;
    } else {
        context_add(g_eval.root, name, out);
    }
    return index;
}

[[gnu::noinline]] int64_t infix_after(Cell& out, const Cell& block, int64_t index) {
    return infix_tail(out, block, index);
}

// The operators after an integer in `out` that the infix loop would compute
// itself on integers (`i + j // 7 < 3`), taken here while each operator and
// operand word remembers its cell, with the value kept in a register: the
// same lookups, the same operations, and the position left at the last
// operand. Stops before the first operator it cannot take that way (the
// infix loop goes on from there), and after a comparison. Returns the
// position after the last one taken.
// `value` is the integer before them; `out` is written only when one is taken.
[[gnu::always_inline]] inline int64_t integer_operators(Cell& out, const Cell& block, int64_t index, int64_t value) {
    Series* s = block.series;
    const int64_t start = index;
    Type type = Type::Integer;
    const Context* current = g_eval.current;
    while (index + 1 < s->length) {
        const Cell* op_word = s->at(index);
        if (op_word->type != Type::Word || !op_word->symbol->operator_candidate) break;
        const int32_t e = remembered_entry(*op_word, current); // the operator word's own binding plays no part
        if (e < 0) break;
        const Cell* op = g_eval.root->values + e;
        if (op->type != Type::Native) break; // (not infix: no operator kind, see classify_fast_op)
        const Cell* right = remembered_integer(op_word + 1);
        if (!right) break;
        Cell result = cell_from(Type::Integer, 0, 0, value);
        if (op->func->fast_op == FastOp::Unknown || !integer_infix(result, right->c, op->func)) break;
        value = result.c;
        type = result.type;
        index += 2;
        if (type != Type::Integer) break; // a comparison: what follows takes a logic value
    }
    if (index != start) {
        record_position(s, block.type, index - 1);
        out = cell_from(type, 0, 0, value);
    }
    return index;
}

} // namespace

[[gnu::noinline]] int64_t expression_at(Cell& out, const Cell& block, int64_t index) {
    // An integer written out or held by a word that remembers its cell,
    // with operators after it: the run starts from it directly, since the
    // primary evaluator would only read it (the run sets the position).
    if (index < block.series->length) {
        if (const Cell* first = remembered_integer(block.series->at(index))) {
            const int64_t after = integer_operators(out, block, index + 1, first->c);
            if (after != index + 1) return infix_tail(out, block, after);
        }
    }
    index = primary(out, block, index);
    if (out.type == Type::Integer) index = integer_operators(out, block, index, out.c);
    return infix_tail(out, block, index);
}

namespace {

// One expression of a block run in place (a paren, a loop body, a block
// done), in a smaller frame than the expression evaluator's: one that starts
// with a word found in a context (a call, `append s x`, or a value) is taken
// from here, as the primary evaluator takes it, then the operators after it.
// Returns the position after it.
int64_t statement_at(Cell& out, const Cell& block, int64_t i) {
    Series* s = block.series;
    const Cell* at = s->at(i);
    if (at->type != Type::Word) return expression_at(out, block, i);
    const Cell* slot = lookup_word(*at);
    if (!slot) return expression_at(out, block, i); // the evaluator reports it
    record_position(s, block.type, i);
    if (is_callable(slot->type)) {
        // A conditional (either, if, unless) goes straight to its own path.
        FuncRec* rec = slot->func;
        i = rec->control != ControlOp::None ? call_control_at(out, rec, block, i + 1)
                                            : call_function_at(out, rec, block, i + 1);
    } else {
        out = *slot;
        i++;
    }
    return operators_after(out, block, s, i);
}

// Every expression of a block from `start`, in whatever context is current.
// With `in_frame`, an expression that is not an assignment is evaluated in
// the caller's frame rather than through a call of the expression evaluator;
// an assignment has a frame of its own. A conditional's branch (`branch`)
// also takes an integer assignment (see integer_assignment) and the
// operand of an operator that is not read in place (`[(f n - 1) + (f n -
// 2)]`) in its frame. Function bodies and branches are run in their frame;
// other blocks keep a small frame.
template <bool in_frame, bool branch = false>
[[gnu::always_inline]] inline void run_expressions(Cell& out, const Cell& block, int64_t start) {
    out = make_unset();
    Series* s = block.series;
    int64_t i = start;
    while (i < s->length && g_eval.unwind == Unwind::None) {
        const Cell* at = s->at(i);
        if (at->type != Type::SetWord) {
            i = in_frame ? infix_tail<branch>(out, block, primary<branch>(out, block, i)) : statement_at(out, block, i);
            continue;
        }
        // An assignment starting an expression: what the primary evaluator
        // does for it, then the operators after it, as for any primary value.
        record_position(s, block.type, i);
        if (int64_t after = integer_assignment<branch>(out, *at, block, i + 1); after >= 0) {
            i = after; // nothing after it can be an operator
            continue;
        }
        i = operators_after(out, block, s, assign_word(out, *at, block, i + 1));
    }
}

} // namespace

// A function body's expressions from `start`, in its own frame.
[[gnu::noinline]] void run_body_from(Cell& out, const Cell& body, int64_t start) {
    run_expressions<true>(out, body, start);
}

void eval_block(Cell& out, const Cell& block, int64_t start, Context* ctx) {
    if (stack_exhausted()) raise_error("stack-overflow");
    if (interrupt_pending()) stop_if_interrupted(); // every loop pass and call comes through here
    if (!is_cell_series_type(block.type) || !block.series) {
        out = block;
        return;
    }
    Context* saved = g_eval.current;
    g_eval.current = ctx;
    run_expressions<false>(out, block, start);
    g_eval.current = saved;
}

// A function body that starts with a word, usually a call, past the
// commonest start (see eval_function_body_here), the frame current: the call is
// made from here, else the word is taken from a small frame; the rest, if
// any, runs in the larger one.
[[gnu::noinline]] void function_body_from_word(Cell& out, const Cell& body) {
    Series* s = body.series;
    const Cell* first = s->at(0);
    const Cell* held = remembered_cell(*first);
    int64_t i;
    const bool control = held && held->type == Type::Native && held->func->control != ControlOp::None;
    if (control || (held && is_callable(held->type))) {
        // Gathering a condition sets the position first, unless there is
        // none to gather.
        if (!control || s->length == 1) record_position(s, body.type, 0);
        i = control ? call_control_at(out, held->func, body, 1) : call_function_at(out, held->func, body, 1);
        i = operators_after(out, body, s, i);
    } else {
        i = statement_at(out, body, 0);
    }
    if (i < s->length && g_eval.unwind == Unwind::None) run_body_from(out, body, i);
}

void eval_function_body(Cell& out, const Cell& body, Context* frame) { eval_function_body_here(out, body, frame); }

// A value that is not a block or paren evaluates to itself, so natives that
// evaluate an argument in place never walk something that is not a block.
void do_block(Cell& out, const Cell& block) {
    if (!is_any_block(block.type) || !block.series) {
        out = block;
        return;
    }
    if (stack_exhausted()) raise_error("stack-overflow");
    if (interrupt_pending()) stop_if_interrupted();
    run_expressions<false>(out, block, 0); // the current context stays current
}

void do_branch(Cell& out, const Cell& branch) {
    if (stack_exhausted()) raise_error("stack-overflow");
    if (interrupt_pending()) stop_if_interrupted();
    run_expressions<true, true>(out, branch, 0); // the current context stays current
}

void do_loop_pass_after(Cell& out, const Cell& body, int64_t i) {
    Series* s = body.series;
    i = operators_after(out, body, s, i);
    if (i < s->length && g_eval.unwind == Unwind::None) run_expressions<false>(out, body, i);
}

void do_loop_pass(Cell& out, const Cell& body) {
    if (interrupt_pending()) stop_if_interrupted();
    Series* s = body.series;
    if (!s) {
        out = body;
        return;
    }
    // A body that is one integer assignment (`[acc: acc + i]`), taken as
    // the statement loop would take it.
    if (s->length == 4 && s->at(0)->type == Type::SetWord) {
        // (the assignment leaves the position where evaluating it would)
        if (integer_assignment<false>(out, *s->at(0), body, 1) >= 0) return;
    }
    run_expressions<false>(out, body, 0);
}

Cell reduce_value(const Cell& value) {
    if (!is_any_block(value.type)) return value;
    Series* s = value.series;
    Cell result = make_block(s->length - value.index > 0 ? s->length - value.index : 1);
    int64_t i = value.index;
    while (i < s->length) {
        Cell v;
        eval_expression(v, value, i);
        series_append_cell(result.series, v);
    }
    return result;
}

void eval_branch(Cell& out, const Cell& branch) {
    switch (branch.type) {
    case Type::Block:
    case Type::Paren:
        do_block(out, branch);
        return;
    case Type::Word: {
        Cell* slot = lookup_word(branch);
        if (!slot) raise_error("not-defined", branch.symbol->name);
        out = *slot;
        return;
    }
    case Type::GetWord: {
        Cell* slot = lookup_word(branch);
        if (!slot) raise_error("not-defined", branch.symbol->name);
        out = *slot;
        return;
    }
    case Type::LitWord:
        out = branch;
        out.type = Type::Word;
        return;
    default:
        out = branch;
        return;
    }
}

} // namespace tovan
