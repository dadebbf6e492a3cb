// The top-level runner: evaluates a block under an error trap and reports
// an error that reaches it. A break, return or exit left pending at top
// level is cleared afterwards so it cannot stop later evaluations.
#include "boot/TopLevel.h"

#include <cstdio>

#include "boot/Version.h"
#include "core/Error.h"
#include "eval/Errors.h"
#include "eval/Eval.h"
#include "eval/State.h"

namespace tovan {

void report_script_error(const ScriptError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, error_format, e.id.c_str(), e.arg1.c_str(), e.arg2.c_str());
    std::fflush(stderr);
}

Cell run_top_level(const Cell& block, bool* failed) {
    Cell result;
    if (failed) *failed = false;
    try {
        do_block(result, block);
    } catch (const ScriptError& e) {
        report_script_error(e);
        result = make_none();
        if (failed) *failed = true;
    } catch (const InterruptSignal&) {
        std::fflush(stdout);
        std::fputs("** Interrupted\n", stderr);
        std::fflush(stderr);
        result = make_none();
        if (failed) *failed = true;
    }
    g_eval.unwind = Unwind::None;
    return result;
}

} // namespace tovan
