// Process-wide evaluator state: the root and current contexts.
#pragma once

namespace tovan {

struct Context;

struct EvalState {
    Context* root = nullptr;    // natives, boot words, user globals
    Context* current = nullptr; // where unbound words are looked up
};

extern EvalState g_eval;

} // namespace tovan
