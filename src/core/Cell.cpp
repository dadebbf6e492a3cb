// Constructors of series-backed cells, bitset bits and datatype names.
#include "core/Cell.h"

#include "core/Series.h"

namespace tovan {

Cell make_string(const char* text) { return make_string(text, std::strlen(text)); }

// Takes an explicit length, so `text` may contain zero bytes; the overload above stops at the
// first one.
Cell make_string(const char* text, size_t length, Type t) {
    Series* s = series_make(SeriesKind::Chars, static_cast<int64_t>(length) + 1);
    series_append_bytes(s, text, length);
    return make_series_cell(t, s);
}

Cell make_binary(const void* bytes, size_t length) {
    Series* s = series_make(SeriesKind::Bytes, static_cast<int64_t>(length));
    series_append_bytes(s, bytes, length);
    return make_series_cell(Type::Binary, s);
}

Cell make_block(int64_t capacity, Type t) {
    return make_series_cell(t, series_make(SeriesKind::Cells, capacity));
}

// 32 bytes hold one bit for each char 0..255. The length is set by hand because the bytes are
// cleared directly, not appended, and bitset_test treats bits past the length as absent.
Cell make_bitset() {
    Series* s = series_make(SeriesKind::Bytes, 32);
    std::memset(s->data, 0, 32);
    s->length = 32;
    return make_series_cell(Type::Bitset, s);
}

Cell make_charset(const char* text) {
    Cell v = make_bitset();
    // Reading the bytes as unsigned keeps chars above 127 positive; as negative numbers bitset_set
    // would ignore them.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        bitset_set(v, *p);
    }
    return v;
}

bool bitset_test(const Cell& bitset, int64_t ch) {
    if (ch < 0 || ch > 255 || bitset.series->length * 8 <= ch) return false;
    return (bitset.series->bytes()[ch >> 3] >> (ch & 7)) & 1;
}

void bitset_set(Cell& bitset, int64_t ch) {
    if (ch < 0 || ch > 255) return;
    // Char 65 is bit 1 of byte 8. Copies of the cell share the series, so they see the new bit
    // too.
    bitset.series->bytes()[ch >> 3] |= static_cast<uint8_t>(1u << (ch & 7));
}

const char* value_type_name(const Cell& v) {
    if (v.type == Type::Datatype) return type_name(v.as_datatype());
    return type_name(v.type);
}

} // namespace tovan
