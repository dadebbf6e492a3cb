// A stack of cells for argument slots and saved function frames. Chunks come
// from the collector and stay reachable, so the cells on it are scanned;
// pushes and pops are strictly nested (guards pop on every exit).
#pragma once

#include <cstdint>

#include "core/Cell.h"

namespace tovan {

// Returns room for `n` cells, set to none.
Cell* arg_stack_push(int64_t n);
// Returns room for `n` cells holding copies of `from`.
Cell* arg_stack_push_copy(int64_t n, const Cell* from);
// Releases the most recent push of `n` cells starting at `base`.
void arg_stack_pop(Cell* base, int64_t n);

// Pops on scope exit, including exits by exception.
class ArgFrame {
public:
    explicit ArgFrame(int64_t n) : m_base(arg_stack_push(n)), m_count(n) {}
    ArgFrame(int64_t n, const Cell* from) : m_base(arg_stack_push_copy(n, from)), m_count(n) {}
    ~ArgFrame() { arg_stack_pop(m_base, m_count); }
    ArgFrame(const ArgFrame&) = delete;
    ArgFrame& operator=(const ArgFrame&) = delete;
    Cell* cells() const { return m_base; }

private:
    Cell* m_base;
    int64_t m_count;
};

} // namespace tovan
