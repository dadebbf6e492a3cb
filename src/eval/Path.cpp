// Paths, get-paths and set-paths. A path walks from its head value through
// one selector per element; a function met on the way is called with the
// remaining words as refinements.
#include "eval/Path.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/Calendar.h"
#include "core/Context.h"
#include "core/Equality.h"
#include "core/Error.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Call.h"
#include "eval/Eval.h"
#include "eval/Lookup.h"
#include "eval/State.h"
#include "text/Molder.h"

namespace tovan {

namespace {

// Filled in by the install functions below. A hook is null until installed, so it is tested before
// each call, and without one a struct or image selection is treated as one that does not apply.
PathHooks hooks{};

// Decides what a failed step does: Eval raises an error, while Get mostly leaves the value as it
// stands. Set-paths resolve their head with Get too.
enum class PathMode { Eval, Get };

// Matches words only, ignoring case, so an integer or string selector never equals a component
// name.
bool name_is(const Cell& selector, const char* name) {
    return selector.type == Type::Word && names_equal_folded(selector.symbol->name, name);
}

// The text an error message shows for a selector. One that is not a word has no name to give, so
// the fixed text stands in.
std::string selector_name(const Cell& s) {
    return is_word_type(s.type) ? std::string(s.symbol->name) : std::string("path");
}

// Resolves a path element into a selector.
Cell resolve_selector(const Cell& element) {
    // A get-word selects by the value it holds: with n holding 2, `b/:n` selects as `b/2`. When
    // the name is found nowhere the get-word itself is returned, and the word and integer tests in
    // select do not match it.
    if (element.type == Type::GetWord) {
        Cell* found = context_find_chain(element.binding ? element.binding : g_eval.current, element.symbol);
        return found ? *found : element;
    }
    // Turned into a plain word, because the selection steps compare against Type::Word only. The
    // change is made on a copy, so the path's own cell keeps its type.
    if (element.type == Type::LitWord) {
        Cell w = element;
        w.type = Type::Word;
        return w;
    }
    return element;
}

// Resolves the head of a path. Returns the storage cell of a looked-up head
// (or null) and writes the head's value.
Cell* resolve_head(Cell& value, const Cell& path, const Cell& head, PathMode mode) {
    if (head.type == Type::Word || head.type == Type::GetWord) {
        // A head bound, or a path unbound, is looked up as a word is, through
        // what the head's cell remembers.
        Cell* slot = head.binding || !path.binding ? lookup_word(head) : context_find_chain(path.binding, head.symbol);
        // An unknown head is an error only when evaluating. Otherwise it becomes none with no
        // storage, so a get-path starts from none and a set-path finds nothing to store into.
        if (!slot) {
            if (mode == PathMode::Eval) raise_error("not-defined", head.symbol->name);
            value = make_none();
            return nullptr;
        }
        value = *slot;
        return slot;
    }
    if (head.type == Type::LitWord) {
        value = head;
        value.type = Type::Word;
        return nullptr;
    }
    // The paren is evaluated and its result has no storage cell, hence the null. Series and
    // objects it yields can still be changed by a set-path, since their contents are shared, but a
    // pair, tuple or date cannot.
    if (head.type == Type::Paren) {
        do_block(value, head);
        return nullptr;
    }
    value = head;
    return nullptr;
}

// Leaves the refinement words in g_eval for the call that must follow directly. The count is reset
// first so words from an earlier path do not carry over. Elements that are not plain words are
// skipped, and words beyond max_pending_refinements are dropped.
void take_refinements(const Series* s, int64_t from) {
    g_eval.pending_count = 0;
    for (int64_t i = from; i < s->length && g_eval.pending_count < max_pending_refinements; i++) {
        const Cell& e = *s->at(i);
        if (e.type == Type::Word) g_eval.pending[g_eval.pending_count++] = e.symbol;
    }
}

// Appends a selector to a file, url or email. The default case reads `v.series`, so the caller
// must have limited `v` to integers, words and text types, as select does. Text is taken from the
// cell's position, not from the start of its series.
void append_text(Series* out, const Cell& v) {
    switch (v.type) {
    case Type::Integer: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.c));
        series_append_text(out, buf);
        return;
    }
    case Type::Word:
        series_append_text(out, v.symbol->name);
        return;
    default: {
        int64_t n = v.series->length - v.index;
        if (n > 0) series_append_bytes(out, v.series->chars() + v.index, static_cast<size_t>(n));
        return;
    }
    }
}

