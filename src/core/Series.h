// Series: the growable buffer behind strings, binaries, blocks, paths and
// the other positioned types. Three element kinds; capacity doubles on growth
// and never shrinks; a character series always keeps a NUL after its last
// character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Cell.h"

namespace tovan {

enum class SeriesKind : uint8_t { Bytes = 3, Chars = 5, Cells = 10 };

enum SeriesFlag : uint8_t {
    SeriesLineEnd = 1, // a top-level loaded block: molded with a line feed before `]`
};

struct Series {
    int64_t length;   // elements in use
    int64_t capacity; // elements the buffer holds, at least 1
    SeriesKind kind;
    uint8_t flags;    // SeriesFlag bits
    uint16_t mark_high; // walk mark (see series_walk_mark), high 16 bits
    uint32_t mark_low;  // and low 32 bits
    void* data;       // element buffer (kind Chars: capacity + 1 bytes)

    uint8_t* bytes() const { return static_cast<uint8_t*>(data); }
    char* chars() const { return static_cast<char*>(data); }
    // Cells are read through cells() and at(); a write goes through
    // cells_mut() or at_mut(), so every place that changes a block's cells
    // says so (series_insert and the other edits below write their own).
    const Cell* cells() const { return static_cast<const Cell*>(data); }
    const Cell* at(int64_t i) const { return cells() + i; }
    Cell* cells_mut() { return static_cast<Cell*>(data); }
    Cell* at_mut(int64_t i) { return cells_mut() + i; }
};

static_assert(sizeof(Series) == 32, "series headers stay compact");

// Walks over nested series mark each series they reach with a number no
// earlier walk used, so "already seen" is one comparison and costs no
// memory. A walk that can run inside another walk must not use marks.
uint64_t series_new_walk_mark();
inline bool series_marked(const Series* s, uint64_t mark) {
    return s->mark_low == static_cast<uint32_t>(mark) && s->mark_high == static_cast<uint16_t>(mark >> 32);
}
inline void series_set_mark(Series* s, uint64_t mark) {
    s->mark_low = static_cast<uint32_t>(mark);
    s->mark_high = static_cast<uint16_t>(mark >> 32);
}

Series* series_make(SeriesKind kind, int64_t capacity);
// Grows the buffer by doubling until it holds `needed` elements.
void series_ensure(Series* s, int64_t needed);
int64_t series_append_cell(Series* s, const Cell& v);
void series_append_byte(Series* s, uint8_t byte);
void series_append_bytes(Series* s, const void* bytes, size_t count);
void series_append_text(Series* s, const char* text);
// Inserts at a position clamped to 0..length; byte kinds store the low byte
// of the cell's payload.
void series_insert(Series* s, int64_t position, const Cell& v);
// Removes up to `count` elements at `position`; returns the new length or the
// clamped position when nothing was removed.
int64_t series_remove(Series* s, int64_t position, int64_t count);
// The buffer with a NUL after the last element, for handing text to the host.
char* series_terminated(Series* s);
// A new series of the same kind holding elements [from, from + count).
Series* series_copy_part(const Series* s, int64_t from, int64_t count);
// A copy of the whole cell series `s` made at `place` (room for a Series),
// its cells at `cells` (room for at least one and for all of `s`), both
// within a block of collected memory the caller holds. Only where the
// collector keeps memory: elsewhere a buffer must be a block of its own.
Series* series_place_copy(void* place, Cell* cells, const Series* s);

} // namespace tovan
