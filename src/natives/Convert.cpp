// Conversions: `to type spec`, the `to-` natives, and the readers `make`
// shares with them. Every conversion leaves its source untouched; a new
// series always starts at position 0. Combinations without a conversion
// fall back to a fixed default or to the source itself, so only a text with
// no digits for integer!, a block that is no date, and a block too long for
// a tuple raise errors.
#include "natives/Convert.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Arithmetic.h"
#include "core/Calendar.h"
#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "gfx/FacePaint.h"
#include "gfx/Image.h"
#include "natives/Bitsets.h"
#include "natives/Objects.h"
#include "text/Molder.h"
#include "text/Scanner.h"

namespace tovan {

namespace {

// Money cells count ten-thousandths of a unit: 12500 stands for 1.25.
constexpr int64_t money_scale = 10000;
constexpr int64_t nanos_per_second = 1000000000;

inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Multiplies as unsigned because signed overflow is undefined behaviour; a product beyond 64 bits
// wraps around instead. to_money uses it for integers, while its decimal branch saturates.
inline int64_t wrap_mul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

inline uint8_t clamp_byte(int64_t n) { return n < 0 ? 0 : n > 255 ? 255 : static_cast<uint8_t>(n); }

int64_t clamped_index(const Cell& v) {
    int64_t length = v.series->length;
    return v.index < 0 ? 0 : v.index > length ? length : v.index;
}

// The longest prefix that reads as a decimal number (white space, sign,
// digits, point, exponent); 0.0 when there is none. Only that prefix reaches
// the host's reader, so words such as "inf" or hex forms are never taken.
double parse_decimal_prefix(const char* p, int64_t n) {
    int64_t i = 0;
    while (i < n && is_space(p[i]))
        i++;
    int64_t start = i;
    if (i < n && (p[i] == '+' || p[i] == '-')) i++;
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers while
    // "." and "-" give 0.0.
    int64_t digits = 0;
    while (i < n && is_digit(p[i]))
        i++, digits++;
    if (i < n && p[i] == '.') {
        i++;
        while (i < n && is_digit(p[i]))
            i++, digits++;
    }
    if (digits == 0) return 0.0;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        // The exponent is scanned with a separate index and accepted only once a digit follows, so
        // "2e" and "2e+" read as 2 and "2e3" as 2000.
        int64_t j = i + 1;
        if (j < n && (p[j] == '+' || p[j] == '-')) j++;
        if (j < n && is_digit(p[j])) {
            while (j < n && is_digit(p[j]))
                j++;
            i = j;
        }
    }
    // The copy supplies the terminating zero that strtod needs; a span is bounded by its length
    // alone.
    std::string number(p + start, static_cast<size_t>(i - start));
    return std::strtod(number.c_str(), nullptr);
}

// The first value the scanner reads from a text, or unset for none.
Cell first_loaded(const Cell& text) {
    TextSpan span = text_at(text);
    Cell block = load_text(span.data, static_cast<size_t>(span.length)).block;
    return block.series->length > 0 ? *block.series->at(0) : make_unset();
}

// Day number 0 without a time of day, which to_date gives for values it cannot convert.
Cell date_epoch() { return make_date(0, false, 0, 0, 0); }

// Whole seconds by floor, the rest as nanoseconds rounded half away from
// zero; a fraction that rounds up to a whole second carries into it.
Cell time_from_seconds(double d) {
    // Flooring keeps the fraction non-negative for negative times: -1.25 becomes -2 seconds plus
    // 750000000 nanoseconds. to_decimal adds the two parts again and gets -1.25 back.
    int64_t seconds = round_floor(d);
    int64_t nanos = round_nearest((d - std::floor(d)) * 1e9);
    // For 1.9999999999 the fraction rounds to 1000000000 nanoseconds, so the result becomes 2
    // seconds and 0 nanoseconds. The carry is skipped at the largest second count, where it would
    // overflow.
    if (nanos >= nanos_per_second) {
        nanos -= nanos_per_second;
        if (seconds < INT64_MAX) seconds++;
    }
    if (nanos < 0) nanos = 0;
    return make_time(seconds, static_cast<int32_t>(nanos));
}

// A pair gives its first component and a time its whole seconds. Money is divided toward zero, so
// -15000 (-1.5) gives -1. Types without a case give 0 and raise nothing.
Cell to_integer(const Cell& v) {
    switch (v.type) {
    case Type::Logic: return make_integer(v.c ? 1 : 0);
    case Type::Integer: return v;
    case Type::Decimal: return make_integer(round_trunc(v.dec));
    case Type::Char: return make_integer(v.c & 0xFF);
    case Type::Pair: return make_integer(v.b);
    case Type::Time: return make_integer(v.b);
    case Type::Money: return make_integer(v.c / money_scale);
    case Type::String: {
        TextSpan text = text_at(v);
        int64_t n, used;
        // The count of characters used is ignored, so "12abc" gives 12. Text that does not start
        // with a number after white space and a sign raises the error, which carries the text from
        // the position on.
        if (!parse_integer(text.data, text.length, &n, &used)) {
            raise_error("invalid-arg", "to-integer",
                        std::string(text.data, static_cast<size_t>(text.length)));
        }
        return make_integer(n);
    }
    default: return make_integer(0);
    }
}

Cell to_decimal(const Cell& v) {
    switch (v.type) {
    case Type::Integer: return make_decimal(static_cast<double>(v.c));
    case Type::Decimal: return v;
    case Type::String: {
        TextSpan text = text_at(v);
        return make_decimal(parse_decimal_prefix(text.data, text.length));
    }
    case Type::Time: return make_decimal(static_cast<double>(v.b) + v.aux / 1e9);
    case Type::Money: return make_decimal(static_cast<double>(v.c) / money_scale);
    default: return make_decimal(0.0);
    }
}

// An integer keeps its low eight bits, so 321 gives character 65. A string gives the character at
// its position, or code 0 when nothing is left there.
Cell to_char(const Cell& v) {
    switch (v.type) {
    case Type::Char: return v;
    case Type::Integer: return make_char(static_cast<uint8_t>(v.c & 0xFF));
    case Type::String: {
        TextSpan text = text_at(v);
        return make_char(text.length > 0 ? static_cast<uint8_t>(text.data[0]) : 0);
    }
    default: return make_char(0);
    }
}

Cell to_binary(const Cell& v) {
    switch (v.type) {
    case Type::Binary: return v;
    case Type::Image: {
        // The pixel bytes from the image's position: red, green, blue and
        // transparency per pixel, row after row.
        if (!v.image || !v.image->pixels) return make_binary(nullptr, 0);
        // The product is widened before multiplying so that large dimensions do not overflow a
        // 32-bit int. The position counts pixels of four bytes each: in a 10 by 10 image, position
        // 30 leaves 70 pixels, that is 280 bytes starting at byte 120.
        int64_t total = int64_t(v.image->width) * v.image->height;
        int64_t from = v.index < 0 ? 0 : v.index > total ? total : v.index;
        return make_binary(v.image->pixels + from * 4, static_cast<size_t>((total - from) * 4));
    }
    case Type::String: {
        TextSpan text = text_at(v);
        return make_binary(text.data, static_cast<size_t>(text.length));
    }
    case Type::Char: {
        uint8_t byte = static_cast<uint8_t>(v.c);
        return make_binary(&byte, 1);
    }
    case Type::Tuple: {
        int n = v.count > tuple_max ? tuple_max : v.count;
        return make_binary(v.tuple_bytes(), static_cast<size_t>(n));
    }
    // Values without a byte form of their own give the bytes of their formed text, so a number
    // comes out as characters and not as its stored bits.
    default: {
        Cell text = mold_to_string(v, MoldMode::Form);
        return make_binary(text.series->data, static_cast<size_t>(text.series->length));
    }
    }
}

Cell single_value_block(const Cell& v, Type t) {
    Cell block = make_block(1, t);
    series_append_cell(block.series, v);
    return block;
}

// A string loads from its position with the loaded block's line-end flag
// cleared; a binary loads all of its bytes and keeps the flag.
Cell to_block(const Cell& v) {
    switch (v.type) {
    case Type::Block: return v;
    case Type::String: {
        TextSpan text = text_at(v);
        Cell block = load_text(text.data, static_cast<size_t>(text.length)).block;
        // Clears just this one bit; the other flags of the loaded series stay as the loader set
        // them.
        block.series->flags &= static_cast<uint8_t>(~SeriesLineEnd);
        return block;
    }
    case Type::Binary:
        return load_text(v.series->chars(), static_cast<size_t>(v.series->length)).block;
    // A paren or a path lands here too and becomes the single element of a new block, whereas
    // to_paren relabels such values.
    default: return single_value_block(v, Type::Block);
    }
}

Cell to_paren(const Cell& v) {
    if (is_any_block(v.type)) {
        // Only the type of the cell changes, so the paren refers to the same series and position
        // as the source; a change made through one shows in the other.
        Cell p = v;
        p.type = Type::Paren;
        return p;
    }
    return single_value_block(v, Type::Paren);
}

// Paths from blocks (a copy of the elements from the position), from text
// split at slashes (digit-only segments become integers), or from a word.
Cell path_from_value(Type t, const Cell& v) {
    if (is_any_block(v.type)) {
        // Copying the elements keeps later changes to the path away from the source block, and the
        // copy starts at position 0.
        int64_t from = clamped_index(v);
        return make_series_cell(t, series_copy_part(v.series, from, v.series->length - from));
    }
    Cell path = make_block(4, t);
    if (v.type == Type::String) {
        TextSpan text = text_at(v);
        int64_t i = 0;
        while (i < text.length) {
            int64_t start = i;
            while (i < text.length && text.data[i] != '/')
                i++;
            int64_t n = i - start;
            // Steps over the slash, or past the end after the last segment, which ends the loop.
            // Empty segments add nothing, so "/a//7/" gives the two elements a and 7.
            i++;
            if (n == 0) continue;
            const char* segment = text.data + start;
            bool digits = true;
            for (int64_t k = 0; k < n && digits; k++)
                digits = is_digit(segment[k]);
            // A segment such as "-5" or "1a" has a character that is no digit and becomes a word.
            // A digit run too large for 64 bits saturates in parse_integer.
            if (digits) {
                int64_t value, used;
                parse_integer(segment, n, &value, &used);
                series_append_cell(path.series, make_integer(value));
            } else {
                series_append_cell(path.series,
                                   make_word(Type::Word, intern(segment, static_cast<size_t>(n))));
            }
        }
    } else if (is_word_type(v.type)) {
        // The element is a plain word whatever kind of word came in, and it keeps the binding.
        // Other non-block values leave the path empty.
        series_append_cell(path.series, make_word(Type::Word, v.symbol, v.binding));
    }
    return path;
}

Cell to_time(const Cell& v) {
    switch (v.type) {
    case Type::Time: return v;
    case Type::String: {
        // The scanner decides what counts as a time. Its first value is taken if it is a time!,
        // and anything else, including an empty text, gives 0:00.
        Cell first = first_loaded(v);
        return first.type == Type::Time ? first : make_time(0, 0);
    }
    case Type::Integer: return make_time(v.c, 0);
    case Type::Decimal: return time_from_seconds(v.dec);
    default: return make_time(0, 0);
    }
}

Cell to_date(const Cell& v) {
    switch (v.type) {
    case Type::Date: return v;
    case Type::String: {
        Cell first = first_loaded(v);
        return first.type == Type::Date ? first : date_epoch();
    }
    // The integer is the day number itself, the same count that days_from_civil produces.
    case Type::Integer: return make_date(v.c, false, 0, 0, 0);
    case Type::Block:
    case Type::Paren: {
        Cell date;
        if (!date_from_block(v, &date)) raise_error("invalid-arg", "date");
        return date;
    }
    default: return date_epoch();
    }
}

// Money from a decimal is exact to the cent; amounts beyond the money range
// saturate as the rounding does.
Cell to_money(const Cell& v) {
    switch (v.type) {
    case Type::Money: return v;
    case Type::Integer: return make_money(wrap_mul(v.c, money_scale));
    case Type::Decimal: {
        // Rounding to cents first and scaling by 100 afterwards leaves no digits below the cent:
        // 1.239 becomes 124 cents and is stored as 12400.
        int64_t cents = round_nearest(v.dec * 100);
        // Both limits are tested before the multiplication, since cents * 100 would overflow
        // beyond them.
        if (cents > INT64_MAX / 100) return make_money(INT64_MAX);
        if (cents < INT64_MIN / 100) return make_money(INT64_MIN);
        return make_money(cents * 100);
    }
    default: return make_money(0);
    }
}

// A datatype named by the form of a value: a root word holding a datatype
// first (so `series!` gives block!), then the names none! .. bitset!
// ignoring case; none! when nothing matches.
Cell datatype_from_name(const Cell& v) {
    std::string name = mold_text(v, MoldMode::Form);
    // The root context may not exist yet; the built-in names below work without it.
    if (g_eval.root) {
        Cell* found = context_find(g_eval.root, intern(name.data(), name.size()));
        if (found && found->type == Type::Datatype) return *found;
    }
    // The comparison takes C strings, which end at the first zero byte. Without this test a name
    // with a zero inside would match on the part before it.
    if (name.find('\0') == std::string::npos) {
        // Walks the type codes as numbers, so it depends on Type running without gaps from 0 up to
        // Bitset.
        for (int c = 0; c <= code(Type::Bitset); c++) {
            Type t = static_cast<Type>(c);
            if (names_equal_folded(name.c_str(), type_name(t))) return make_datatype(t);
        }
    }
    return make_datatype(Type::None);
}

// A block is the one source that fills the set. A string gives an empty set here, while make
// bitset! adds its characters.
Cell to_bitset(const Cell& v) {
    if (v.type == Type::Bitset) return v;
    Cell bits = make_bitset();
    if (v.type == Type::Block) bitset_add_block(bits, v);
    return bits;
}

Cell tuple_from_text(const Cell& v) {
    TextSpan text = text_at(v);
    uint8_t bytes[tuple_max] = {};
    int count = 0;
    int64_t pos = 0;
    // Reads numbers separated by points and stops at the first part that is no number. Each is
    // clamped to a byte, so "1.300.-5" gives 1.255.0.
    while (count < tuple_max) {
        int64_t n, used;
        if (!parse_integer(text.data + pos, text.length - pos, &n, &used)) break;
        bytes[count++] = clamp_byte(n);
        pos += used;
        if (pos >= text.length || text.data[pos] != '.') break;
        pos++;
    }
    // Text without a leading number gives a tuple of no components; one or two numbers are filled
    // up with zeros to three, so "7" gives 7.0.0.
    if (count == 0) return tuple_from_bytes(bytes, 0);
    return tuple_from_bytes(bytes, count < 3 ? 3 : count);
}

// Reads from the head of the binary whatever its position. Four or more bytes give the first four
// as components; fewer are filled up with zeros to three, so the bytes 1 and 2 give 1.2.0.
Cell tuple_from_binary(const Cell& v) {
    const Series* s = v.series;
    uint8_t bytes[4] = {};
    int64_t n = s->length < 4 ? s->length : 4;
    std::memcpy(bytes, s->bytes(), static_cast<size_t>(n));
    if (n >= 4) return make_tuple(bytes[0], bytes[1], bytes[2], bytes[3]);
    return tuple_from_bytes(bytes, 3);
}

// Numbers are clamped here, 300 to 255 and -4 to 0, where tuple_from_value drops the high bits of
// a pair's components. Elements of other types count as 0.
uint8_t element_byte(const Cell& e) {
    switch (e.type) {
    case Type::Integer: return clamp_byte(e.c);
    case Type::Decimal: return clamp_byte(round_nearest(e.dec));
    case Type::Char: return static_cast<uint8_t>(e.c);
    default: return 0;
    }
}

Cell tuple_from_block(const Cell& v) {
    int64_t from = clamped_index(v);
    int64_t n = v.series->length - from;
    // This test must come before the loop, because bytes has room for exactly tuple_max
    // components.
    if (n > tuple_max) raise_error("out-of-range", "11");
    uint8_t bytes[tuple_max] = {};
    for (int64_t i = 0; i < n; i++)
        bytes[i] = element_byte(*v.series->at(from + i));
    int count = static_cast<int>(n);
    // The array starts zeroed, so raising the count is enough to pad a short tuple. An empty block
    // keeps count 0.
    if (count == 1 || count == 2) count = 3;
    return tuple_from_bytes(bytes, count);
}

} // namespace