// Counts from 1: 1 January gives 1, and 1 February gives 31 + 1 = 32.
int64_t year_day(int64_t day) {
    CivilDate d = civil_from_days(day);
    return day - days_from_civil(d.year, 1, 1) + 1;
}

// One selection step of a path or get-path; a get-path leaves the value
// unchanged where the selection does not apply.
void select(Cell& c, const Cell& s, PathMode mode) {
    // `c` is both the value selected from and the result, so each case must finish reading it
    // before overwriting it.
    bool get = mode == PathMode::Get;
    switch (c.type) {
    case Type::Object: {
        if (s.type != Type::Word) {
            if (get) return;
            raise_error("no-field", selector_name(s) == "path" ? "?" : selector_name(s));
        }
        Cell* field = context_find(c.context, s.symbol);
        // A missing field gives none in a get-path instead of leaving the object in place, unlike
        // a selector that is not a word.
        if (!field) {
            if (get) {
                c = make_none();
                return;
            }
            // This relies on raise_error not returning, as `field` is null here and is read just
            // below.
            raise_error("no-field", s.symbol->name);
        }
        c = *field;
        return;
    }
    case Type::Struct: {
        Cell out;
        // The hook writes to a separate cell, so `c` is still the struct if it declines and a
        // get-path can hand it back unchanged.
        if (s.type == Type::Word && hooks.struct_field && hooks.struct_field(out, c, s)) {
            c = out;
            return;
        }
        if (get) return;
        raise_error("invalid-path", selector_name(s));
    }
    case Type::File:
    case Type::Url:
    case Type::Email: {
        if (get) return;
        if (s.type != Type::Integer && s.type != Type::String && s.type != Type::Word && s.type != Type::File) {
            raise_error("invalid-path", "path");
        }
        // The result is built in a new series, so the file or url held by the script's word is not
        // changed. The 16 is spare room for the slash and a short selector.
        Series* out = series_make(SeriesKind::Chars, c.series->length - c.index + 16);
        int64_t n = c.series->length - c.index;
        if (n > 0) series_append_bytes(out, c.series->chars() + c.index, static_cast<size_t>(n));
        // Adds a slash only where one is needed: `%dir` and `%dir/` followed by `a` both give
        // `%dir/a`, and an empty text gets none.
        if (out->length > 0 && out->chars()[out->length - 1] != '/') series_append_byte(out, '/');
        append_text(out, s);
        c = make_series_cell(c.type, out);
        return;
    }
    case Type::String:
    case Type::Binary:
    case Type::Block: {
        if (s.type == Type::Integer) {
            int64_t k = s.c;
            // Positions count from the cell's own index, not the series head. With index 2 and
            // length 5, three elements remain, and selector 1 reads the element at offset 2.
            int64_t remaining = c.series->length - c.index;
            if (k < 1 || k > remaining) {
                if (get) return;
                raise_error("out-of-range");
            }
            if (c.type == Type::Block) c = *c.series->at(c.index + k - 1);
            else c = make_char(c.series->bytes()[c.index + k - 1]);
            return;
        }
        if (s.type == Type::Word) {
            if (c.type != Type::Block) {
                if (get) return;
                raise_error("invalid-path", s.symbol->name);
            }
            Series* ser = c.series;
            // Each cell is compared, values as well as names, and the first match wins: in `[a b b
            // 3]`, selecting `b` matches offset 1 and gives the word at offset 2. A match in the
            // last cell has no value after it and counts as not found.
            for (int64_t i = c.index; i < ser->length; i++) {
                if (values_equal(*ser->at(i), s, false)) {
                    if (i + 1 < ser->length) {
                        c = *ser->at(i + 1);
                        return;
                    }
                    break;
                }
            }
            if (get) return;
            raise_error("no-field", s.symbol->name);
        }
        return; // any other selector leaves the series unchanged
    }
    case Type::Image: {
        Cell out;
        if (hooks.image_pick && hooks.image_pick(out, c, s, get)) {
            c = out;
            return;
        }
        if (get) return;
        raise_error("invalid-path", selector_name(s));
    }
    case Type::Tuple: {
        if (s.type == Type::Integer) {
            int64_t k = s.c;
            // A count below 1 is read as three components.
            int len = c.count < 1 ? 3 : c.count;
            if (k < 1 || k > len) {
                if (get) return;
                raise_error("out-of-range");
            }
            c = make_integer(c.tuple_bytes()[k - 1]);
            return;
        }
        if (get) return;
        raise_error("invalid-path", selector_name(s));
    }
    case Type::Date: {
        if (s.type != Type::Word) {
            if (get) return;
            raise_error("invalid-path", "path");
        }
        CivilDate d = civil_from_days(c.c);
        // The folded name is compared, so the case in which the script wrote the field does not
        // matter.
        const char* n = s.symbol->folded->name;
        if (!std::strcmp(n, "year")) c = make_integer(d.year);
        else if (!std::strcmp(n, "month")) c = make_integer(d.month);
        else if (!std::strcmp(n, "day")) c = make_integer(d.day);
        else if (!std::strcmp(n, "date")) c = make_date(c.c, false, 0, 0, 0);
        else if (!std::strcmp(n, "time")) c = (c.flags & CellHasTime) ? make_time(c.b, c.aux) : make_none();
        else if (!std::strcmp(n, "zone")) c = make_time(c.a * 60, 0);
        else if (!std::strcmp(n, "weekday")) c = make_integer(weekday_from_days(c.c));
        else if (!std::strcmp(n, "yearday")) c = make_integer(year_day(c.c));
        else if (get) return;
        else raise_error("no-field", s.symbol->name);
        return;
    }
    case Type::Time: {
        if (s.type != Type::Word) {
            if (get) return;
            raise_error("invalid-path", "path");
        }
        const char* n = s.symbol->folded->name;
        // `b` is the whole time in seconds and `aux` the nanoseconds: 3725 gives hour 1, minute 2
        // and second 5.0. Seconds are a decimal so that the fraction is kept.
        if (!std::strcmp(n, "hour")) c = make_integer(c.b / 3600);
        else if (!std::strcmp(n, "minute")) c = make_integer((c.b % 3600) / 60);
        else if (!std::strcmp(n, "second")) c = make_decimal(static_cast<double>(c.b % 60) + c.aux / 1e9);
        else if (get) return;
        else raise_error("no-field", s.symbol->name);
        return;
    }
    case Type::Pair: {
        if (s.type == Type::Integer) {
            int64_t k = s.c;
            // `b` holds x and `c` holds y. Integers other than 1 and 2 give 0 in both modes, not a
            // range error.
            c = make_integer(k == 1 ? c.b : k == 2 ? c.c : 0);
            return;
        }
        if (s.type == Type::Word) {
            if (name_is(s, "x")) c = make_integer(c.b);
            else if (name_is(s, "y")) c = make_integer(c.c);
            else if (get) return;
            else raise_error("no-field", s.symbol->name);
            return;
        }
        if (get) return;
        raise_error("invalid-path", "path");
    }
    default:
        if (get) return;
        raise_error("invalid-path", selector_name(s));
    }
}

