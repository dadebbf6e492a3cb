// Helpers shared by the series natives: slots a caller did not supply,
// positions clamped to the series, the /part range rule, the text and bytes
// a value contributes when inserted, and bulk splices that never write
// outside a series.
#pragma once

#include <cstdint>

#include "core/Series.h"
#include "natives/Native.h"
#include "text/Molder.h"

namespace tovan {

// The argument in `slot`, or none when the caller supplied fewer slots.
extern const Cell g_absent_slot;
inline const Cell& slot_arg(const Cell* args, int count, int slot) {
    return slot < count ? args[slot] : g_absent_slot;
}

// A series value's position clamped to 0..length. A value made before the
// series was shortened may point past the tail; every read goes through this.
inline int64_t position_of(const Cell& v) {
    if (v.index <= 0) return 0;
    return v.index > v.series->length ? v.series->length : v.index;
}

// Elements from the clamped position to the tail.
inline int64_t rest_of(const Cell& v) { return v.series->length - position_of(v); }

// True for the types that hold bytes: the text types and binary!.
inline bool is_byte_series(Type t) { return is_text_type(t) || t == Type::Binary; }

// An integer argument as the natives read offsets: integers as they are,
// decimals truncated (saturating), logic true as 1 and false as 0, a pair
// as its x; anything else gives `fallback`.
int64_t offset_arg(const Cell& v, int64_t fallback);

// The /part range rule: an integer gives a count (negative counts as 0); a
// series value gives its distance from the target's position when it shares
// the target's series (at least 0) and its own remaining length otherwise;
// none (and any other value) gives `none_count`. The result is not clamped
// to what the target holds.
int64_t range_count(const Cell& target, const Cell& range, int64_t none_count);

// a + b and a * b for non-negative counts, saturating instead of wrapping.
int64_t add_counts(int64_t a, int64_t b);
int64_t multiply_counts(int64_t a, int64_t b);

// A reusable character series, emptied, for building text before it is
// spliced somewhere. One user at a time; nothing reached from it re-enters.
Series* scratch_text();

// Appends the formed text of `v`, every byte of it.
void append_form_text(Series* out, const Cell& v);
// The text `insert` and `change` put into a string: for a block, the texts
// of its elements from its position without separators; else the form.
void append_insert_text(Series* out, const Cell& v);
// The bytes `insert` and `append` put into a binary: a binary's bytes from
// its position, a char's code, the characters of a string, file, url, email
// or tag from its position, else the characters of the form.
void append_binary_bytes(Series* out, const Cell& v);

// Replaces `remove` elements at `position` (both clamped to the series) by
// `n` elements copied from `data`, repeated `times` times. `data` must not
// point into `s`. Returns the clamped position. Raises no-memory when the
// result would exceed the series size limit.
int64_t series_splice_any(Series* s, int64_t position, int64_t remove, const void* data, int64_t n,
                          int64_t times);

// The same, with the commonest splice written in place: one cell, or a few
// bytes, appended where the series has room for them.
constexpr int64_t short_append_bytes = 24;
[[gnu::always_inline]] inline int64_t series_splice(Series* s, int64_t position, int64_t remove, const void* data,
                                                   int64_t n, int64_t times = 1) {
    const int64_t length = s->length;
    if (position >= length && remove <= 0 && times == 1 && n > 0 && s->capacity - length >= n) {
        if (s->kind == SeriesKind::Cells) {
            if (n == 1) {
                s->cells_mut()[length] = *static_cast<const Cell*>(data);
                s->length = length + 1;
                return length;
            }
        } else if (n <= short_append_bytes) {
            const uint8_t* from = static_cast<const uint8_t*>(data);
            uint8_t* to = s->bytes() + length;
            for (int64_t k = 0; k < n; k++) to[k] = from[k];
            s->length = length + n;
            if (s->kind == SeriesKind::Chars) to[n] = 0;
            return length;
        }
    }
    return series_splice_any(s, position, remove, data, n, times);
}

// The commonest inserts, shared by insert and the library's append run
// natively: the characters of another string, an integer's digits or a
// char into text, and a single value (any value but a block, or a block
// with /only) into a block, `times` over at the target's position. Returns
// the position after what went in, or -1 (nothing done) for anything else.
[[gnu::always_inline]] inline int64_t insert_simple(const Cell& target, const Cell& value, bool only, int64_t times) {
    Series* s = target.series;
    if (is_text_type(target.type)) {
        const uint8_t* from;
        int64_t n;
        char digits[integer_text_room];
        uint8_t byte;
        if (value.type == Type::String && value.series != s) {
            n = rest_of(value);
            from = value.series->bytes() + position_of(value);
        } else if (value.type == Type::Integer) {
            char* end = digits + sizeof digits;
            const char* start = integer_text(end, value.c);
            from = reinterpret_cast<const uint8_t*>(start);
            n = end - start;
        } else if (value.type == Type::Char) {
            byte = static_cast<uint8_t>(value.c);
            from = &byte;
            n = 1;
        } else {
            return -1;
        }
        return series_splice(s, target.index, 0, from, n, times) + n * times; // (the splice clamps the position)
    }
    if (is_any_block(target.type) && (value.type != Type::Block || only)) {
        return series_splice(s, target.index, 0, &value, 1, times) + times;
    }
    return -1;
}

// Element `i` of a series value: a char! for text types, an integer! for
// binary!, the stored cell for blocks and parens.
Cell element_at(const Cell& v, int64_t i);

} // namespace tovan
