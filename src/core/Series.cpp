// Series creation, growth and the primitive edits every series native uses.
#include "core/Series.h"

#include <cstring>

#include "platform/Memory.h"

namespace tovan {

// Allocates a series as a header plus a separate element buffer, and edits that buffer in place.
// Edits that add elements make room through series_ensure, which may replace the buffer, so a data
// pointer taken earlier must be fetched again. Positions and counts are in elements and become
// bytes only for allocating and copying.
static size_t element_size(SeriesKind kind) {
    return kind == SeriesKind::Cells ? sizeof(Cell) : 1;
}

static size_t buffer_bytes(SeriesKind kind, int64_t capacity) {
    size_t n = static_cast<size_t>(capacity) * element_size(kind);
    // This byte is outside the capacity: Chars of capacity 4 get 5 bytes, so a full series still
    // has room for its NUL.
    return kind == SeriesKind::Chars ? n + 1 : n;
}

// 48 bits of walks: at a million walks a second they last nine years.
uint64_t series_new_walk_mark() {
    static uint64_t last = 0;
    last = (last + 1) & 0xFFFFFFFFFFFFull;
    // Zero is skipped because series_make gives new series mark 0, which would then look already
    // seen.
    if (last == 0) last = 1;
    return last;
}

Series* series_make(SeriesKind kind, int64_t capacity) {
    Series* s = gc_new<Series>();
    s->kind = kind;
    s->mark_high = 0;
    s->mark_low = 0;
    // At least 1, because series_ensure grows by doubling and would loop forever from 0.
    s->capacity = capacity > 0 ? capacity : 1;
    s->length = 0;
    s->flags = 0;
    bool atomic = kind != SeriesKind::Cells;
    size_t bytes = buffer_bytes(kind, s->capacity);
    s->data = atomic ? mem_alloc_atomic(bytes) : mem_alloc(bytes);
    if (kind == SeriesKind::Chars) {
        s->chars()[0] = 0;
    }
    return s;
}

void series_ensure(Series* s, int64_t needed) {
    if (s->capacity >= needed) return;
    int64_t cap = s->capacity;
    while (cap < needed) cap *= 2;
    // For Chars of length 3 and capacity 4, needing 9 elements passes 4 used bytes, NUL included,
    // and 17 new ones for a capacity of 16.
    size_t used = buffer_bytes(s->kind, s->length);
    s->data = mem_realloc(s->data, used, buffer_bytes(s->kind, cap), s->kind != SeriesKind::Cells);
    s->capacity = cap;
}

int64_t series_append_cell(Series* s, const Cell& v) {
    assert(s->kind == SeriesKind::Cells);
    series_ensure(s, s->length + 1);
    s->cells_mut()[s->length] = v;
    return s->length++;
}

void series_append_byte(Series* s, uint8_t byte) {
    series_ensure(s, s->length + 1);
    s->bytes()[s->length++] = byte;
    if (s->kind == SeriesKind::Chars) s->bytes()[s->length] = 0;
}

// For byte and character series only: the length grows by bytes here, while in a cell series it
// counts whole cells.
void series_append_bytes(Series* s, const void* bytes, size_t count) {
    if (count == 0) return;
    series_ensure(s, s->length + static_cast<int64_t>(count));
    std::memcpy(s->bytes() + s->length, bytes, count);
    s->length += static_cast<int64_t>(count);
    if (s->kind == SeriesKind::Chars) s->bytes()[s->length] = 0;
}

void series_append_text(Series* s, const char* text) {
    series_append_bytes(s, text, std::strlen(text));
}

void series_insert(Series* s, int64_t position, const Cell& v) {
    series_ensure(s, s->length + 1);
    if (position < 0) position = 0;
    if (position > s->length) position = s->length;
    if (s->kind == SeriesKind::Cells) {
        Cell* c = s->cells_mut();
        // The ranges overlap, so this must be memmove; at length 5 and position 2, three cells
        // shift up by one.
        std::memmove(c + position + 1, c + position, (s->length - position) * sizeof(Cell));
        c[position] = v;
    } else {
        uint8_t* b = s->bytes();
        std::memmove(b + position + 1, b + position, s->length - position);
        b[position] = static_cast<uint8_t>(v.c);
    }
    s->length++;
    if (s->kind == SeriesKind::Chars) s->bytes()[s->length] = 0;
}

int64_t series_remove(Series* s, int64_t position, int64_t count) {
    if (position < 0) position = 0;
    if (position > s->length) return position;
    // At length 5 and position 3, a count of 10 becomes 2, so the move below never reads past the
    // last element.
    if (count > s->length - position) count = s->length - position;
    if (count <= 0) return position;
    size_t size = element_size(s->kind);
    uint8_t* b = s->bytes();
    std::memmove(b + (position * size), b + (position + count) * size,
                 (s->length - position - count) * size);
    s->length -= count;
    if (s->kind == SeriesKind::Chars) s->bytes()[s->length] = 0;
    return s->length;
}

char* series_terminated(Series* s) {
    series_ensure(s, s->length + 1);
    // The NUL is not counted in the length, so the next append overwrites it.
    s->bytes()[s->length] = 0;
    return s->chars();
}

// Cells are copied bitwise, so nested series stay shared with the source. Flags and walk mark
// start at zero.
Series* series_copy_part(const Series* s, int64_t from, int64_t count) {
    if (from < 0) from = 0;
    if (from > s->length) from = s->length;
    if (count > s->length - from) count = s->length - from;
    if (count < 0) count = 0;
    Series* out = series_make(s->kind, count);
    size_t size = element_size(s->kind);
    std::memcpy(out->data, s->bytes() + from * size, count * size);
    out->length = count;
    if (s->kind == SeriesKind::Chars) out->bytes()[count] = 0;
    return out;
}

Series* series_place_copy(void* place, Cell* cells, const Series* s) {
    // Value initialisation zeroes the flags and walk mark; an empty source still gets the capacity
    // of 1 that doubling needs.
    Series* out = new (place) Series();
    out->kind = SeriesKind::Cells;
    out->length = s->length;
    out->capacity = s->length > 0 ? s->length : 1;
    out->data = cells;
    if (s->length > 0) std::memcpy(static_cast<void*>(cells), s->data, static_cast<size_t>(s->length) * sizeof(Cell));
    return out;
}

} // namespace tovan
