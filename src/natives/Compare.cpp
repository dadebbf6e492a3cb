// Comparison natives: thin layers over the equality and ordering routines,
// plus the component-wise minimum and maximum of pairs and tuples and the
// extreme element of a series. A slot the caller did not supply reads as
// unset!.
#include "natives/Compare.h"

#include "core/Arithmetic.h"
#include "core/Equality.h"
#include "core/Series.h"

namespace tovan {

namespace {

const Cell absent = make_unset(); // a slot the caller did not supply

inline const Cell& arg(const Cell* args, int count, int slot) { return slot < count ? args[slot] : absent; }

void equal(Cell& out, Cell* args, int count) {
    out = make_logic(values_equal(arg(args, count, 0), arg(args, count, 1), false));
}

void not_equal(Cell& out, Cell* args, int count) {
    out = make_logic(!values_equal(arg(args, count, 0), arg(args, count, 1), false));
}

void strict_equal(Cell& out, Cell* args, int count) {
    out = make_logic(values_strict_equal(arg(args, count, 0), arg(args, count, 1)));
}

void strict_not_equal(Cell& out, Cell* args, int count) {
    out = make_logic(!values_strict_equal(arg(args, count, 0), arg(args, count, 1)));
}

void same(Cell& out, Cell* args, int count) {
    out = make_logic(values_same(arg(args, count, 0), arg(args, count, 1)));
}

// Integer pairs are ordered directly; everything else by the ordering routine.
int order(const Cell* args, int count) {
    if (count >= 2 && args[0].type == Type::Integer && args[1].type == Type::Integer) {
        return args[0].c < args[1].c ? -1 : args[0].c > args[1].c ? 1 : 0;
    }
    return compare_values(arg(args, count, 0), arg(args, count, 1));
}

void lesser(Cell& out, Cell* args, int count) { out = make_logic(order(args, count) < 0); }
void greater(Cell& out, Cell* args, int count) { out = make_logic(order(args, count) > 0); }
void lesser_or_equal(Cell& out, Cell* args, int count) {
    out = make_logic(order(args, count) <= 0);
}
void greater_or_equal(Cell& out, Cell* args, int count) {
    out = make_logic(order(args, count) >= 0);
}

enum class Extreme { Minimum, Maximum };

// Pairs and tuples combine component by component (a byte missing from the
// shorter tuple counts as 0); anything else picks one of the two values by
// ordering, the left one on ties and for incomparable values.
void pick_extreme(Cell& out, const Cell* args, int count, Extreme which) {
    const Cell& a = arg(args, count, 0);
    const Cell& b = arg(args, count, 1);
    const bool max = which == Extreme::Maximum;
    if (a.type == Type::Pair && b.type == Type::Pair) {
        int64_t x = (a.b < b.b) == max ? b.b : a.b;
        int64_t y = (a.c < b.c) == max ? b.c : a.c;
        out = make_pair(x, y);
        return;
    }
    if (a.type == Type::Tuple && b.type == Type::Tuple) {
        int la = a.count > tuple_max ? tuple_max : a.count;
        int lb = b.count > tuple_max ? tuple_max : b.count;
        int n = la > lb ? la : lb;
        uint8_t bytes[tuple_max];
        for (int i = 0; i < n; i++) {
            uint8_t x = i < la ? a.tuple_bytes()[i] : 0;
            uint8_t y = i < lb ? b.tuple_bytes()[i] : 0;
            bytes[i] = (x < y) == max ? y : x;
        }
        out = tuple_from_bytes(bytes, n);
        return;
    }
    int ordering = compare_values(a, b);
    out = (max ? ordering < 0 : ordering > 0) ? b : a;
}

void minimum(Cell& out, Cell* args, int count) { pick_extreme(out, args, count, Extreme::Minimum); }
void maximum(Cell& out, Cell* args, int count) { pick_extreme(out, args, count, Extreme::Maximum); }

// Element `i` of a series as a value: block-like series hold cells, text
// series give char! values and binaries integer! values.
Cell series_element(const Cell& series, int64_t i) {
    if (is_cell_series_type(series.type)) return *series.series->at(i);
    uint8_t byte = series.series->bytes()[i];
    return series.type == Type::Binary ? make_integer(byte) : make_char(byte);
}

// A new block of the extreme element and its 1-based position, scanning the
// whole series from its head; the first of equal extremes wins. Values that
// are not blocks, parens, paths, strings or binaries give none.
void extreme_of(Cell& out, const Cell* args, int count, Extreme which) {
    const Cell& s = arg(args, count, 0);
    if (!has_series(s.type) || s.type == Type::Bitset) {
        out = make_none();
        return;
    }
    Cell result = make_block(2);
    int64_t length = s.series->length;
    if (length > 0) {
        int64_t best = 0;
        Cell best_value = series_element(s, 0);
        for (int64_t i = 1; i < length; i++) {
            Cell v = series_element(s, i);
            int ordering = compare_values(v, best_value);
            if (which == Extreme::Maximum ? ordering > 0 : ordering < 0) {
                best = i;
                best_value = v;
            }
        }
        series_append_cell(result.series, best_value);
        series_append_cell(result.series, make_integer(best + 1));
    }
    out = result;
}

void minimum_of(Cell& out, Cell* args, int count) {
    extreme_of(out, args, count, Extreme::Minimum);
}
void maximum_of(Cell& out, Cell* args, int count) {
    extreme_of(out, args, count, Extreme::Maximum);
}

const NativeBinding bindings[] = {
    {"equal?", equal},
    {"not-equal?", not_equal},
    {"strict-equal?", strict_equal},
    {"strict-not-equal?", strict_not_equal},
    {"same?", same},
    {"lesser?", lesser},
    {"greater?", greater},
    {"lesser-or-equal?", lesser_or_equal},
    {"greater-or-equal?", greater_or_equal},
    {"minimum", minimum},
    {"maximum", maximum},
    {"minimum-of", minimum_of},
    {"maximum-of", maximum_of},
};

} // namespace

NativeGroup compare_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