// Rounds halves away from zero (2.5 to 3, -2.5 to -3). NaN gives 0 and values outside the int64
// range are clamped, since casting those would be undefined behaviour. The bound is 2 to the 63rd,
// which a double holds exactly.
int64_t nearest(double x) {
    if (!(x == x)) return 0;
    double r = std::round(x);
    if (r >= 9.2233720368547758e18) return INT64_MAX;
    if (r <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(r);
}

// Changes a component of a date stored in `slot`.
void store_date_field(Cell& d, const Cell& field, const Cell& v) {
    const char* n = field.symbol->folded->name;
    CivilDate civil = civil_from_days(d.c);
    if (!std::strcmp(n, "year") || !std::strcmp(n, "month") || !std::strcmp(n, "day")) {
        int64_t x = v.type == Type::Integer ? v.c : 0;
        // The other two parts are kept from the stored date and the day number is rebuilt from the
        // three. The time and zone are left alone.
        int64_t y = civil.year, m = civil.month, dd = civil.day;
        if (n[0] == 'y') y = x;
        else if (n[0] == 'm') m = x;
        else dd = x;
        d.c = days_from_civil(y, m, dd);
    } else if (!std::strcmp(n, "date")) {
        if (v.type != Type::Date) raise_error("invalid-arg", "date");
        d.c = v.c;
    } else if (!std::strcmp(n, "zone")) {
        // The zone is kept in minutes. A time of 1:30 is 5400 seconds and stores 90, while an
        // integer counts hours, so 2 stores 120.
        if (v.type == Type::Time) d.a = v.b / 60;
        else if (v.type == Type::Date) d.a = v.a;
        else if (v.type == Type::Integer) d.a = v.c * 60;
        else raise_error("invalid-arg", "zone");
    } else if (!std::strcmp(n, "time")) {
        // The flag, seconds and nanoseconds must change together, because readers trust `b` and
        // `aux` only when CellHasTime is set.
        switch (v.type) {
        case Type::None:
            d.flags &= static_cast<uint8_t>(~CellHasTime);
            d.b = 0;
            d.aux = 0;
            break;
        case Type::Time:
            d.flags |= CellHasTime;
            d.b = v.b;
            d.aux = v.aux;
            break;
        case Type::Date:
            // Takes over only the time flag of the other date and keeps the remaining flags of
            // this one.
            d.flags = (d.flags & static_cast<uint8_t>(~CellHasTime)) | (v.flags & CellHasTime);
            d.b = v.b;
            d.aux = v.aux;
            break;
        case Type::Integer:
            d.flags |= CellHasTime;
            d.b = v.c;
            d.aux = 0;
            break;
        case Type::Decimal: {
            // Splits a decimal number of seconds: 1.5 stores 1 in `b` and 500000000 in `aux`.
            // Using floor keeps the fraction from being negative.
            double f = std::floor(v.dec);
            d.flags |= CellHasTime;
            d.b = nearest(f);
            d.aux = static_cast<int32_t>((v.dec - f) * 1e9);
            break;
        }
        default:
            raise_error("invalid-arg", "time");
        }
    } else {
        raise_error("no-field", field.symbol->name);
    }
}

// `c` is a copy of the value reached and `slot` is where that value is stored. Objects and series
// are changed through `c`, since the copy shares their contents. Pairs, tuples and dates live in
// the cell itself, so they need `slot`, and without one the store does nothing.
void store_last(Cell& c, Cell* slot, const Cell& last, const Cell& v) {
    switch (c.type) {
    case Type::Object:
        if (last.type == Type::Word) context_set(c.context, last.symbol, v);
        return;
    case Type::Struct:
        if (last.type == Type::Word && hooks.struct_store) hooks.struct_store(c, last, v);
        return;
    case Type::Pair: {
        if (!slot || last.type != Type::Word) return;
        // Decimals are rounded to the nearest integer, and other types that are not integers count
        // as 0.
        int64_t x = v.type == Type::Integer ? v.c : v.type == Type::Decimal ? nearest(v.dec) : 0;
        if (name_is(last, "x")) slot->b = x;
        else if (name_is(last, "y")) slot->c = x;
        else raise_error("no-field", last.symbol->name);
        return;
    }
    case Type::Tuple: {
        if (!slot || last.type != Type::Integer) return;
        int64_t k = last.c;
        if (k < 1 || k > tuple_max) raise_error("out-of-range");
        slot->tuple_bytes()[k - 1] = v.type == Type::Integer ? static_cast<uint8_t>(v.c) : 0;
        return;
    }
    case Type::Block:
    case Type::Paren: {
        Series* s = c.series;
        if (last.type == Type::Word && c.type == Type::Block) {
            for (int64_t i = c.index; i < s->length; i++) {
                if (values_equal(*s->at(i), last, false)) {
                    if (i + 1 < s->length) {
                        *s->at_mut(i + 1) = v;
                        return;
                    }
                    break;
                }
            }
            // A word that is not in the block is added with its value at the end: storing 2 under
            // `b` in `[a 1]` gives `[a 1 b 2]`. This path is for blocks only; a paren takes just
            // integer positions.
            series_append_cell(s, last);
            series_append_cell(s, v);
            return;
        }
        if (last.type == Type::Integer) {
            int64_t k = last.c;
            if (k < 1 || k > s->length - c.index) raise_error("out-of-range");
            *s->at_mut(c.index + k - 1) = v;
        }
        return;
    }
    case Type::String:
    case Type::Binary: {
        if (last.type != Type::Integer) return;
        Series* s = c.series;
        int64_t k = last.c;
        if (k < 1 || k > s->length - c.index) raise_error("out-of-range");
        uint8_t byte;
        if (v.type == Type::Char || v.type == Type::Integer) {
            // Only the low byte is kept, so 321 stores 65.
            byte = static_cast<uint8_t>(v.c);
        } else {
            // Other values store the first byte of their formed text, or 0 when that text is
            // empty.
            std::string text = mold_text(v, MoldMode::Form);
            byte = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
        }
        s->bytes()[c.index + k - 1] = byte;
        return;
    }
    case Type::Image:
        if (hooks.image_poke) hooks.image_poke(c, last, v);
        return;
    case Type::Date:
        if (!slot || last.type != Type::Word) return;
        store_date_field(*slot, last, v);
        return;
    default:
        return;
    }
}

} // namespace

