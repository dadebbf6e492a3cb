// Numeric natives. Rounding works on doubles scaled by the /to step and
// gives back money for money, a time for a time, a pair for a pair, and
// otherwise an integer unless a non-integer step asks for a decimal. Random numbers come from a
// process-wide linear congruential generator with 15-bit results, so
// `random n` lies in 1 .. min(n, 32768) and a sequence repeats for a seed.
// Mathematical natives never raise for domain errors: the host's infinite
// or not-a-number results are the answer.
#include "natives/Numeric.h"

#include <cmath>

#include "core/Arithmetic.h"
#include "core/Series.h"

namespace tovan {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double ln2 = 0.6931471805599452862;
constexpr int64_t money_scale = 10000;
constexpr int64_t nanos_per_second = 1000000000;

// ---- round ------------------------------------------------------------

enum RoundSlot { N, Even, Down, HalfDown, Floor, Ceiling, HalfCeiling, To, Scale };

// A roundable value as a plain number: money in whole units, a time in
// seconds; false for anything else.
bool as_number(const Cell& v, double* out) {
    switch (v.type) {
    case Type::Integer: *out = static_cast<double>(v.c); return true;
    case Type::Decimal: *out = v.dec; return true;
    case Type::Money: *out = static_cast<double>(v.c) / money_scale; return true;
    case Type::Time: *out = static_cast<double>(v.b) + v.aux / 1e9; return true;
    default: return false;
    }
}

// The multiple of the step e for m = n / e chosen by the refinements:
// /down toward zero, /floor down, /ceiling up, else the nearest, with ties
// going to the even multiple (/even), toward zero (/half-down) or away
// from zero. A not-a-number m falls through to the tie rules harmlessly.
double round_multiple(double m, double e, const Cell* args, int count) {
    if (refinement_used(args, count, Down)) return e * std::trunc(m);
    if (refinement_used(args, count, Floor)) return e * std::floor(m);
    if (refinement_used(args, count, Ceiling)) return e * std::ceil(m);
    double r = std::floor(m);
    double fraction = m - r;
    if (fraction > 0.5) return (r + 1) * e;
    if (fraction < 0.5) return r * e;
    if (refinement_used(args, count, Even)) return std::fmod(r, 2.0) == 0 ? r * e : (r + 1) * e;
    if (refinement_used(args, count, HalfDown)) return m < 0 ? (r + 1) * e : r * e;
    return m >= 0 ? (r + 1) * e : r * e;
}

// The step: 1, or the /to scale (a zero scale counts as 1); `integer_step`
// tells whether the scale was an integer.
double round_step(const Cell* args, int count, bool* integer_step) {
    *integer_step = true;
    if (!refinement_used(args, count, To)) return 1;
    double e;
    if (count <= Scale || !as_number(args[Scale], &e)) raise_expect_arg("round", "scale");
    *integer_step = args[Scale].type == Type::Integer;
    return e == 0 ? 1 : e;
}

// Money stays money and a time stays a time; a pair rounds each coordinate
// to a whole multiple of the step; other numbers give an integer unless a
// non-integer step asks for a decimal.
void native_round(Cell& out, Cell* args, int count) {
    const Cell& n = args[N];
    bool integer_step;
    if (n.type == Type::Pair) {
        double e = round_step(args, count, &integer_step);
        out =
            make_pair(round_nearest(round_multiple(static_cast<double>(n.b) / e, e, args, count)),
                      round_nearest(round_multiple(static_cast<double>(n.c) / e, e, args, count)));
        return;
    }
    double x;
    if (!as_number(n, &x)) raise_expect_arg("round", "n");
    double e = round_step(args, count, &integer_step);
    if (n.type == Type::Integer && !refinement_used(args, count, To)) {
        out = n; // an integer is already a whole multiple of 1
        return;
    }
    double o = round_multiple(x / e, e, args, count);
    if (n.type == Type::Money) {
        out = make_money(round_nearest(o * money_scale));
    } else if (n.type == Type::Time) {
        int64_t seconds = round_floor(o);
        int64_t nanos = round_nearest((o - std::floor(o)) * 1e9);
        if (nanos >= nanos_per_second) {
            nanos -= nanos_per_second;
            if (seconds < INT64_MAX) seconds++;
        }
        out = make_time(seconds, static_cast<int32_t>(nanos < 0 ? 0 : nanos));
    } else if (integer_step) {
        out = make_integer(round_nearest(o));
    } else {
        out = make_decimal(o);
    }
}

// ---- random -----------------------------------------------------------

enum RandomSlot { Value, Seed, Secure, Only };

uint32_t random_state = 1;

// The next generator value, 0 .. 32767.
int64_t next_random() {
    random_state = random_state * 214013u + 2531011u;
    return (random_state >> 16) & 0x7FFF;
}

// 30 random bits, for shuffling series longer than the 15-bit range.
int64_t next_random_wide() { return (next_random() << 15) | next_random(); }

// An integer seeds with its low 32 bits, as random/seed does; other values
// mix every payload word, so dates and times that differ anywhere give
// different sequences.
uint32_t seed_of(const Cell& v) {
    if (v.type == Type::Integer) return static_cast<uint32_t>(static_cast<uint64_t>(v.c));
    uint64_t mix = static_cast<uint64_t>(v.a) ^ (static_cast<uint64_t>(v.b) * 31) ^
                   (static_cast<uint64_t>(v.c) * 1009) ^ static_cast<uint32_t>(v.aux);
    return static_cast<uint32_t>(mix ^ (mix >> 32));
}

// The elements from the position to the tail, shuffled in place.
void shuffle_series(const Cell& v) {
    Series* s = v.series;
    int64_t from = v.index < 0 ? 0 : v.index;
    int64_t n = s->length - from;
    for (int64_t i = n - 1; i > 0; i--) {
        int64_t j = next_random_wide() % (i + 1);
        if (s->kind == SeriesKind::Cells) {
            Cell t = *s->at(from + i);
            *s->at_mut(from + i) = *s->at(from + j);
            *s->at_mut(from + j) = t;
        } else {
            uint8_t t = s->bytes()[from + i];
            s->bytes()[from + i] = s->bytes()[from + j];
            s->bytes()[from + j] = t;
        }
    }
}

// One element picked from the position to the tail; none! when empty.
Cell pick_random(const Cell& v) {
    const Series* s = v.series;
    int64_t from = v.index < 0 ? 0 : v.index;
    int64_t n = s->length - from;
    if (n <= 0) return make_none();
    int64_t i = from + next_random_wide() % n;
    if (s->kind == SeriesKind::Cells) return *s->at(i);
    if (v.type == Type::Binary) return make_integer(s->bytes()[i]);
    return make_char(s->bytes()[i]);
}

bool is_shuffled(Type t) { return is_text_type(t) || t == Type::Binary || is_any_block(t); }

// /seed seeds the generator from the value and answers none; a series is
// shuffled in place (/only picks one of its elements instead); integers,
// pairs and tuples get random values of their kind; anything else comes
// back unchanged.
void native_random(Cell& out, Cell* args, int count) {
    const Cell& v = args[Value];
    if (refinement_used(args, count, Seed)) {
        random_state = seed_of(v);
        out = make_none();
        return;
    }
    switch (v.type) {
    case Type::Integer: out = make_integer(v.c <= 0 ? 0 : next_random() % v.c + 1); return;
    case Type::Pair: {
        int64_t y = v.c > 0 ? next_random() % v.c + 1 : 0;
        int64_t x = v.b > 0 ? next_random() % v.b + 1 : 0;
        out = make_pair(x, y);
        return;
    }
    case Type::Tuple: {
        out = v;
        int n = v.count > tuple_max ? tuple_max : v.count;
        uint8_t* bytes = out.tuple_bytes();
        for (int i = 0; i < n; i++) {
            if (bytes[i] != 0) bytes[i] = static_cast<uint8_t>(next_random() % bytes[i]);
        }
        return;
    }
    default:
        if (is_shuffled(v.type) && v.series) {
            if (refinement_used(args, count, Only)) {
                out = pick_random(v);
                return;
            }
            shuffle_series(v);
        }
        out = v;
        return;
    }
}

// The low 32 bits of the value's payload seed the generator.
void native_random_seed(Cell& out, Cell* args, int) {
    random_state = static_cast<uint32_t>(static_cast<uint64_t>(args[0].c));
    out = make_none();
}

// ---- mathematical natives ---------------------------------------------

double number_arg(const Cell& v, const char* native) {
    if (v.type == Type::Integer) return static_cast<double>(v.c);
    if (v.type == Type::Decimal) return v.dec;
    raise_expect_arg(native, "value");
}

// The trigonometric natives take degrees, or radians with /radians (slot 1).
template <double (*F)(double)> void trig(Cell& out, Cell* args, int count, const char* native) {
    double x = number_arg(args[0], native);
    if (!refinement_used(args, count, 1)) x = x * pi / 180;
    out = make_decimal(F(x));
}

template <double (*F)(double)> void arc(Cell& out, Cell* args, int count, const char* native) {
    double r = F(number_arg(args[0], native));
    out = make_decimal(refinement_used(args, count, 1) ? r : r * 180 / pi);
}

double sin_of(double x) { return std::sin(x); }
double cos_of(double x) { return std::cos(x); }
double tan_of(double x) { return std::tan(x); }
double asin_of(double x) { return std::asin(x); }
double acos_of(double x) { return std::acos(x); }
double atan_of(double x) { return std::atan(x); }

void native_sine(Cell& out, Cell* args, int count) { trig<sin_of>(out, args, count, "sine"); }
void native_cosine(Cell& out, Cell* args, int count) { trig<cos_of>(out, args, count, "cosine"); }
void native_tangent(Cell& out, Cell* args, int count) { trig<tan_of>(out, args, count, "tangent"); }
void native_arcsine(Cell& out, Cell* args, int count) { arc<asin_of>(out, args, count, "arcsine"); }
void native_arccosine(Cell& out, Cell* args, int count) {
    arc<acos_of>(out, args, count, "arccosine");
}
void native_arctangent(Cell& out, Cell* args, int count) {
    arc<atan_of>(out, args, count, "arctangent");
}

void native_square_root(Cell& out, Cell* args, int) {
    out = make_decimal(std::sqrt(number_arg(args[0], "square-root")));
}
void native_exp(Cell& out, Cell* args, int) {
    out = make_decimal(std::exp(number_arg(args[0], "exp")));
}
void native_log_e(Cell& out, Cell* args, int) {
    out = make_decimal(std::log(number_arg(args[0], "log-e")));
}
void native_log_10(Cell& out, Cell* args, int) {
    out = make_decimal(std::log10(number_arg(args[0], "log-10")));
}
void native_log_2(Cell& out, Cell* args, int) {
    out = make_decimal(std::log(number_arg(args[0], "log-2")) / ln2);
}

const NativeBinding bindings[] = {
    {"round", native_round},
    {"random", native_random},
    {"random/seed", native_random_seed},
    {"sine", native_sine},
    {"cosine", native_cosine},
    {"tangent", native_tangent},
    {"arcsine", native_arcsine},
    {"arccosine", native_arccosine},
    {"arctangent", native_arctangent},
    {"square-root", native_square_root},
    {"exp", native_exp},
    {"log-e", native_log_e},
    {"log-10", native_log_10},
    {"log-2", native_log_2},
};

} // namespace

NativeGroup numeric_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
