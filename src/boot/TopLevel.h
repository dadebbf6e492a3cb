// The top-level runner through which every user-level evaluation runs.
#pragma once

#include "core/Cell.h"

namespace tovan {

// Runs a block under an error trap. An error that reaches the trap writes the
// error line to standard error and yields none, and sets *failed when given.
// A Ctrl-C that stopped the evaluation writes "** Interrupted" instead. The
// current context is not restored on error.
Cell run_top_level(const Cell& block, bool* failed = nullptr);

// Writes "** Script error: id arg1 arg2" to standard error.
struct ScriptError;
void report_script_error(const ScriptError& e);

} // namespace tovan
