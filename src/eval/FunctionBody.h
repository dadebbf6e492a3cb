// The evaluation of a function body, its frame current: written in place
// where a call runs the body, so that the call goes straight to the path
// for how the body starts.
#pragma once

#include <cstdint>

#include "core/Cell.h"
#include "core/Context.h"
#include "core/Function.h"
#include "core/Series.h"
#include "eval/Call.h"
#include "eval/Errors.h"
#include "eval/Lookup.h"
#include "eval/State.h"
#include "platform/Interrupt.h"

namespace tovan {

// A function body's expressions from `start`.
void run_body_from(Cell& out, const Cell& body, int64_t start);
// A function body that starts with a word, from its head.
void function_body_from_word(Cell& out, const Cell& body);

// The body evaluation up to a conditional that starts the body (with more
// after its word): that word's value is returned, with nothing done, for
// the caller to run the body from there; otherwise the body is run and the
// answer is null.
[[gnu::always_inline]] inline const Cell* function_body_starts_control(Cell& out, const Cell& body, Context* frame) {
    if (interrupt_pending()) stop_if_interrupted();
    if (!is_cell_series_type(body.type) || !body.series) {
        out = body;
        return nullptr;
    }
    g_eval.current = frame;
    const Series* s = body.series;
    if (s->length > 0 && s->at(0)->type == Type::Word) {
        if (s->length > 1) {
            const Cell* held = remembered_cell(*s->at(0));
            if (held && held->type == Type::Native && held->func->control != ControlOp::None) return held;
        }
        function_body_from_word(out, body);
        return nullptr;
    }
    run_body_from(out, body, 0);
    return nullptr;
}

// The commonest body, one that starts with a conditional (`either n < 2
// [...] [...]`), goes to its path with nothing kept here, and every other
// one to the path for how it starts, so this keeps no native frame of its
// own.
[[gnu::always_inline]] inline void eval_function_body_here(Cell& out, const Cell& body, Context* frame) {
    if (const Cell* held = function_body_starts_control(out, body, frame)) call_control_body(out, held->func, body);
}

} // namespace tovan