// The span points into the series, so it must not be used after the series has grown or been
// freed. Its end need not be followed by a zero byte. Values that hold no text give an empty span
// rather than a null pointer.
TextSpan text_at(const Cell& v) {
    if ((!is_text_type(v.type) && v.type != Type::Binary) || !v.series) return {"", 0};
    int64_t i = clamped_index(v);
    return {v.series->chars() + i, v.series->length - i};
}

bool parse_integer(const char* text, int64_t length, int64_t* value, int64_t* used) {
    int64_t i = 0;
    while (i < length && is_space(text[i]))
        i++;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The negative range reaches one further than the positive one, so "-9223372036854775808"
    // reads exactly. The magnitude is kept unsigned because that value does not fit a positive
    // int64_t.
    const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : INT64_MAX;
    uint64_t magnitude = 0;
    int64_t start = i;
    while (i < length && is_digit(text[i])) {
        unsigned d = static_cast<unsigned>(text[i] - '0');
        // Tests for overflow before multiplying and saturates at the limit. With
        // 922337203685477580 read so far, a next digit 7 just fits and an 8 does not. The loop
        // goes on after saturating, so used covers the whole digit run.
        magnitude = magnitude > (limit - d) / 10 ? limit : magnitude * 10 + d;
        i++;
    }
    // A lone sign counts as no number. Both results are set to 0 even so, and pair_from_value
    // depends on that because it does not check the return value.
    if (i == start) {
        *value = 0;
        *used = 0;
        return false;
    }
    *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    *used = i;
    return true;
}