// Replaces the whole record, so it must come before the two installers below, or the hooks they
// set are lost.
void install_path_hooks(const PathHooks& h) { hooks = h; }

void install_image_path_hooks(decltype(PathHooks::image_pick) pick,
                              decltype(PathHooks::image_poke) poke) {
    hooks.image_pick = pick;
    hooks.image_poke = poke;
}

void install_struct_path_hooks(decltype(PathHooks::struct_field) field,
                               decltype(PathHooks::struct_store) store) {
    hooks.struct_field = field;
    hooks.struct_store = store;
}

// `index` is the position in `block` after the path. It is passed on to call_function, which
// gathers a function's arguments from there; a path that ends in a plain value leaves it where it
// is.
void eval_path(Cell& out, const Cell& path, const Cell& block, int64_t& index) {
    Series* s = path.series;
    if (s->length == 0) {
        out = make_none();
        return;
    }
    Cell c;
    resolve_head(c, path, *s->at(0), PathMode::Eval);
    // A function at the head ends the walk at once: the remaining elements are refinements, not
    // selectors.
    if (is_callable(c.type)) {
        take_refinements(s, 1);
        call_function(out, c, block, index);
        return;
    }
    for (int64_t i = 1; i < s->length; i++) {
        // Noted before select overwrites `c`. Only a function taken from an object is called; one
        // picked out of a block is either the path's result or the value the next selector is
        // applied to.
        bool from_object = c.type == Type::Object;
        select(c, resolve_selector(*s->at(i)), PathMode::Eval);
        if (from_object && is_callable(c.type)) {
            // a function in an object field: the remaining words refine it
            take_refinements(s, i + 1);
            Cell callee = c;
            call_function(out, callee, block, index);
            return;
        }
    }
    out = c;
}

