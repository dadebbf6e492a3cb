// The statement loop of a block evaluation, shared by the evaluator and the
// loop natives, which run it for each pass without a native frame between.
#pragma once

#include <cstdint>

#include "core/Cell.h"
#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Errors.h"
#include "eval/Eval.h"
#include "eval/State.h"
#include "platform/Interrupt.h"

namespace tovan {

// An assignment at `index` (just past the set-word `word`): its right-hand
// side, then the store. Returns the position after the right-hand side.
int64_t assign_word(Cell& out, const Cell& word, const Cell& block, int64_t index);
// The infix operators after the value in `out`; returns the position after.
int64_t infix_after(Cell& out, const Cell& block, int64_t index);

// Every expression of a block from `start`, in whatever context is current;
// `expression` evaluates one that does not start with an assignment.
template <class Expression>
[[gnu::always_inline]] inline void run_statements(Cell& out, const Cell& block, int64_t start, Expression expression) {
    out = make_unset();
    Series* s = block.series;
    int64_t i = start;
    while (i < s->length && g_eval.unwind == Unwind::None) {
        const Cell* at = s->at(i);
        if (at->type != Type::SetWord) {
            i = expression(out, block, i);
            continue;
        }
        // An assignment starting an expression: what the primary evaluator
        // does for it, then the operators after it, as for any primary value.
        g_eval.position_series = s;
        g_eval.position_type = block.type;
        g_eval.position_index = i;
        i = assign_word(out, *at, block, i + 1);
        if (i < s->length) {
            const Cell* next = s->at(i);
            if (next->type == Type::Word && (next->symbol->folded->flags & g_infix_candidate_flags)) {
                i = infix_after(out, block, i);
            }
        }
    }
}

// One pass of a loop body that is known to be a block or paren, for a loop
// that has checked the native stack before its first pass (its depth is the
// same on every pass): only a pending interrupt is looked for.
[[gnu::always_inline]] inline void do_loop_pass(Cell& out, const Cell& body) {
    if (interrupt_pending()) stop_if_interrupted();
    if (!body.series) {
        out = body;
        return;
    }
    run_statements(out, body, 0, expression_at);
}

} // namespace tovan
