// The single evaluator state of the process and the cached loop limit.
#include "eval/State.h"

#include <cstdlib>

namespace tovan {

EvalState g_eval;

int64_t loop_limit() {
    if (g_eval.loop_limit == -2) {
        const char* text = std::getenv("TV2_LOOP_LIMIT");
        g_eval.loop_limit = text ? std::strtoll(text, nullptr, 10) : 0;
        if (g_eval.loop_limit == -2) g_eval.loop_limit = -3; // keep "negative" without re-reading
    }
    return g_eval.loop_limit;
}

} // namespace tovan
