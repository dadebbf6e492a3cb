// Library functions the evaluator runs natively for as long as they stay as
// the library wrote them: the body's cells are compared with a copy taken
// when the function was recognised, and each word of the body that named a
// native must still name that same native. Otherwise the body runs as usual.
#pragma once

#include <cstdint>

#include "core/Cell.h"

namespace tovan {

struct FuncRec;

// Recognises the library's functions once the library texts have run.
void recognise_known_bodies();

// Runs a recognised function's work natively when its guards still hold and
// its slots are ones the native form handles exactly as the body would;
// returns false (having changed nothing) when the body must run instead.
bool run_known_body(Cell& out, FuncRec* rec, const Cell* slots, int count);

} // namespace tovan
