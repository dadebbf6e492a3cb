// Helpers shared by the series natives: argument reading, the /part range
// rule, inserted text and bytes, and the bulk splice primitive.
#include "natives/SeriesArgs.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/Memory.h"
#include "text/Molder.h"

namespace tovan {

namespace {

// Turns loosely typed native arguments into counts, text and bytes, and carries out bulk edits on
// a series. For a string edit, a caller empties the shared scratch series, appends the value's
// text to it, then passes that buffer to series_splice, which keeps the source apart from the
// target. The scratch series is a single static, so a second request wipes what the first one
// built. Counts saturate instead of wrapping, so an oversized repeat still reaches the size check
// in series_splice.
constexpr int64_t scratch_keep_capacity = int64_t(1) << 20;

size_t element_size(const Series* s) { return s->kind == SeriesKind::Cells ? sizeof(Cell) : 1; }

} // namespace

const Cell g_absent_slot = make_none();

int64_t offset_arg(const Cell& v, int64_t fallback) {
    switch (v.type) {
    case Type::Integer:
        return v.c;
    case Type::Logic:
        return v.c ? 1 : 0;
    case Type::Pair:
        return v.b;
    case Type::Decimal: {
        double d = std::trunc(v.dec);
        if (std::isnan(d)) return 0;
        // The bounds lie just inside the int64_t range, so whatever reaches the cast fits; casting
        // an out-of-range double is undefined.
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    default:
        return fallback;
    }
}

int64_t range_count(const Cell& target, const Cell& range, int64_t none_count) {
    if (range.type == Type::Integer || range.type == Type::Decimal) {
        int64_t n = offset_arg(range, 0);
        return n < 0 ? 0 : n;
    }
    if (has_series(range.type) && range.type != Type::Bitset && range.series) {
        // Both positions are clamped before subtracting: a target at 2 and a range at 5 give 3,
        // and the reverse gives 0.
        if (has_series(target.type) && range.series == target.series) {
            int64_t d = position_of(range) - position_of(target);
            return d < 0 ? 0 : d;
        }
        return rest_of(range);
    }
    return none_count;
}

// Comparing against INT64_MAX - b detects the overflow without performing it, which holds only
// while b is not negative.
int64_t add_counts(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

int64_t multiply_counts(int64_t a, int64_t b) {
    // This also keeps the division below from dividing by zero.
    if (a == 0 || b == 0) return 0;
    return a > INT64_MAX / b ? INT64_MAX : a * b;
}

Series* scratch_text() {
    static Series* scratch = nullptr;
    // A buffer that grew beyond the limit is replaced by a small one, so one huge text does not
    // stay held for later calls.
    if (!scratch || scratch->capacity > scratch_keep_capacity) {
        scratch = series_make(SeriesKind::Chars, 256);
    }
    scratch->length = 0;
    scratch->chars()[0] = 0;
    return scratch;
}

void append_form_text(Series* out, const Cell& v) {
    switch (v.type) {
    case Type::String:
    case Type::File:
    case Type::Url:
    case Type::Email:
    case Type::Issue:
        // The form of these is their text from the position, every byte of
        // it: a string holds any byte, a zero byte included.
        series_append_bytes(out, v.series->bytes() + position_of(v), static_cast<size_t>(rest_of(v)));
        return;
    case Type::Char:
        series_append_byte(out, static_cast<uint8_t>(v.c));
        return;
    default:
        break;
    }
    mold_into(out, v, MoldMode::Form);
}

void append_insert_text(Series* out, const Cell& v) {
    // Only the outer block is flattened; a block nested in it goes through append_form_text and is
    // molded as one value.
    if (v.type != Type::Block) {
        append_form_text(out, v);
        return;
    }
    // Elements are read by index, so nothing here depends on the block's
    // buffer staying put.
    for (int64_t i = position_of(v); i < v.series->length; i++) {
        append_form_text(out, *v.series->at(i));
    }
}

void append_binary_bytes(Series* out, const Cell& v) {
    switch (v.type) {
    case Type::Binary:
    case Type::String:
    case Type::File:
    case Type::Url:
    case Type::Email:
    // A tag gives its bare bytes here, whereas append_form_text leaves it to mold_into.
    case Type::Tag:
        series_append_bytes(out, v.series->bytes() + position_of(v),
                            static_cast<size_t>(rest_of(v)));
        return;
    case Type::Char:
        series_append_byte(out, static_cast<uint8_t>(v.c));
        return;
    default:
        append_form_text(out, v);
        return;
    }
}

int64_t series_splice_any(Series* s, int64_t position, int64_t remove, const void* data, int64_t n,
                          int64_t times) {
    int64_t length = s->length;
    if (position >= length && remove <= 0 && times == 1 && n > 0) {
        // One unit at the tail that did not fit in place (see series_splice):
        // no move, no repetition.
        const size_t size = element_size(s);
        // (a byte series needs no division for the bound)
        const int64_t bound = size == 1 ? max_series_bytes : max_series_bytes / static_cast<int64_t>(size);
        if (n > bound - length) raise_error("no-memory");
        if (s->capacity < length + n) series_ensure(s, length + n);
        std::memcpy(s->bytes() + length * size, data, static_cast<size_t>(n) * size);
        s->length = length + n;
        if (s->kind == SeriesKind::Chars) s->bytes()[length + n] = 0;
        return length;
    }
    if (position < 0) position = 0;
    if (position > length) position = length;
    if (remove < 0) remove = 0;
    if (remove > length - position) remove = length - position;
    if (n < 0) n = 0;
    if (times < 0) times = 0;
    const size_t size = element_size(s);
    int64_t inserted = multiply_counts(n, times);
    int64_t new_length = add_counts(length - remove, inserted);
    if (new_length > max_series_bytes / static_cast<int64_t>(size)) raise_error("no-memory");
    series_ensure(s, new_length);
    uint8_t* b = s->bytes();
    if (position + remove < length) { // nothing moves for an insertion at the tail
        std::memmove(b + (position + inserted) * size, b + (position + remove) * size,
                     static_cast<size_t>(length - position - remove) * size);
    }
    if (inserted > 0) {
        // Copy the unit once, then double the filled run until it covers
        // every repetition.
        uint8_t* dest = b + position * size;
        size_t total = static_cast<size_t>(inserted) * size;
        size_t done = static_cast<size_t>(n) * size;
        std::memcpy(dest, data, done);
        while (done < total) {
            size_t chunk = done < total - done ? done : total - done;
            std::memcpy(dest + done, dest, chunk);
            done += chunk;
        }
    }
    s->length = new_length;
    if (s->kind == SeriesKind::Chars) b[new_length] = 0;
    return position;
}

Cell element_at(const Cell& v, int64_t i) {
    if (is_any_block(v.type)) return *v.series->at(i);
    // Reading as unsigned keeps bytes above 127 positive, so 200 stays 200. The index is not
    // checked here and must lie below the length.
    uint8_t byte = v.series->bytes()[i];
    return v.type == Type::Binary ? make_integer(byte) : make_char(byte);
}

} // namespace tovan
