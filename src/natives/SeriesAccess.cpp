// Position and access natives: moving a value's position in its series,
// reporting on it, reading and writing single elements, and the parts of
// values that are not series (tuples, pairs, times, dates, objects and
// functions). Movement clamps; reads past either end give none.
#include "natives/SeriesAccess.h"

#include <cstring>

#include "core/Calendar.h"
#include "core/Context.h"
#include "eval/Call.h"
#include "core/ExternalHooks.h"
#include "core/Symbol.h"
#include "gfx/Image.h"
#include "natives/SeriesArgs.h"

namespace tovan {

namespace {

// Series whose elements these natives read and move over. Images are
// positional too but are handled apart: their length is their pixel count.
bool is_element_series(Type t) { return is_byte_series(t) || is_any_block(t); }

// An image moved to `index`, clamped to 0..pixels.
Cell image_at(const Cell& v, int64_t index) {
    int64_t length = image_length(v);
    return cell_with_b(v, index < 0 ? 0 : (index > length ? length : index));
}

// An image's position clamped to 0..pixels.
int64_t image_position(const Cell& v) { return image_at(v, v.index).index; }

bool is_self_name(const Symbol* name) { return std::strcmp(name->name, "self") == 0; }

// Moves a series value to `index`, clamped to 0..length.
Cell at_index(const Cell& v, int64_t index) {
    int64_t length = v.series->length;
    return cell_with_b(v, index < 0 ? 0 : (index > length ? length : index));
}

void head(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = is_positional_series(v.type) ? cell_with_b(v, 0) : v;
}

void tail(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    if (v.type == Type::Image) {
        out = image_at(v, image_length(v));
        return;
    }
    out = is_element_series(v.type) ? at_index(v, v.series->length) : v;
}

void next(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    if (v.type == Type::Image) {
        out = image_at(v, add_counts(image_position(v), 1));
        return;
    }
    out = is_element_series(v.type) ? at_index(v, add_counts(position_of(v), 1)) : v;
}

void back(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (v.type == Type::Image) {
        if (v.index > 0) out = cell_with_b(v, v.index - 1);
    } else if (is_element_series(v.type)) {
        out = at_index(v, position_of(v) - 1);
    }
}

// index + offset, saturating, so huge offsets clamp rather than wrap.
int64_t offset_from(int64_t index, int64_t offset) {
    if (offset > 0 && index > INT64_MAX - offset) return INT64_MAX;
    return index + offset;
}

void skip(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (v.type == Type::Image) {
        out = image_at(v, offset_from(image_position(v), offset_arg(slot_arg(args, count, 1), 0)));
        return;
    }
    if (is_element_series(v.type)) {
        out = at_index(v, offset_from(position_of(v), offset_arg(slot_arg(args, count, 1), 0)));
    }
}

void at(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (is_element_series(v.type) || v.type == Type::Image) {
        int64_t n = offset_arg(slot_arg(args, count, 1), 0);
        out = v.type == Type::Image ? image_at(v, n <= 0 ? 0 : n - 1) : at_index(v, n <= 0 ? 0 : n - 1);
    }
}

void index_of(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = make_integer(is_positional_series(v.type) ? v.index + 1 : 1);
}

void head_q(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = make_logic(is_positional_series(v.type) && v.index <= 0);
}

void tail_q(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    if (v.type == Type::Image) {
        out = make_logic(v.index >= image_length(v));
        return;
    }
    out = make_logic(!is_element_series(v.type) || v.index >= v.series->length);
}

// The whole series' emptiness, whatever the position; for other values
// only none is empty.
void empty_q(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    if (v.type == Type::Image) {
        out = make_logic(image_length(v) == 0);
        return;
    }
    out = make_logic(is_element_series(v.type) ? v.series->length == 0 : v.type == Type::None);
}

void length_q(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    int64_t n = 1;
    switch (v.type) {
    case Type::Tuple:
        n = v.count > tuple_max ? tuple_max : v.count;
        break;
    case Type::Object:
        n = v.context ? v.context->count : 0;
        break;
    case Type::Function:
    case Type::Native:
    case Type::Op:
        n = 2;
        break;
    case Type::Image:
        n = image_length(v);
        break;
    default:
        if (is_element_series(v.type)) n = rest_of(v);
        break;
    }
    out = make_integer(n);
}

void series_q(Cell& out, Cell* args, int count) {
    out = make_logic(is_positional_series(slot_arg(args, count, 0).type));
}

// Hours, minutes and seconds of a time, counted from 1.
Cell time_part(const Cell& v, int64_t n) {
    switch (n) {
    case 1:
        return make_integer(v.b / 3600);
    case 2:
        return make_integer((v.b % 3600) / 60);
    case 3:
        return make_decimal(static_cast<double>(v.b % 60) + v.aux / 1e9);
    default:
        return make_none();
    }
}

Cell date_part(const Cell& v, int64_t n) {
    if (n < 1 || n > 3) return make_none();
    CivilDate civil = civil_from_days(v.c);
    return make_integer(n == 1 ? civil.year : (n == 2 ? civil.month : civil.day));
}

// Part n (1-based) of a series from its position, of a tuple, pair, time or
// date; none when out of range or for other values.
Cell part_of(const Cell& v, int64_t n) {
    if (is_element_series(v.type)) {
        return n >= 1 && n <= rest_of(v) ? element_at(v, position_of(v) + n - 1) : make_none();
    }
    switch (v.type) {
    case Type::Tuple: {
        int length = v.count > tuple_max ? tuple_max : v.count;
        return n >= 1 && n <= length ? make_integer(v.tuple_bytes()[n - 1]) : make_none();
    }
    case Type::Pair:
        return n == 1 ? make_integer(v.b) : (n == 2 ? make_integer(v.c) : make_none());
    case Type::Time:
        return time_part(v, n);
    case Type::Date:
        return date_part(v, n);
    default:
        return make_none();
    }
}

// The 1-based index of pick and poke: integers as they are, decimals
// truncated, logic true as 1 and false as 2 (or 0 when `logic_as_payload`).
enum class LogicIndex { FirstSecond, Payload };
int64_t pick_index(const Cell& index, LogicIndex logic) {
    if (index.type == Type::Logic && logic == LogicIndex::FirstSecond) return index.c ? 1 : 2;
    if (index.type == Type::Integer || index.type == Type::Logic || index.type == Type::Decimal) {
        return offset_arg(index, 0);
    }
    return 0;
}

Cell object_field(const Cell& object, const Cell& word) {
    if (word.type != Type::Word || !object.context) return make_none();
    const Cell* field = context_find(object.context, word.symbol);
    return field ? *field : make_none();
}

void pick(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    const Cell& index = slot_arg(args, count, 1);
    if (v.type == Type::Image) {
        int64_t n = pick_index(index, LogicIndex::FirstSecond);
        out = n >= 1 && n <= image_length(v) ? image_pixel_tuple(v.image, n - 1) : make_none();
        return;
    }
    if (v.type == Type::Object) {
        out = object_field(v, index);
        return;
    }
    out = part_of(v, pick_index(index, LogicIndex::FirstSecond));
}

// Writes blocks, parens and strings; other part-holding values answer as
// pick does and stay unchanged.
void poke(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    const Cell& index = slot_arg(args, count, 1);
    const Cell& data = slot_arg(args, count, 2);
    out = make_none();
    if (v.type == Type::Image) {
        int64_t n = pick_index(index, LogicIndex::FirstSecond);
        if (n < 1 || n > image_length(v)) return;
        if (data.type == Type::Tuple) {
            image_store_tuple(v.image, n - 1, data);
        } else if (data.type == Type::Integer) {
            uint8_t byte = static_cast<uint8_t>(data.c);
            image_store_tuple(v.image, n - 1, make_tuple(byte, byte, byte, 0));
        } else {
            return;
        }
        out = data;
        return;
    }
    if (is_any_block(v.type)) {
        int64_t n = pick_index(index, LogicIndex::FirstSecond);
        if (n < 1 || n > rest_of(v)) return;
        *v.series->at_mut(position_of(v) + n - 1) = data;
        out = data;
        return;
    }
    if (is_text_type(v.type)) {
        int64_t n = pick_index(index, LogicIndex::Payload);
        if (n < 1 || n > rest_of(v)) return;
        if (data.type != Type::Char && data.type != Type::Integer) return;
        v.series->bytes()[position_of(v) + n - 1] = static_cast<uint8_t>(data.c);
        out = data;
        return;
    }
    switch (v.type) {
    case Type::Binary:
    case Type::Tuple:
    case Type::Pair:
    case Type::Time:
    case Type::Date:
        out = part_of(v, pick_index(index, LogicIndex::FirstSecond));
        return;
    default:
        return;
    }
}

// first: `self` and the other field names; second: the object and the
// other field values; third: set-word and value pairs without `self`.
// The words are bound to the object.
Cell object_ordinal(const Cell& v, int n) {
    Context* ctx = v.context;
    if (n > 2 || !ctx) return make_none();
    Cell block = make_block(n == 2 ? 2 * ctx->count : ctx->count + 1);
    Series* s = block.series;
    static Symbol* const self = intern("self");
    if (n == 0) series_append_cell(s, make_word(Type::Word, self, ctx));
    if (n == 1) series_append_cell(s, v);
    for (int32_t e = 0; e < ctx->count; e++) {
        Symbol* name = ctx->names[e];
        if (is_self_name(name)) continue;
        switch (n) {
        case 0:
            series_append_cell(s, make_word(Type::Word, name, ctx));
            break;
        case 1:
            series_append_cell(s, ctx->values[e]);
            break;
        default:
            series_append_cell(s, make_word(Type::SetWord, name, ctx));
            series_append_cell(s, ctx->values[e]);
            break;
        }
    }
    return block;
}

// second: the body; first and third: the spec, except that first of a
// native, op or routine is the value itself.
Cell function_ordinal(const Cell& v, int n) {
    if (n == 0 && v.type != Type::Function) return v;
    if (n > 2 || !v.func) return make_none();
    return n == 1 ? function_body_reached(v.func) : v.func->shape->spec;
}

const char* const ordinal_names[10] = {"first", "second",  "third",  "fourth", "fifth",
                                       "sixth", "seventh", "eighth", "ninth",  "tenth"};

// The ordinal natives, n counted from 0. Only `first` raises, and only for
// a series already at its tail.
void ordinal(Cell& out, Cell* args, int count, int n) {
    const Cell& v = slot_arg(args, count, 0);
    if (is_element_series(v.type)) {
        if (n == 0 && v.index >= v.series->length) raise_error("past-end");
        out = part_of(v, n + 1);
        return;
    }
    switch (v.type) {
    case Type::Tuple:
    case Type::Pair:
    case Type::Time:
    case Type::Date:
        out = part_of(v, n + 1);
        return;
    case Type::Image: {
        int64_t at = v.index < 0 ? 0 : v.index;
        out = at + n < image_length(v) ? image_pixel_tuple(v.image, at + n) : make_none();
        return;
    }
    case Type::Object:
        out = object_ordinal(v, n);
        return;
    case Type::Function:
    case Type::Native:
    case Type::Op:
    case Type::Routine:
        out = function_ordinal(v, n);
        return;
    case Type::Struct:
        // Field names, field values, the bytes; nothing further.
        if (!external_hooks().struct_ordinal) {
            raise_error("native-not-implemented", std::string(ordinal_names[n]) + " struct!");
        }
        out = external_hooks().struct_ordinal(v, n);
        return;
    default:
        out = n == 0 ? v : make_none();
        return;
    }
}

template <int N> void ordinal_native(Cell& out, Cell* args, int count) {
    ordinal(out, args, count, N);
}

void last(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = make_none();
    if (is_element_series(v.type)) {
        if (v.index < v.series->length) out = element_at(v, v.series->length - 1);
    } else if (v.type == Type::Tuple) {
        int length = v.count > tuple_max ? tuple_max : v.count;
        if (length > 0) out = make_integer(v.tuple_bytes()[length - 1]);
    }
}

// Truncates strings, binaries and blocks at the position; parens and other
// values are left as they are.
void clear(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (is_byte_series(v.type) || v.type == Type::Block) {
        Series* s = v.series;
        if (v.index < s->length) {
            s->length = v.index < 0 ? 0 : v.index;
            if (s->kind == SeriesKind::Chars) s->bytes()[s->length] = 0;
        }
    }
}

const NativeBinding bindings[] = {
    {"head", head},
    {"tail", tail},
    {"next", next},
    {"back", back},
    {"skip", skip},
    {"at", at},
    {"index?", index_of},
    {"head?", head_q},
    {"tail?", tail_q},
    {"empty?", empty_q},
    {"length?", length_q},
    {"series?", series_q},
    {"pick", pick},
    {"poke", poke},
    {"first", ordinal_native<0>},
    {"second", ordinal_native<1>},
    {"third", ordinal_native<2>},
    {"fourth", ordinal_native<3>},
    {"fifth", ordinal_native<4>},
    {"sixth", ordinal_native<5>},
    {"seventh", ordinal_native<6>},
    {"eighth", ordinal_native<7>},
    {"ninth", ordinal_native<8>},
    {"tenth", ordinal_native<9>},
    {"last", last},
    {"clear", clear},
};

} // namespace

NativeGroup series_access_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