// Forms the value as a new string, then relabels that string as the wanted text type.
Cell formed_as(const Cell& v, Type t) {
    Cell text = mold_to_string(v, MoldMode::Form);
    text.type = t;
    return text;
}

// Takes the characters from the position to the tail; what lies before the position is not part of
// the new text.
Cell text_copy_as(const Cell& v, Type t) {
    TextSpan text = text_at(v);
    return make_string(text.data, static_cast<size_t>(text.length), t);
}

// Shared reader for elements of dates, times, pairs and numeric tuples. Decimals round to the
// nearest integer, and elements that are no number count as 0 instead of raising.
int64_t element_number(const Cell& v) {
    switch (v.type) {
    case Type::Integer: return v.c;
    case Type::Decimal: return round_nearest(v.dec);
    case Type::Char: return v.c & 0xFF;
    default: return 0;
    }
}

Cell tuple_from_value(const Cell& v) {
    switch (v.type) {
    case Type::Integer:
    case Type::Decimal:
    case Type::Char: {
        uint64_t n = static_cast<uint64_t>(element_number(v));
        return make_tuple(static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                          static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n));
    }
    case Type::Pair: {
        // Each component keeps its low eight bits, so 300x5 gives 44.5.0.
        uint8_t bytes[3] = {static_cast<uint8_t>(v.b), static_cast<uint8_t>(v.c), 0};
        return tuple_from_bytes(bytes, 3);
    }
    case Type::String: return tuple_from_text(v);
    case Type::Binary: return tuple_from_binary(v);
    case Type::Block:
    case Type::Paren: return tuple_from_block(v);
    default: return make_tuple(0, 0, 0, 0);
    }
}

