// String utilities: trim, split, case mapping, dehex, base 2/16/64 encoding
// and decoding, string and binary views of one series, integer shift, and
// the native join family. Apart from as-string and as-binary, every native
// here builds a new value and leaves its argument unchanged.
#include "natives/Strings.h"

#include <cstring>

#include "natives/SeriesArgs.h"

namespace tovan {

namespace {

const char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char hex_digits[] = "0123456789ABCDEF";

bool is_trim_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_indent(uint8_t c) { return c == ' ' || c == '\t'; }

// The value of a hexadecimal digit of either case, or -1.
int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Cell new_string(int64_t capacity) {
    return make_series_cell(Type::String, series_make(SeriesKind::Chars, capacity));
}

Cell new_binary(int64_t capacity) {
    return make_series_cell(Type::Binary, series_make(SeriesKind::Bytes, capacity));
}

const uint8_t* text_at(const Cell& v) { return v.series->bytes() + position_of(v); }

// --- trim -----------------------------------------------------------------

// Slots: series /head /tail /auto /lines /all /with str
constexpr int head_flag = 1;
constexpr int tail_flag = 2;
constexpr int auto_flag = 3;
constexpr int lines_flag = 4;
constexpr int all_flag = 5;
constexpr int with_flag = 6;
constexpr int with_chars = 7;

// Every character of the trim set removed: whitespace plus the characters
// of `extra` (text from its position, or a char).
void trim_all(Series* out, const uint8_t* p, int64_t n, const Cell& extra) {
    bool remove[256] = {};
    remove[' '] = remove['\t'] = remove['\r'] = remove['\n'] = true;
    if (is_text_type(extra.type)) {
        const uint8_t* e = text_at(extra);
        for (int64_t i = 0; i < rest_of(extra); i++)
            remove[e[i]] = true;
    } else if (extra.type == Type::Char) {
        remove[static_cast<uint8_t>(extra.c)] = true;
    }
    for (int64_t i = 0; i < n; i++) {
        if (!remove[p[i]]) series_append_byte(out, p[i]);
    }
}

// Blank leading lines dropped, then every line loses up to the first kept
// line's indentation; lines are joined again with line feeds.
void trim_auto(Series* out, const uint8_t* p, int64_t n) {
    int64_t i = 0;
    while (i < n) {
        int64_t j = i;
        while (j < n && (is_indent(p[j]) || p[j] == '\r'))
            j++;
        if (j < n && p[j] != '\n') break;
        if (j == n) return; // only blank lines
        i = j + 1;
    }
    int64_t indent = 0;
    while (i + indent < n && is_indent(p[i + indent]))
        indent++;
    bool first = true;
    while (true) {
        if (!first) series_append_byte(out, '\n');
        first = false;
        int64_t drop = 0;
        while (drop < indent && i < n && is_indent(p[i])) {
            i++;
            drop++;
        }
        const void* lf = i < n ? std::memchr(p + i, '\n', static_cast<size_t>(n - i)) : nullptr;
        int64_t end = lf ? static_cast<const uint8_t*>(lf) - p : n;
        series_append_bytes(out, p + i, static_cast<size_t>(end - i));
        if (!lf) break;
        i = end + 1;
    }
}

// Runs of whitespace become one space; none is left at either end.
void trim_lines(Series* out, const uint8_t* p, int64_t n) {
    bool pending_space = false;
    for (int64_t i = 0; i < n; i++) {
        if (is_trim_space(p[i])) {
            pending_space = out->length > 0;
            continue;
        }
        if (pending_space) series_append_byte(out, ' ');
        pending_space = false;
        series_append_byte(out, p[i]);
    }
}

void trim(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (v.type != Type::String) return;
    const uint8_t* p = text_at(v);
    int64_t n = rest_of(v);
    Cell result = new_string(n);
    Series* r = result.series;
    bool with = refinement_used(args, count, with_flag);
    if (refinement_used(args, count, all_flag) || with) {
        trim_all(r, p, n, with ? slot_arg(args, count, with_chars) : make_none());
    } else if (refinement_used(args, count, auto_flag)) {
        trim_auto(r, p, n);
    } else if (!refinement_used(args, count, lines_flag)) {
        bool head = refinement_used(args, count, head_flag);
        bool tail = refinement_used(args, count, tail_flag);
        if (!head && !tail) head = tail = true;
        int64_t start = 0, end = n;
        if (head) {
            while (start < end && is_trim_space(p[start]))
                start++;
        }
        if (tail) {
            while (end > start && is_trim_space(p[end - 1]))
                end--;
        }
        series_append_bytes(r, p + start, static_cast<size_t>(end - start));
    } else {
        trim_lines(r, p, n);
    }
    out = result;
}

// --- split, case, dehex -----------------------------------------------------

void split(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    const Cell& delimiter = slot_arg(args, count, 1);
    out = make_block();
    if (v.type != Type::String) return;
    uint8_t cut = ' ';
    if (delimiter.type == Type::Char) {
        cut = static_cast<uint8_t>(delimiter.c);
    } else if (delimiter.type == Type::String && rest_of(delimiter) > 0) {
        cut = text_at(delimiter)[0];
    }
    const uint8_t* p = text_at(v);
    int64_t n = rest_of(v);
    int64_t start = 0;
    for (int64_t i = 0; i <= n; i++) {
        if (i < n && p[i] != cut) continue;
        Series* piece = series_copy_part(v.series, position_of(v) + start, i - start);
        series_append_cell(out.series, make_series_cell(Type::String, piece));
        start = i + 1;
    }
}

enum class Case { Upper, Lower };

uint8_t convert_case(uint8_t c, Case to) {
    if (to == Case::Upper) return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
    return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c;
}

// A char is converted; a string! is copied from its position with its first
// n characters converted (all, or the /part range).
void change_case(Cell& out, Cell* args, int count, Case to) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (v.type == Type::Char) {
        out = make_char(convert_case(static_cast<uint8_t>(v.c), to));
        return;
    }
    if (v.type != Type::String) return;
    int64_t n = rest_of(v);
    out = make_series_cell(Type::String, series_copy_part(v.series, position_of(v), n));
    int64_t converted = n;
    if (refinement_used(args, count, 1)) {
        int64_t part = range_count(v, slot_arg(args, count, 2), n);
        if (part < converted) converted = part;
    }
    uint8_t* p = out.series->bytes();
    for (int64_t i = 0; i < converted; i++)
        p[i] = convert_case(p[i], to);
}

void uppercase(Cell& out, Cell* args, int count) { change_case(out, args, count, Case::Upper); }
void lowercase(Cell& out, Cell* args, int count) { change_case(out, args, count, Case::Lower); }

void dehex(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (v.type != Type::String) return;
    const uint8_t* p = text_at(v);
    int64_t n = rest_of(v);
    Cell result = new_string(n);
    for (int64_t i = 0; i < n; i++) {
        if (p[i] == '%' && i + 2 < n) {
            int hi = hex_value(p[i + 1]);
            int lo = hex_value(p[i + 2]);
            if (hi >= 0 && lo >= 0) {
                series_append_byte(result.series, static_cast<uint8_t>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        series_append_byte(result.series, p[i]);
    }
    out = result;
}

// --- enbase, debase -----------------------------------------------------------

// The base given with /base (an integer), else 64.
int64_t base_arg(const Cell* args, int count) {
    const Cell& base = slot_arg(args, count, 2);
    if (refinement_used(args, count, 1) && base.type == Type::Integer) return base.c;
    return 64;
}

void encode_base64(Series* out, const uint8_t* p, int64_t n) {
    int64_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t group = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            series_append_byte(out, static_cast<uint8_t>(base64_alphabet[(group >> shift) & 63]));
        }
    }
    if (i < n) {
        uint32_t group = p[i] << 16;
        if (i + 1 < n) group |= p[i + 1] << 8;
        series_append_byte(out, static_cast<uint8_t>(base64_alphabet[(group >> 18) & 63]));
        series_append_byte(out, static_cast<uint8_t>(base64_alphabet[(group >> 12) & 63]));
        series_append_byte(out, i + 1 < n ? static_cast<uint8_t>(base64_alphabet[(group >> 6) & 63])
                                          : '=');
        series_append_byte(out, '=');
    }
}

// Text of a string from its position or of a whole binary, in base 2, 16
// or (any other base) 64.
void enbase(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    const uint8_t* p = nullptr;
    int64_t n = 0;
    if (v.type == Type::String) {
        p = text_at(v);
        n = rest_of(v);
    } else if (v.type == Type::Binary) {
        p = v.series->bytes();
        n = v.series->length;
    }
    int64_t base = base_arg(args, count);
    out = new_string(base == 2 ? 8 * n : 2 * n + 4);
    Series* r = out.series;
    if (base == 16) {
        for (int64_t i = 0; i < n; i++) {
            series_append_byte(r, static_cast<uint8_t>(hex_digits[p[i] >> 4]));
            series_append_byte(r, static_cast<uint8_t>(hex_digits[p[i] & 15]));
        }
    } else if (base == 2) {
        for (int64_t i = 0; i < n; i++) {
            for (int bit = 7; bit >= 0; bit--)
                series_append_byte(r, (p[i] >> bit) & 1 ? '1' : '0');
        }
    } else {
        encode_base64(r, p, n);
    }
}

int base64_value(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes a string from its position; characters that are not digits of
// the base are skipped (base 2 and 64) or read as 0 (base 16), and bits
// left over at the end are dropped.
void debase(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    if (v.type != Type::String) {
        out = new_binary(1);
        return;
    }
    const uint8_t* p = text_at(v);
    int64_t n = rest_of(v);
    int64_t base = base_arg(args, count);
    out = new_binary(n / 2 + 1);
    Series* r = out.series;
    if (base == 16) {
        for (int64_t i = 0; i + 1 < n; i += 2) {
            int hi = hex_value(p[i]);
            int lo = hex_value(p[i + 1]);
            series_append_byte(r, static_cast<uint8_t>((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo)));
        }
        return;
    }
    uint32_t bits = 0;
    int held = 0;
    int width = base == 2 ? 1 : 6;
    for (int64_t i = 0; i < n; i++) {
        int digit = base == 2 ? (p[i] == '0' ? 0 : (p[i] == '1' ? 1 : -1)) : base64_value(p[i]);
        if (digit < 0) continue;
        bits = (bits << width) | static_cast<uint32_t>(digit);
        held += width;
        if (held >= 8) {
            held -= 8;
            series_append_byte(r, static_cast<uint8_t>(bits >> held));
            bits &= (1u << held) - 1;
        }
    }
}

// --- shared views, shift, placeholders ------------------------------------------

// A string view of a binary's series, from its head. The series becomes a
// character series so it keeps a NUL after its last byte like every string
// (binary natives read it the same either way).
void as_string(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (v.type != Type::Binary) return;
    Series* s = v.series;
    if (s->kind == SeriesKind::Bytes) {
        series_ensure(s, s->length + 2);
        s->kind = SeriesKind::Chars;
        s->capacity -= 1; // the buffer now holds capacity + 1 bytes
        s->bytes()[s->length] = 0;
    }
    out = make_series_cell(Type::String, s, 0);
}

void as_binary(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (v.type == Type::String) out = make_series_cell(Type::Binary, v.series, 0);
}

// Left by bits mod 64, or arithmetically right by -bits mod 64.
void shift(Cell& out, Cell* args, int count) {
    const Cell& data = slot_arg(args, count, 0);
    const Cell& bits = slot_arg(args, count, 1);
    out = data;
    if (data.type != Type::Integer || bits.type != Type::Integer) return;
    if (bits.c >= 0) {
        out = make_integer(static_cast<int64_t>(static_cast<uint64_t>(data.c) << (bits.c % 64)));
    } else {
        unsigned amount = static_cast<unsigned>((0 - static_cast<uint64_t>(bits.c)) % 64);
        out = make_integer(data.c >> amount);
    }
}

void unchanged(Cell& out, Cell* args, int count) { out = slot_arg(args, count, 0); }

// --- join family ------------------------------------------------------------

// The text of a value for the join natives: a block's elements from its
// head, each formed, with `separator` between them (0 for none).
void append_joined(Series* out, const Cell& v, char separator) {
    if (!is_any_block(v.type)) {
        append_form_text(out, v);
        return;
    }
    for (int64_t i = 0; i < v.series->length; i++) {
        if (separator && i > 0) series_append_byte(out, static_cast<uint8_t>(separator));
        append_form_text(out, *v.series->at(i));
    }
}

void join(Cell& out, Cell* args, int count) {
    out = new_string(16);
    append_joined(out.series, slot_arg(args, count, 0), 0);
    append_joined(out.series, slot_arg(args, count, 1), 0);
}

void rejoin(Cell& out, Cell* args, int count) {
    out = new_string(16);
    append_joined(out.series, slot_arg(args, count, 0), 0);
}

void reform(Cell& out, Cell* args, int count) {
    out = new_string(16);
    append_joined(out.series, slot_arg(args, count, 0), ' ');
}

const NativeBinding bindings[] = {
    {"trim", trim},           {"split", split},         {"uppercase", uppercase},
    {"lowercase", lowercase}, {"dehex", dehex},         {"enbase", enbase},
    {"debase", debase},       {"as-string", as_string}, {"as-binary", as_binary},
    {"shift", shift},         {"entab", unchanged},     {"detab", unchanged},
    {"join", join},           {"rejoin", rejoin},       {"reform", reform},
};

} // namespace

NativeGroup string_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
