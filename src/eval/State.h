// Process-wide evaluator state. The program is single-threaded; these
// globals keep the hot path free of allocation.
#pragma once

#include <cstdint>
#include <string>

#include "core/Cell.h"

namespace tovan {

struct Context;
struct FuncRec;
struct Symbol;
struct Series;

enum class Unwind : uint8_t { None = 0, Break = 1, Return = 2 };

constexpr int max_pending_refinements = 32;

struct EvalState {
    Context* root = nullptr;    // natives, boot words, user globals
    Context* current = nullptr; // where unbound words are looked up
    Unwind unwind = Unwind::None;
    bool positions_recorded = false;   // the error trace is on: evaluation positions are kept for it
    Cell return_slot{};          // value given to return (none for exit)
    Series* position_series = nullptr; // series of the block the primary evaluator last entered
    Type position_type = Type::None;   // that block's type (block! or paren!)
    int64_t position_index = 0;        // index of the value it last started
    int pending_count = 0;       // refinements taken from a path for the next call
    Symbol* pending[max_pending_refinements] = {};
    int64_t loop_limit = -2;     // cached TV2_LOOP_LIMIT; -2 until first read
    int call_depth = 0;          // nested function calls, bounded
    Cell thrown{};               // value carried by a throw to its catch
    int catch_depth = 0;         // active catch blocks
    Cell collect_target{};       // block that keep appends to
    bool collect_active = false;
    std::string expected_types;  // set just before raising expect-arg with types
    bool booted = false;         // start-up has finished; user code runs
};

extern EvalState g_eval;

// Nested function calls allowed before stack-overflow is raised.
constexpr int max_call_depth = 10000;

// Makes `ctx` the current context for as long as it lives, and puts the
// previous one back however the scope is left.
class CurrentContext {
  public:
    explicit CurrentContext(Context* ctx) : m_saved(g_eval.current) { g_eval.current = ctx; }
    ~CurrentContext() { g_eval.current = m_saved; }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

  private:
    Context* m_saved;
};

// Records the evaluation position: the value at `index` of the series `s`
// of a block or paren of type `type` is being started. Only the error trace
// reads it, so nothing is written while the trace is off.
inline void record_position(Series* s, Type type, int64_t index) {
    if (!g_eval.positions_recorded) return;
    g_eval.position_series = s;
    g_eval.position_type = type;
    g_eval.position_index = index;
}

// The loop limit: 0 for none, negative for no pass at all.
int64_t loop_limit();

} // namespace tovan
