// The single evaluator state of the process.
#include "eval/State.h"

namespace tovan {

EvalState g_eval;

} // namespace tovan