Cell pair_from_value(const Cell& v) {
    switch (v.type) {
    case Type::Integer:
    case Type::Char:
    case Type::Decimal: {
        int64_t n = element_number(v);
        return make_pair(n, n);
    }
    case Type::Tuple: return make_pair(v.tuple_bytes()[0], v.tuple_bytes()[1]);
    case Type::Pair: return v;
    case Type::String: {
        TextSpan text = text_at(v);
        int64_t x, used;
        parse_integer(text.data, text.length, &x, &used);
        int64_t y = x;
        // "10x20" stops after two characters at the x, and the rest gives 20. Without an x the
        // first number serves for both, so "10" gives 10x10, while "10x" gives 10x0 because the
        // second read finds no digits.
        if (used < text.length && (text.data[used] == 'x' || text.data[used] == 'X')) {
            int64_t more;
            parse_integer(text.data + used + 1, text.length - used - 1, &y, &more);
        }
        return make_pair(x, y);
    }
    case Type::Block:
    case Type::Paren: {
        int64_t from = clamped_index(v);
        int64_t n = v.series->length - from;
        if (n <= 0) return make_pair(0, 0);
        int64_t x = element_number(*v.series->at(from));
        // A single element is used for both components; elements after the second are ignored.
        return make_pair(x, n > 1 ? element_number(*v.series->at(from + 1)) : x);
    }
    default: return make_pair(0, 0);
    }
}

