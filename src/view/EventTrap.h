// Calls from the window layer into script code (feels, iterated panes),
// each under its own error trap so that a failing handler never unwinds
// into the layer.
#pragma once

#include "core/Cell.h"

namespace tovan {

// True for the values a handler field may hold: function! or native!.
bool is_handler(const Cell& v);

// Calls handler `fn` with `count` argument values. An error is reported on
// standard error as "** Dezo event error: <first> <second>" and gives false
// with `out` none. The evaluator's current context and pending unwinds are
// restored on every exit.
bool call_under_event_trap(const Cell& fn, Cell* args, int count, Cell* out);

// Runs a face's action: a handler is called with the face and none, a
// block is evaluated. An error is reported on standard output as
// "** Dezo action error: <first> <second>"; anything else does nothing.
void run_under_action_trap(const Cell& action, const Cell& face);

} // namespace tovan
