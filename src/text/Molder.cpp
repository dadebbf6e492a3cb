// The molder: writes values as source text (mold) or display text (form)
// into character series. The nesting depth and the recursion guards are
// process-wide so nested values share them; a call that starts at depth 0
// clears the guards. The molder never raises.
#include "text/Molder.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ActiveStack.h"
#include "core/Calendar.h"
#include "core/Context.h"
#include "core/Error.h"
#include "core/ErrorValue.h"
#include "core/ExternalHooks.h"
#include "core/Function.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "platform/Memory.h"
#include "platform/Stack.h"

namespace tovan {

namespace {

constexpr int64_t quoted_string_max = 50; // longer strings take the braced form
constexpr size_t base64_line = 64;        // base-64 text longer than this is split into lines
constexpr int bitset_bytes = 32;
constexpr int64_t nanos_per_second = 1000000000;

int mold_depth = 0; // raised around block elements and object fields

// Objects currently being molded, outermost first.
ActiveStack<const Context*> object_stack;

// Blocks and parens currently being molded, so one that contains itself ends
// in a placeholder instead of recursing forever.
ActiveStack<const Series*> series_stack;

Context* options_context = nullptr;
ImageSizeReader image_size_reader = nullptr;

const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void mold_value(Series* out, const Cell& value, MoldMode mode);

void put(Series* out, char ch) { series_append_byte(out, static_cast<uint8_t>(ch)); }

void put_text(Series* out, const char* text) { series_append_text(out, text); }

void put_spaces(Series* out, int count) {
    for (int i = 0; i < count; i++) put(out, ' ');
}

// Decimal digits written backwards into a small buffer: integers are the
// most common thing formed, and a formatted print costs ten times as much.
void put_int(Series* out, int64_t n) {
    char buf[integer_text_room];
    char* end = buf + sizeof buf;
    const char* p = integer_text(end, n);
    series_append_bytes(out, p, static_cast<size_t>(end - p));
}

// Two decimal digits at least, as clock fields are written.
void put_2digits(Series* out, int64_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02" PRId64, n);
    put_text(out, buf);
}

const char* symbol_text(const Symbol* sym) { return sym ? sym->name : ""; }

// The bytes of a series value from its index to the end; the index is clamped
// to the series so a stale position reads as empty rather than out of bounds.
struct ByteSpan {
    const uint8_t* data;
    int64_t length;
};

int64_t clamped_index(const Cell& v, const Series* s) {
    if (v.index < 0) return 0;
    return v.index > s->length ? s->length : v.index;
}

ByteSpan bytes_from_index(const Cell& v) {
    const Series* s = v.series;
    if (!s) return {nullptr, 0};
    int64_t i = clamped_index(v, s);
    return {s->bytes() + i, s->length - i};
}

// The escaper for molded text: control bytes become caret sequences so the
// scanner reads the same byte back. The double quote is left to the callers.
void put_escaped(Series* out, uint8_t byte) {
    if (byte == '^') {
        put_text(out, "^^");
    } else if (byte == '\n') {
        put_text(out, "^/");
    } else if (byte == '\t') {
        put_text(out, "^-");
    } else if (byte < 32) {
        put(out, '^');
        put(out, static_cast<char>(byte + 64));
    } else if (byte == 127) {
        put_text(out, "^~");
    } else {
        put(out, static_cast<char>(byte));
    }
}

void put_escaped_span(Series* out, ByteSpan span) {
    for (int64_t i = 0; i < span.length; i++) put_escaped(out, span.data[i]);
}

void put_raw_span(Series* out, ByteSpan span) {
    if (span.length > 0) series_append_bytes(out, span.data, static_cast<size_t>(span.length));
}

// Short strings without quotes and with few line feeds read best quoted;
// anything else is braced, where only carets and unbalanced braces need
// escaping and line feeds, tabs and quotes stay raw.
void mold_string(Series* out, ByteSpan span) {
    int64_t quotes = 0, line_feeds = 0, depth = 0;
    bool nested = true; // every `}` closes an earlier `{`
    for (int64_t i = 0; i < span.length; i++) {
        switch (span.data[i]) {
        case '"': quotes++; break;
        case '\n': line_feeds++; break;
        case '{': depth++; break;
        case '}':
            if (--depth < 0) nested = false;
            break;
        default: break;
        }
    }
    if (span.length <= quoted_string_max && quotes == 0 && line_feeds < 3) {
        put(out, '"');
        put_escaped_span(out, span);
        put(out, '"');
        return;
    }
    // Braces are written bare only when they pair up in order, so the text
    // reads back; a NUL would end the text, so it is written as ^@.
    bool escape_braces = depth != 0 || !nested;
    put(out, '{');
    for (int64_t i = 0; i < span.length; i++) {
        uint8_t byte = span.data[i];
        if (byte == 0) {
            put(out, '^');
            put(out, '@');
            continue;
        }
        if (byte == '^' || (escape_braces && (byte == '{' || byte == '}'))) put(out, '^');
        put(out, static_cast<char>(byte));
    }
    put(out, '}');
}

void mold_text_type(Series* out, const Cell& v, MoldMode mode) {
    ByteSpan span = bytes_from_index(v);
    bool mold = mode == MoldMode::Mold;
    switch (v.type) {
    case Type::String:
        if (mold) {
            mold_string(out, span);
        } else {
            put_raw_span(out, span);
        }
        return;
    case Type::Tag:
        put(out, '<');
        if (mold) {
            put_escaped_span(out, span);
        } else {
            put_raw_span(out, span);
        }
        put(out, '>');
        return;
    default:
        break;
    }
    if (!mold) {
        put_raw_span(out, span);
        return;
    }
    if (v.type == Type::File) put(out, '%');
    if (v.type == Type::Issue) put(out, '#');
    put_escaped_span(out, span);
}

// The base a binary is molded in: 2 or 64 when system/options/binary-base
// says so, 16 otherwise.
int binary_base() {
    if (!options_context) return 16;
    static Symbol* const name = intern("binary-base");
    const Cell* base = context_find(options_context, name);
    if (base && base->type == Type::Integer && (base->c == 2 || base->c == 64)) {
        return static_cast<int>(base->c);
    }
    return 16;
}

std::string base64_encode(ByteSpan span) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(static_cast<size_t>((span.length + 2) / 3 * 4));
    int64_t i = 0;
    for (; i + 3 <= span.length; i += 3) {
        uint32_t n = (span.data[i] << 16) | (span.data[i + 1] << 8) | span.data[i + 2];
        text += alphabet[(n >> 18) & 63];
        text += alphabet[(n >> 12) & 63];
        text += alphabet[(n >> 6) & 63];
        text += alphabet[n & 63];
    }
    int64_t rest = span.length - i;
    if (rest > 0) {
        uint32_t n = span.data[i] << 16;
        if (rest == 2) n |= span.data[i + 1] << 8;
        text += alphabet[(n >> 18) & 63];
        text += alphabet[(n >> 12) & 63];
        text += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

void mold_binary(Series* out, const Cell& v) {
    ByteSpan span = bytes_from_index(v);
    int base = binary_base();
    if (base == 2) {
        put_text(out, "2#{");
        for (int64_t i = 0; i < span.length; i++) {
            for (int bit = 7; bit >= 0; bit--) put(out, (span.data[i] >> bit) & 1 ? '1' : '0');
        }
        put(out, '}');
        return;
    }
    if (base == 64) {
        std::string text = base64_encode(span);
        put_text(out, "64#{");
        if (text.size() <= base64_line) {
            put_text(out, text.c_str());
        } else {
            // Every line, the last partial one included, ends in a line feed.
            put(out, '\n');
            for (size_t i = 0; i < text.size(); i += base64_line) {
                size_t n = text.size() - i < base64_line ? text.size() - i : base64_line;
                series_append_bytes(out, text.data() + i, n);
                put(out, '\n');
            }
        }
        put(out, '}');
        return;
    }
    put_text(out, "#{");
    char buf[4];
    for (int64_t i = 0; i < span.length; i++) {
        std::snprintf(buf, sizeof buf, "%02X", span.data[i]);
        put_text(out, buf);
    }
    put(out, '}');
}

void mold_bitset(Series* out, const Cell& v) {
    put_text(out, "make bitset! #{\n");
    int64_t n = v.series ? v.series->length : 0;
    if (n > bitset_bytes) n = bitset_bytes;
    char buf[4];
    for (int64_t i = 0; i < n; i++) {
        std::snprintf(buf, sizeof buf, "%02X", v.series->bytes()[i]);
        put_text(out, buf);
    }
    if (n == bitset_bytes) put(out, '\n');
    put(out, '}');
}

bool on_series_stack(const Series* s) { return series_stack.contains(s); }

// Blocks keep their brackets only when molded; parens keep theirs in both
// modes, so forming a block flattens nested blocks but not parens. Elements
// are written one depth level deeper. A block molded inside itself writes a
// placeholder for the inner reference.
void mold_any_block(Series* out, const Cell& v, MoldMode mode) {
    bool paren = v.type == Type::Paren;
    bool brackets = paren || mode == MoldMode::Mold;
    const Series* s = v.series;
    if (s && on_series_stack(s)) {
        put_text(out, paren ? "(...)" : brackets ? "[...]" : "...");
        return;
    }
    if (stack_exhausted()) raise_error("stack-overflow");
    if (brackets) put(out, paren ? '(' : '[');
    if (s) {
        series_stack.push(s);
        int64_t first = clamped_index(v, s);
        for (int64_t i = first; i < s->length; i++) {
            if (i > first) put(out, ' ');
            const Cell element = *s->at(i);
            mold_depth++;
            mold_value(out, element, mode);
            mold_depth--;
        }
        series_stack.pop();
        // A block loaded from source text ends its molded form on a new line.
        if (mode == MoldMode::Mold && (s->flags & SeriesLineEnd) && first < s->length) {
            put(out, '\n');
        }
    }
    if (brackets) put(out, paren ? ')' : ']');
}

// Paths are written from their first segment whatever their index; segments
// that are neither integers nor words have no path text and show as `?`.
void mold_path(Series* out, const Cell& v) {
    if (v.type == Type::GetPath) put(out, ':');
    if (v.type == Type::LitPath) put(out, '\'');
    const Series* s = v.series;
    for (int64_t i = 0; s && i < s->length; i++) {
        if (i > 0) put(out, '/');
        const Cell& segment = *s->at(i);
        if (segment.type == Type::Integer) {
            put_int(out, segment.c);
        } else if (is_word_type(segment.type)) {
            put_text(out, symbol_text(segment.symbol));
        } else {
            put(out, '?');
        }
    }
    if (v.type == Type::SetPath) put(out, ':');
}

bool on_object_stack(const Context* ctx) { return object_stack.contains(ctx); }

// Objects write one field per line, indented four spaces per depth level.
// The `self` entry is skipped, and word! values are written as lit-words so
// that evaluating the molded text gives the word back rather than its value.
void mold_object(Series* out, const Cell& v, MoldMode mode) {
    Context* ctx = v.context;
    if (ctx && on_object_stack(ctx)) {
        put_text(out, "make object! [...]");
        return;
    }
    if (stack_exhausted()) raise_error("stack-overflow");
    bool pushed = ctx != nullptr;
    if (pushed) object_stack.push(ctx);
    int depth = mold_depth;
    put_text(out, "make object! [");
    mold_depth = depth + 1;
    for (int32_t e = 0; ctx && e < ctx->count; e++) {
        const char* name = symbol_text(ctx->names[e]);
        if (std::strcmp(name, "self") == 0) continue;
        put(out, '\n');
        put_spaces(out, 4 * (depth + 1));
        put_text(out, name);
        put_text(out, ": ");
        const Cell field = ctx->values[e];
        if (field.type == Type::Word) {
            put(out, '\'');
            put_text(out, symbol_text(field.symbol));
        } else {
            mold_value(out, field, mode);
        }
    }
    if (pushed) object_stack.pop();
    mold_depth = depth;
    put(out, '\n');
    put_spaces(out, 4 * depth);
    put(out, ']');
}

// Nanoseconds as a fraction: nine digits with the trailing zeros dropped.
void put_fraction(Series* out, int64_t nanos) {
    if (nanos < 0) nanos = -nanos;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%09" PRId64, nanos % nanos_per_second);
    size_t n = std::strlen(buf);
    while (n > 1 && buf[n - 1] == '0') n--;
    buf[n] = 0;
    put_text(out, buf);
}

// The sign is that of the whole value (seconds plus nanoseconds, which time
// arithmetic may leave with different signs), so no part of it is lost.
void mold_time(Series* out, int64_t seconds, int32_t nanos) {
    __int128 total = static_cast<__int128>(seconds) * 1000000000 + nanos;
    if (total == 0) {
        put_text(out, "0:00");
        return;
    }
    if (total < 0) {
        put(out, '-');
        total = -total;
    }
    uint64_t magnitude = static_cast<uint64_t>(total / 1000000000);
    nanos = static_cast<int32_t>(total % 1000000000);
    char buf[48];
    uint64_t hours = magnitude / 3600;
    uint64_t minutes = magnitude % 3600 / 60;
    uint64_t secs = magnitude % 60;
    if (secs != 0 || nanos != 0) {
        std::snprintf(buf, sizeof buf, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, hours, minutes,
                      secs);
    } else {
        std::snprintf(buf, sizeof buf, "%" PRIu64 ":%02" PRIu64, hours, minutes);
    }
    put_text(out, buf);
    if (nanos > 0) {
        put(out, '.');
        put_fraction(out, nanos);
    }
}

// Day-Mon-Year, then the time of day and the zone only when the date has a
// time; the year keeps at least four digits so it is not read as a day.
void mold_date(Series* out, const Cell& v) {
    CivilDate civil = civil_from_days(v.c);
    const char* month = civil.month >= 1 && civil.month <= 12 ? month_names[civil.month - 1]
                                                              : month_names[0];
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%s-%04" PRId64, civil.day, month, civil.year);
    put_text(out, buf);
    if (!(v.flags & CellHasTime)) return;
    int64_t seconds = v.b;
    put(out, '/');
    put_int(out, seconds / 3600);
    put(out, ':');
    put_2digits(out, seconds % 3600 / 60);
    if (v.aux != 0) {
        put(out, ':');
        put_2digits(out, seconds % 60);
        put(out, '.');
        put_fraction(out, v.aux);
    } else if (seconds % 60 != 0) {
        put(out, ':');
        put_2digits(out, seconds % 60);
    }
    int64_t zone = v.a;
    if (zone != 0) {
        put(out, zone < 0 ? '-' : '+');
        if (zone < 0) zone = -zone;
        put_int(out, zone / 60);
        put(out, ':');
        put_2digits(out, zone % 60);
    }
}

// Whole units and the first two of the four stored decimals, truncated.
void mold_money(Series* out, int64_t amount) {
    uint64_t magnitude = static_cast<uint64_t>(amount);
    if (amount < 0) magnitude = 0 - magnitude;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s$%" PRIu64 ".%02" PRIu64, amount < 0 ? "-" : "",
                  magnitude / 10000, magnitude % 10000 / 100);
    put_text(out, buf);
}

// Fifteen significant digits; a result that reads as an integer gets ".0" so
// it loads back as a decimal (infinities and NaNs are left as printed).
void mold_decimal(Series* out, double d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    put_text(out, buf);
    if (!std::strpbrk(buf, ".eni")) put_text(out, ".0");
}

void mold_tuple(Series* out, const Cell& v) {
    int n = v.count < 1 ? 3 : v.count;
    if (n > tuple_max) n = tuple_max;
    const uint8_t* bytes = v.tuple_bytes();
    for (int i = 0; i < n; i++) {
        if (i > 0) put(out, '.');
        put_int(out, bytes[i]);
    }
}

void mold_char(Series* out, uint8_t ch, MoldMode mode) {
    if (mode == MoldMode::Form) {
        put(out, static_cast<char>(ch));
        return;
    }
    put_text(out, "#\"");
    if (ch == '"') {
        put(out, '^');
        put(out, '"');
    } else {
        put_escaped(out, ch);
    }
    put(out, '"');
}

// Formed datatypes drop the final `!` (integer! forms as integer).
void mold_datatype(Series* out, const Cell& v, MoldMode mode) {
    const char* name = value_type_name(v);
    if (mode == MoldMode::Mold) {
        put_text(out, name);
        return;
    }
    size_t n = std::strlen(name);
    if (n > 0 && name[n - 1] == '!') n--;
    if (n > 63) n = 63;
    series_append_bytes(out, name, n);
}

void mold_image(Series* out, const Cell& v) {
    put_text(out, "make image! [");
    int32_t width = 0, height = 0;
    if (v.image && image_size_reader && image_size_reader(v.image, &width, &height)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%dx%d", width, height);
        put_text(out, buf);
    }
    put(out, ']');
}

void mold_value(Series* out, const Cell& v, MoldMode mode) {
    switch (v.type) {
    case Type::None: put_text(out, "none"); return;
    case Type::Unset: put_text(out, "unset"); return;
    case Type::Logic: put_text(out, v.c ? "true" : "false"); return;
    case Type::Integer: put_int(out, v.c); return;
    case Type::Decimal: mold_decimal(out, v.dec); return;
    case Type::Char: mold_char(out, static_cast<uint8_t>(v.c), mode); return;
    case Type::Tuple: mold_tuple(out, v); return;
    case Type::Pair: {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%" PRId64 "x%" PRId64, v.b, v.c);
        put_text(out, buf);
        return;
    }
    case Type::String: case Type::File: case Type::Url: case Type::Email:
    case Type::Issue: case Type::Tag:
        mold_text_type(out, v, mode);
        return;
    case Type::Binary: mold_binary(out, v); return;
    case Type::Block: case Type::Paren: mold_any_block(out, v, mode); return;
    case Type::Word: put_text(out, symbol_text(v.symbol)); return;
    case Type::SetWord:
        put_text(out, symbol_text(v.symbol));
        put(out, ':');
        return;
    case Type::GetWord:
        put(out, ':');
        put_text(out, symbol_text(v.symbol));
        return;
    case Type::LitWord:
        put(out, '\'');
        put_text(out, symbol_text(v.symbol));
        return;
    case Type::Refinement:
        put(out, '/');
        put_text(out, symbol_text(v.symbol));
        return;
    case Type::Path: case Type::SetPath: case Type::GetPath: case Type::LitPath:
        mold_path(out, v);
        return;
    case Type::Object: mold_object(out, v, mode); return;
    case Type::Function:
        if (!v.func) {
            put_text(out, "?function");
            return;
        }
        put_text(out, "func ");
        mold_value(out, v.func->shape->spec, MoldMode::Mold);
        mold_value(out, function_body(v.func), MoldMode::Mold);
        return;
    case Type::Native: put_text(out, "?native"); return;
    case Type::Datatype: mold_datatype(out, v, mode); return;
    case Type::Error:
        // The quotes hold the error's id and argument texts, so a molded
        // error says what went wrong; an error made empty shows nothing.
        put_text(out, "make error! \"");
        if (v.error && v.error->id) {
            put_text(out, v.error->id);
            for (const char* arg : v.error->args) {
                if (!arg) continue;
                put(out, ' ');
                put_text(out, arg);
            }
        }
        put(out, '"');
        return;
    case Type::Time: mold_time(out, v.b, v.aux); return;
    case Type::Date: mold_date(out, v); return;
    case Type::Money: mold_money(out, v.c); return;
    case Type::Image: mold_image(out, v); return;
    case Type::Bitset: mold_bitset(out, v); return;
    case Type::Library: put_text(out, "library"); return;
    case Type::Routine: put_text(out, "routine"); return;
    case Type::Struct:
        // The structure layer writes the text; without it a struct! shows as `?`.
        if (external_hooks().struct_text) put_text(out, external_hooks().struct_text(v).c_str());
        else put(out, '?');
        return;
    case Type::Op: case Type::Vector: case Type::Port:
    default:
        put(out, '?');
        return;
    }
}

} // namespace

void mold_into(Series* out, const Cell& value, MoldMode mode) {
    if (mold_depth > 0) {
        mold_value(out, value, mode);
        return;
    }
    // The outermost mold owns the walk's state and leaves it empty however
    // it ends (a value nested too deeply raises stack-overflow).
    struct Reset {
        ~Reset() {
            mold_depth = 0;
            object_stack.clear();
            series_stack.clear();
        }
    } reset;
    object_stack.clear();
    series_stack.clear();
    mold_value(out, value, mode);
}

Cell mold_to_string(const Cell& value, MoldMode mode) {
    Series* out = series_make(SeriesKind::Chars, 32);
    mold_into(out, value, mode);
    return make_series_cell(Type::String, out);
}

std::string mold_text(const Cell& value, MoldMode mode) {
    Cell text = mold_to_string(value, mode);
    return std::string(text.series->chars(), static_cast<size_t>(text.series->length));
}

void molder_set_options(Context* options) { options_context = options; }

void molder_set_image_size_reader(ImageSizeReader reader) { image_size_reader = reader; }

} // namespace tovan