Cell word_from_value(Type t, const Cell& v) {
    // A word of another kind keeps its symbol and binding, so converting between word kinds does
    // not change what the word refers to.
    if (is_word_type(v.type)) return make_word(t, v.symbol, v.binding);
    if (v.type == Type::String) {
        TextSpan text = text_at(v);
        // The rest of the string is interned as it stands, without scanning, so text with spaces
        // becomes one word.
        return make_word(t, intern(text.data, static_cast<size_t>(text.length)));
    }
    Cell text = mold_to_string(v, MoldMode::Form);
    return make_word(t, intern(text.series->chars(), static_cast<size_t>(text.series->length)));
}

// Elements are day, month, year (or year, month, day when the first is above
// 99), then an optional time of day and an optional zone. The month and
// year are checked; the day counts on from the start of its month.
bool date_from_block(const Cell& block, Cell* out) {
    if (!is_any_block(block.type)) return false;
    int64_t from = clamped_index(block);
    // Elements are counted from the block's position, and *out is written only when all checks
    // have passed, so a false result leaves the caller's cell as it was.
    int64_t n = block.series->length - from;
    if (n < 3 || n > 5) return false;
    const Cell* e = block.series->at(from);
    auto low32 = [](const Cell& c) {
        return static_cast<int64_t>(static_cast<int32_t>(element_number(c)));
    };
    int64_t a = low32(e[0]), month = low32(e[1]), c = low32(e[2]);
    if (month < 1 || month > 12) return false;
    // [15 3 2024] and [2024 3 15] name the same day. A year of 99 or less has to stand last, since
    // a first element that small is taken as the day.
    int64_t year = a > 99 ? a : c;
    int64_t day = a > 99 ? c : a;
    if (year < 0 || year > 9999) return false;
    int64_t seconds = 0, zone = 0;
    if (n >= 4) {
        if (e[3].type != Type::Time) return false;
        // Takes whole seconds; a fraction in the time element is dropped.
        seconds = e[3].b;
    }
    if (n == 5) {
        if (e[4].type != Type::Time) return false;
        // The zone is stored in minutes, so a time of 2:30, which is 9000 seconds, gives 150.
        zone = e[4].b / 60;
    }
    *out = make_date(days_from_civil(year, month, day), n >= 4, seconds, 0, zone);
    return true;
}

