// Bitset construction from texts and blocks. A bitset is 32 bytes; code c is
// bit c mod 8 of byte c div 8, so merging two bitsets is a bytewise or.
#include "natives/Bitsets.h"

#include "core/Series.h"
#include "core/Symbol.h"
#include "natives/Convert.h"

namespace tovan {

namespace {

constexpr int bitset_bytes = 32;

void add_bytes(Cell& bitset, const uint8_t* bytes, int64_t length) {
    for (int64_t i = 0; i < length; i++)
        bitset_set(bitset, bytes[i]);
}

bool is_range_dash(const Cell& v) {
    return v.type == Type::Word && v.symbol->length == 1 && v.symbol->name[0] == '-';
}

} // namespace

void bitset_add_text(Cell& bitset, const Cell& text) {
    TextSpan span = text_at(text);
    add_bytes(bitset, reinterpret_cast<const uint8_t*>(span.data), span.length);
}

void bitset_add_block(Cell& bitset, const Cell& block) {
    const Series* s = block.series;
    for (int64_t i = 0; i < s->length; i++) {
        const Cell& v = *s->at(i);
        switch (v.type) {
        case Type::Char: {
            int64_t from = v.c & 0xFF;
            if (i + 2 < s->length && is_range_dash(*s->at(i + 1)) &&
                s->at(i + 2)->type == Type::Char) {
                int64_t to = s->at(i + 2)->c & 0xFF;
                for (int64_t c = from; c <= to; c++)
                    bitset_set(bitset, c);
                i += 2;
            } else {
                bitset_set(bitset, from);
            }
            break;
        }
        case Type::String: bitset_add_text(bitset, v); break;
        case Type::Binary:
            // The whole binary counts, whatever its position.
            add_bytes(bitset, v.series->bytes(), v.series->length);
            break;
        case Type::Bitset: {
            int64_t n = v.series->length < bitset_bytes ? v.series->length : bitset_bytes;
            for (int64_t b = 0; b < n; b++)
                bitset.series->bytes()[b] |= v.series->bytes()[b];
            break;
        }
        default: break;
        }
    }
}

} // namespace tovan
