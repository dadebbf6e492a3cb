// Equality, ordering and matching. Block equality walks nested blocks with
// an explicit stack of the series pairs it is inside, so a block that
// contains itself compares in bounded time, and any depth fits.
#include "core/Equality.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/ActiveStack.h"
#include "core/Series.h"
#include "core/Symbol.h"

namespace tovan {

namespace {

using i128 = __int128;

// Elements from a series value's position to its tail (0 when past it).
int64_t remaining(const Cell& v) {
    int64_t index = v.index < 0 ? 0 : v.index;
    int64_t rest = v.series->length - index;
    return rest < 0 ? 0 : rest;
}

int64_t clamped_index(const Cell& v) {
    if (v.index < 0) return 0;
    return v.index > v.series->length ? v.series->length : v.index;
}

// A date's instant in seconds, in 128 bits so no day count can overflow.
i128 date_instant(const Cell& v) {
    return static_cast<i128>(v.c) * 86400 + v.b - static_cast<i128>(v.a) * 60;
}

i128 time_total_nanos(const Cell& v) { return static_cast<i128>(v.b) * 1000000000 + v.aux; }

template <class T> int sign_of(T left, T right) {
    return left < right ? -1 : (left > right ? 1 : 0);
}

bool bytes_equal(const Cell& a, const Cell& b) {
    int64_t n = remaining(a);
    if (n != remaining(b)) return false;
    return n == 0 || std::memcmp(a.series->bytes() + clamped_index(a),
                                 b.series->bytes() + clamped_index(b), static_cast<size_t>(n)) == 0;
}

bool bytes_equal_folded(const Cell& a, const Cell& b) {
    int64_t n = remaining(a);
    if (n != remaining(b)) return false;
    const char* p = a.series->chars() + clamped_index(a);
    const char* q = b.series->chars() + clamped_index(b);
    for (int64_t i = 0; i < n; i++) {
        if (fold_char(p[i]) != fold_char(q[i])) return false;
    }
    return true;
}

// Block equality walks nested blocks with an explicit stack of the block
// pairs it is inside, so no nesting depth can exhaust the native stack and
// none is cut off. Meeting a pair that is already on that stack means the
// blocks contain themselves along the same route; that pair is taken as
// equal, since any difference shows up at another element.
struct ActivePair {
    const Series* left;
    int64_t left_index;
    const Series* right;
    int64_t right_index;
    bool operator==(const ActivePair& o) const {
        return left == o.left && left_index == o.left_index && right == o.right && right_index == o.right_index;
    }
};

struct ActivePairHash {
    size_t operator()(const ActivePair& p) const {
        uint64_t h = reinterpret_cast<uintptr_t>(p.left) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(p.left_index) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= reinterpret_cast<uintptr_t>(p.right) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(p.right_index) + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

// Where the walk stands in one pair of blocks; level i belongs to pair i of
// the active stack.
struct BlockLevel {
    const Cell* left;
    const Cell* right;
    int64_t count;
    int64_t next;
};

// Reused by every comparison: the walk never evaluates anything, so it is
// never entered again while it runs.
std::vector<BlockLevel> levels;
ActiveStack<ActivePair, ActivePairHash> active;

void push_level(const Cell& a, const Cell& b, int64_t n, const ActivePair& pair) {
    active.push(pair);
    levels.push_back({a.series->at(pair.left_index), b.series->at(pair.right_index), n, 0});
}

bool blocks_equal(const Cell& a, const Cell& b, bool strict) {
    int64_t n = remaining(a);
    if (n != remaining(b)) return false;
    if (n == 0) return true;
    levels.clear();
    active.clear();
    push_level(a, b, n, {a.series, clamped_index(a), b.series, clamped_index(b)});
    while (!levels.empty()) {
        BlockLevel& level = levels.back();
        if (level.next == level.count) {
            levels.pop_back();
            active.pop();
            continue;
        }
        const Cell& x = level.left[level.next];
        const Cell& y = level.right[level.next];
        level.next++;
        if (x.type == y.type && (x.type == Type::Block || x.type == Type::Paren)) {
            int64_t count = remaining(x);
            if (count != remaining(y)) return false;
            if (count == 0) continue;
            ActivePair pair{x.series, clamped_index(x), y.series, clamped_index(y)};
            if (active.contains(pair)) continue;
            push_level(x, y, count, pair);
        } else if (!values_equal(x, y, strict)) {
            return false;
        }
    }
    return true;
}

bool tuples_equal(const Cell& a, const Cell& b) {
    if (a.count != b.count) return false;
    int n = a.count > tuple_max ? tuple_max : a.count;
    return std::memcmp(a.tuple_bytes(), b.tuple_bytes(), static_cast<size_t>(n)) == 0;
}

bool is_number(const Cell& v) { return v.type == Type::Integer || v.type == Type::Decimal; }

double number_as_double(const Cell& v) {
    return v.type == Type::Integer ? static_cast<double>(v.c) : v.dec;
}

bool is_same_series_type(Type t) {
    switch (t) {
    case Type::String:
    case Type::Binary:
    case Type::Block:
    case Type::Paren:
    case Type::File:
    case Type::Url:
    case Type::Email:
    case Type::Issue:
    case Type::Tag: return true;
    default: return false;
    }
}

} // namespace

bool values_equal(const Cell& a, const Cell& b, bool strict) {
    if (a.type != b.type) {
        if (!strict && is_number(a) && is_number(b)) {
            return number_as_double(a) == number_as_double(b);
        }
        return false;
    }
    switch (a.type) {
    case Type::None:
    case Type::Unset: return true;
    case Type::Integer:
    case Type::Money:
    case Type::Logic:
    case Type::Datatype: return a.c == b.c;
    case Type::Char: return static_cast<uint8_t>(a.c) == static_cast<uint8_t>(b.c);
    case Type::Decimal: return a.dec == b.dec;
    case Type::Tuple: return tuples_equal(a, b);
    case Type::Pair: return a.b == b.b && a.c == b.c;
    case Type::String:
    case Type::Binary:
    case Type::File:
    case Type::Url:
    case Type::Email:
    case Type::Issue:
    case Type::Tag: return bytes_equal(a, b);
    case Type::Block:
    case Type::Paren: return blocks_equal(a, b, strict);
    case Type::Word:
    case Type::SetWord:
    case Type::GetWord:
    case Type::LitWord:
    case Type::Refinement: return a.symbol->folded == b.symbol->folded;
    case Type::Time: return a.b == b.b && a.aux == b.aux;
    case Type::Date: return date_instant(a) == date_instant(b);
    case Type::Op:
    case Type::Vector:
    case Type::Port: return true; // these carry no payload
    default:
        // Objects, functions, images, bitsets, paths and the rest: the same
        // context, record or series.
        return a.ptr == b.ptr;
    }
}

int compare_values(const Cell& a, const Cell& b) {
    Type ta = a.type;
    Type tb = b.type;
    if (is_number(a) && is_number(b)) {
        if (ta == Type::Integer && tb == Type::Integer) return sign_of(a.c, b.c);
        double x = number_as_double(a);
        double y = number_as_double(b);
        return std::isnan(x) || std::isnan(y) ? 0 : sign_of(x, y);
    }
    if (is_word_type(ta) && is_word_type(tb)) {
        int r = std::strcmp(a.symbol->folded->name, b.symbol->folded->name);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (ta != tb) return 0;
    switch (ta) {
    case Type::Char: return sign_of(static_cast<uint8_t>(a.c), static_cast<uint8_t>(b.c));
    case Type::Pair: return a.b != b.b ? sign_of(a.b, b.b) : sign_of(a.c, b.c);
    case Type::Tuple: {
        // Bytes stored behind the shorter tuple's count take part.
        int n = a.count > b.count ? a.count : b.count;
        if (n > 12) n = 12;
        const uint8_t* x = a.tuple_bytes();
        const uint8_t* y = b.tuple_bytes();
        for (int i = 0; i < n; i++) {
            if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
        }
        return 0;
    }
    case Type::Date: return sign_of(date_instant(a), date_instant(b));
    case Type::Time: return sign_of(time_total_nanos(a), time_total_nanos(b));
    case Type::Money: return sign_of(a.c, b.c);
    case Type::String: {
        // Whole series from their heads; positions play no part.
        int64_t la = a.series->length;
        int64_t lb = b.series->length;
        int64_t n = la < lb ? la : lb;
        int r =
            n == 0 ? 0 : std::memcmp(a.series->bytes(), b.series->bytes(), static_cast<size_t>(n));
        if (r != 0) return r < 0 ? -1 : 1;
        return sign_of(la, lb);
    }
    default: return 0;
    }
}

bool values_match(const Cell& element, const Cell& target, bool case_sensitive) {
    if (target.type == Type::Datatype) return element.type == target.as_datatype();
    if (!case_sensitive) {
        if (element.type == Type::Char && target.type == Type::Char) {
            return fold_char(static_cast<char>(element.c)) ==
                   fold_char(static_cast<char>(target.c));
        }
        if (element.type == Type::String && target.type == Type::String) {
            return bytes_equal_folded(element, target);
        }
    }
    return values_equal(element, target, false);
}

bool values_same(const Cell& a, const Cell& b) {
    if (is_same_series_type(a.type) && is_same_series_type(b.type)) {
        return a.series == b.series && a.index == b.index;
    }
    return values_equal(a, b, true);
}

bool values_strict_equal(const Cell& a, const Cell& b) {
    return a.type == b.type && values_equal(a, b, true);
}

} // namespace tovan
