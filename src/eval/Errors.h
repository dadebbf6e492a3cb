// Error values, traps and the error, throw and unwind natives.
#pragma once

#include "core/Cell.h"
#include "core/Error.h"
#include "natives/Native.h"

namespace tovan {

// The error! value `try` builds from a caught error; `near` is the block
// given to try (or none).
Cell make_error_value(const ScriptError& e, const Cell& near);
// Installs the error trace (TV2_TRACE) on every raise.
void install_error_trace();

NativeGroup error_natives();

// Carries a throw to the innermost catch; the value waits in g_eval.thrown.
struct ThrowSignal {};
// Carries a Ctrl-C from where the evaluator noticed it to the console, past
// every trap and catch (neither try nor catch stops it).
struct InterruptSignal {};
// Throws InterruptSignal when an interrupt is pending, clearing it.
void stop_if_interrupted();

} // namespace tovan