// Central switch behind `to` and the `to-` natives; `make` also calls it to turn a string into a
// binary.
void convert_to(Cell& out, Type target, const Cell& spec) {
    switch (target) {
    case Type::Logic:
        // False comes from none, unset and false itself. Everything else is true, including 0 and
        // empty series.
        out = make_logic(spec.type != Type::None && spec.type != Type::Unset &&
                         (spec.type != Type::Logic || spec.c != 0));
        return;
    case Type::Integer: out = to_integer(spec); return;
    case Type::Decimal: out = to_decimal(spec); return;
    case Type::Char: out = to_char(spec); return;
    case Type::Tuple: out = tuple_from_value(spec); return;
    case Type::Pair: out = pair_from_value(spec); return;
    case Type::String:
        out = spec.type == Type::String ? spec : formed_as(spec, Type::String);
        return;
    case Type::Binary: out = to_binary(spec); return;
    case Type::Block: out = to_block(spec); return;
    case Type::Word:
    case Type::SetWord:
    case Type::GetWord:
    case Type::LitWord:
    case Type::Refinement: out = word_from_value(target, spec); return;
    case Type::Paren: out = to_paren(spec); return;
    case Type::Path:
    case Type::SetPath:
    case Type::GetPath:
    case Type::LitPath: out = path_from_value(target, spec); return;
    case Type::File:
        if (spec.type == Type::File)
            out = spec;
        else if (spec.type == Type::String)
            out = text_copy_as(spec, Type::File);
        else
            out = formed_as(spec, Type::File);
        return;
    case Type::Url:
    case Type::Email: out = spec.type == target ? spec : formed_as(spec, target); return;
    case Type::Issue:
    // Unlike url! and email! above, an issue! or tag! source is formed anew instead of being
    // passed through.
    case Type::Tag: out = formed_as(spec, target); return;
    case Type::Object: {
        // Anything but a block gives an object made from an empty block.
        Cell body = spec.type == Type::Block ? spec : make_block(1);
        out = make_object_from_spec(body);
        return;
    }
    case Type::Datatype: out = datatype_from_name(spec); return;
    case Type::Time: out = to_time(spec); return;
    case Type::Date: out = to_date(spec); return;
    case Type::Money: out = to_money(spec); return;
    case Type::Image:
        // A face is rendered off-screen; one too large to hold raises no-memory.
        if (spec.type == Type::Object) {
            if (face_to_image(spec, &out) == FaceImageResult::TooLarge) raise_error("no-memory");
            return;
        }
        out = spec;
        return;
    case Type::Bitset: out = to_bitset(spec); return;
    default: out = spec; return;
    }
}

