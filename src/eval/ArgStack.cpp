// Chunked cell stack. A push that does not fit the current chunk moves to the
// next one; chunks are kept for reuse once allocated.
#include "eval/ArgStack.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/Error.h"
#include "platform/Memory.h"

namespace tovan {

namespace {

constexpr int64_t first_chunk_cells = 1024; // most programs never need more
constexpr int64_t chunk_cells = 16384;
constexpr int max_chunks = 4096;

struct Chunk {
    Cell* cells;
    int64_t capacity;
    int64_t used;
};

Chunk chunks[max_chunks]; // static storage: a root the collector scans
int top = -1;

} // namespace

namespace {

Cell* reserve(int64_t n) {
    if (top < 0 || chunks[top].used + n > chunks[top].capacity) {
        int next = top + 1;
        if (next >= max_chunks) raise_error("no-memory");
        Chunk& c = chunks[next];
        if (!c.cells || c.capacity < n) {
            int64_t size = next == 0 ? first_chunk_cells : chunk_cells;
            c.capacity = n > size ? n : size;
            c.cells = static_cast<Cell*>(mem_alloc(static_cast<size_t>(c.capacity) * sizeof(Cell)));
        }
        c.used = 0;
        top = next;
    }
    Chunk& c = chunks[top];
    Cell* base = c.cells + c.used;
    c.used += n;
    return base;
}

} // namespace

Cell* arg_stack_push(int64_t n) {
    Cell* base = reserve(n);
    Cell none = make_none();
    for (int64_t i = 0; i < n; i++) base[i] = none;
    return base;
}

Cell* arg_stack_push_copy(int64_t n, const Cell* from) {
    Cell* base = reserve(n);
    if (n > 0) std::memcpy(static_cast<void*>(base), from, static_cast<size_t>(n) * sizeof(Cell));
    return base;
}

void arg_stack_pop(Cell* base, int64_t n) {
    Chunk& c = chunks[top];
    // Pops mirror pushes exactly: the cells popped are the last ones pushed.
    assert(c.used >= n && base == c.cells + (c.used - n));
    (void)base;
    c.used -= n;
    if (c.used == 0 && top > 0) top--;
}

} // namespace tovan