// Needs no block or index because a function it reaches is returned as a value and not called.
void eval_get_path(Cell& out, const Cell& path) {
    Series* s = path.series;
    if (s->length == 0) {
        out = make_none();
        return;
    }
    Cell c;
    resolve_head(c, path, *s->at(0), PathMode::Get);
    for (int64_t i = 1; i < s->length; i++) {
        select(c, resolve_selector(*s->at(i)), PathMode::Get);
    }
    out = c;
}

void eval_set_path(Cell& out, const Cell& path, const Cell& block, int64_t& index) {
    Cell v;
    // The value is evaluated before the head is looked up. The expression may add words to a
    // context and so move its values, which would leave a `slot` found earlier pointing at old
    // storage.
    eval_expression(v, block, index);
    // The result is the assigned value, whatever the store below does with it. A path with fewer
    // than two elements has nothing to select, so it stores nothing.
    out = v;
    Series* s = path.series;
    if (s->length < 2) return;
    Cell c;
    Cell* slot = resolve_head(c, path, *s->at(0), PathMode::Get);
    int64_t last = s->length - 1;
    for (int64_t i = 1; i < last; i++) {
        if (c.type != Type::Object) break;
        const Cell& element = *s->at(i);
        Cell sel = resolve_selector(element);
        if (sel.type != Type::Word) raise_error("no-field", "?");
        int32_t e = context_find_index(c.context, sel.symbol);
        if (e < 0) raise_error("no-field", sel.symbol->name);
        // Points at the field itself, so that a component can be changed in place. For `obj/pos/x:
        // 5`, `slot` becomes the cell of `pos`, `c` a copy of its pair, and store_last writes 5 to
        // `slot->b`.
        slot = c.context->values + e;
        c = *slot;
    }
    store_last(c, slot, resolve_selector(*s->at(last)), v);
}

} // namespace tovan
