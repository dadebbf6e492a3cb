// The event trap.
#include "view/EventTrap.h"

#include <cstdio>

#include "core/Error.h"
#include "eval/Eval.h"
#include "eval/State.h"

namespace tovan {

namespace {

// Restores the evaluator state a handler may leave changed.
struct HandlerGuard {
    // The initialisers copy both values when the guard is built, so it must be declared before the
    // handler is started.
    Context* current = g_eval.current;
    int pending = g_eval.pending_count;
    ~HandlerGuard() {
        g_eval.current = current;
        g_eval.pending_count = pending;
        // The unwind request is cleared rather than restored, so one raised inside the handler
        // does not carry on into the caller.
        g_eval.unwind = Unwind::None;
    }
};

} // namespace

bool is_handler(const Cell& v) { return v.type == Type::Function || v.type == Type::Native; }

bool call_under_event_trap(const Cell& fn, Cell* args, int count, Cell* out) {
    *out = make_none();
    if (!is_handler(fn)) return false;
    HandlerGuard guard;
    // Only ScriptError is handled here. Another exception type passes through, with the guard
    // still restoring state, and `guarded` in Events.cpp holds it.
    try {
        dispatch(*out, fn.func, args, count);
        return true;
    } catch (const ScriptError& e) {
        *out = make_none();
        // Flushing standard output first puts what the script had already printed ahead of the
        // error line on the other stream.
        std::fflush(stdout);
        std::fprintf(stderr, "** Dezo event error: %s %s\n", e.has_arg1 ? e.arg1.c_str() : "?",
                     e.has_arg2 ? e.arg2.c_str() : "");
        std::fflush(stderr);
        return false;
    }
}

void run_under_action_trap(const Cell& action, const Cell& face) {
    if (!is_handler(action) && action.type != Type::Block) return;
    HandlerGuard guard;
    Cell out;
    try {
        if (action.type == Type::Block) {
            do_block(out, action);
        } else {
            // The none fills the second argument, so a handler receives two values.
            Cell args[2] = {face, make_none()};
            dispatch(out, action.func, args, 2);
        }
    } catch (const ScriptError& e) {
        std::printf("** Dezo action error: %s %s\n", e.has_arg1 ? e.arg1.c_str() : "?",
                    e.has_arg2 ? e.arg2.c_str() : "");
        std::fflush(stdout);
    }
}

} // namespace tovan