namespace {

void native_to(Cell& out, Cell* args, int) {
    // With no datatype to convert to, the second argument comes back unchanged.
    if (args[0].type != Type::Datatype) {
        out = args[1];
        return;
    }
    convert_to(out, args[0].as_datatype(), args[1]);
}

// One body per target, so each `to-` native converts without a lookup.
template <Type T> void native_to_type(Cell& out, Cell* args, int) { convert_to(out, T, args[0]); }

// The last four names have no conversion of their own and use the block one.
const NativeBinding bindings[] = {
    {"to", native_to},
    {"to-integer", native_to_type<Type::Integer>},
    {"to-decimal", native_to_type<Type::Decimal>},
    {"to-string", native_to_type<Type::String>},
    {"to-block", native_to_type<Type::Block>},
    {"to-binary", native_to_type<Type::Binary>},
    {"to-char", native_to_type<Type::Char>},
    {"to-logic", native_to_type<Type::Logic>},
    {"to-word", native_to_type<Type::Word>},
    {"to-lit-word", native_to_type<Type::LitWord>},
    {"to-set-word", native_to_type<Type::SetWord>},
    {"to-get-word", native_to_type<Type::GetWord>},
    {"to-refinement", native_to_type<Type::Refinement>},
    {"to-file", native_to_type<Type::File>},
    {"to-tuple", native_to_type<Type::Tuple>},
    {"to-pair", native_to_type<Type::Pair>},
    {"to-bitset", native_to_type<Type::Bitset>},
    {"to-paren", native_to_type<Type::Paren>},
    {"to-object", native_to_type<Type::Object>},
    {"to-issue", native_to_type<Type::Issue>},
    {"to-tag", native_to_type<Type::Tag>},
    {"to-url", native_to_type<Type::Url>},
    {"to-email", native_to_type<Type::Email>},
    {"to-money", native_to_type<Type::Money>},
    {"to-time", native_to_type<Type::Time>},
    {"to-date", native_to_type<Type::Date>},
    {"to-datatype", native_to_type<Type::Datatype>},
    {"to-lit-path", native_to_type<Type::LitPath>},
    {"to-get-path", native_to_type<Type::GetPath>},
    {"to-set-path", native_to_type<Type::SetPath>},
    {"to-path", native_to_type<Type::Path>},
    {"to-hash", native_to_type<Type::Block>},
    {"to-list", native_to_type<Type::Block>},
    {"to-map", native_to_type<Type::Block>},
    {"to-typeset", native_to_type<Type::Block>},
};

} // namespace

NativeGroup convert_natives() {
    // The count follows from the array, so a new entry above needs no other change here.
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
