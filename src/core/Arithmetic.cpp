// The arithmetic dispatcher. Integer results wrap modulo 2^64 and are computed
// in unsigned arithmetic (or 128 bits where a quotient must round), so no
// operand combination reaches undefined behaviour. A number operand that is
// an integer! scales exactly; a decimal! one goes through double precision
// and the rounding helpers, which saturate at the 64-bit range.
#include "core/Arithmetic.h"

#include <cmath>
#include <cstdint>

#include "core/Error.h"
#include "core/Types.h"

namespace tovan {

namespace {

using i128 = __int128;

constexpr int64_t nanos_per_second = 1000000000;
constexpr int64_t seconds_per_day = 86400;
constexpr int64_t money_scale = 10000; // money amounts are ten-thousandths

// Casting back from unsigned keeps the bit pattern, so a result past the signed range comes out as
// its two's complement value: INT64_MAX plus 1 gives INT64_MIN.
int64_t wrap(uint64_t v) { return static_cast<int64_t>(v); }
int64_t wrap(i128 v) { return static_cast<int64_t>(static_cast<uint64_t>(v)); }
int64_t wrap_add(int64_t a, int64_t b) {
    return wrap(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrap_sub(int64_t a, int64_t b) {
    return wrap(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t wrap_mul(int64_t a, int64_t b) {
    return wrap(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Negates by unsigned subtraction from zero because -INT64_MIN has no signed result; here it stays
// INT64_MIN.
int64_t wrap_neg(int64_t a) { return wrap(0 - static_cast<uint64_t>(a)); }
// Truncating quotient and remainder; the one overflowing case (the most
// negative integer over -1) wraps like the other operations.
int64_t wrap_div(int64_t a, int64_t b) { return b == -1 ? wrap_neg(a) : a / b; }
// Any integer leaves remainder 0 over -1, and answering that directly keeps INT64_MIN % -1, which
// is undefined, from being evaluated. As in wrap_div, b must not be 0; callers test for that
// first.
int64_t wrap_rem(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// Quotient rounded towards negative infinity. The built-in division truncates, so a nonzero
// remainder with operands of different sign needs one step down: -7 over 2 truncates to -3 and
// becomes -4. The 128-bit width lets INT64_MIN over -1 be formed before it wraps. b must not be 0.
int64_t floor_div(int64_t a, int64_t b) {
    i128 q = static_cast<i128>(a) / b;
    if (static_cast<i128>(a) % b != 0 && ((a < 0) != (b < 0))) q--;
    return wrap(q);
}

// Quotient rounded to nearest, halves away from zero.
int64_t div_nearest(int64_t a, int64_t b) {
    i128 q = static_cast<i128>(a) / b;
    i128 r = static_cast<i128>(a) % b;
    i128 abs_r = r < 0 ? -r : r;
    // Widened before negating, since the magnitude of INT64_MIN does not fit in 64 bits.
    i128 abs_b = b < 0 ? -static_cast<i128>(b) : static_cast<i128>(b);
    // The direction comes from the operands' signs, not from q, because q may have truncated to 0:
    // -1 over 2 has q = 0 and must go to -1. Likewise 7 over 2 has q = 3, r = 1, and 2 >= 2 moves
    // it to 4.
    if (2 * abs_r >= abs_b) q += ((a < 0) != (b < 0)) ? -1 : 1;
    return wrap(q);
}

// An already integral double to int64, saturating; NaN gives 0.
int64_t saturate(double d) {
    if (std::isnan(d)) return 0;
    // The bound is 2^63, which a double holds exactly while INT64_MAX it does not. 2^63 itself is
    // already out of range, hence >=, whereas -2^63 still fits, hence the plain < below. Without
    // these tests the cast would be undefined.
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

uint8_t clamp_byte(i128 v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Drops any fraction of a value in range. NaN is tested by name because it fails both comparisons
// and would otherwise reach the cast.
uint8_t clamp_byte(double d) {
    if (std::isnan(d) || d < 0) return 0;
    return d > 255 ? 255 : static_cast<uint8_t>(d);
}

bool is_number(const Cell& v) { return v.type == Type::Integer || v.type == Type::Decimal; }
double as_double(const Cell& n) {
    return n.type == Type::Integer ? static_cast<double>(n.c) : n.dec;
}
// Callers use this to refuse a zero divisor before dividing; it matches -0.0 as well as 0.0.
bool is_zero_number(const Cell& n) { return n.type == Type::Integer ? n.c == 0 : n.dec == 0.0; }

// nearest() and trunc() of a number operand: exact for integers.
int64_t number_nearest(const Cell& n) {
    return n.type == Type::Integer ? n.c : round_nearest(n.dec);
}
int64_t number_trunc(const Cell& n) { return n.type == Type::Integer ? n.c : round_trunc(n.dec); }

// v × n taken to nearest() or trunc(); exact (wrapping) for an integer n.
int64_t scale_nearest(int64_t v, const Cell& n) {
    return n.type == Type::Integer ? wrap_mul(v, n.c)
                                   : round_nearest(static_cast<double>(v) * n.dec);
}
int64_t scale_trunc(int64_t v, const Cell& n) {
    return n.type == Type::Integer ? wrap_mul(v, n.c) : round_trunc(static_cast<double>(v) * n.dec);
}

// A number as a money amount: nearest(n × 10000).
int64_t money_amount(const Cell& n) { return scale_nearest(money_scale, n); }

// Caps the stored count at tuple_max, so loops over this length stay inside the local byte arrays
// of that size.
int tuple_length(const Cell& t) { return t.count > tuple_max ? tuple_max : t.count; }

// Positions past the tuple's own length read as 0. This matters for the fourth byte, which
// tuple_from_bytes sets to 255 in shorter tuples and which must not enter a calculation.
uint8_t tuple_byte(const Cell& t, int i) { return i < tuple_length(t) ? t.tuple_bytes()[i] : 0; }

// Total nanoseconds of a time, in wrapping 64-bit arithmetic.
int64_t total_nanos(const Cell& t) { return wrap_add(wrap_mul(t.b, nanos_per_second), t.aux); }

// Division and remainder both truncate towards zero, so the two parts share a sign: -1500000000
// becomes -1 second and -500000000 nanoseconds.
Cell time_from_nanos(int64_t t) {
    return make_time(t / nanos_per_second, static_cast<int32_t>(t % nanos_per_second));
}

// The datatype an unsupported combination names: the left value's, unless
// the left value is a number, date, time or money, then the right value's.
[[noreturn]] void cannot_use(const Cell& left, const Cell& right, ArithOp op) {
    bool name_right = is_number(left) || left.type == Type::Date || left.type == Type::Time ||
                      left.type == Type::Money;
    raise_error("cannot-use", arith_op_name(op), type_name(name_right ? right.type : left.type));
}

[[noreturn]] void divide_by_zero() { raise_error("divide-by-zero"); }

Cell integer_integer(int64_t l, int64_t r, ArithOp op) {
    switch (op) {
    case ArithOp::Add: return make_integer(wrap_add(l, r));
    case ArithOp::Subtract: return make_integer(wrap_sub(l, r));
    case ArithOp::Multiply: return make_integer(wrap_mul(l, r));
    case ArithOp::Divide:
        if (r == 0) divide_by_zero();
        // An exact quotient stays an integer and any other becomes a decimal: 6 over 2 gives 3, 7
        // over 2 gives 3.5. INT64_MIN over -1 counts as exact and wraps in wrap_div.
        if (wrap_rem(l, r) == 0) return make_integer(wrap_div(l, r));
        return make_decimal(static_cast<double>(l) / static_cast<double>(r));
    case ArithOp::Remainder:
        if (r == 0) divide_by_zero();
        return make_integer(wrap_rem(l, r));
    case ArithOp::Power:
        // Power goes through double precision, so the result is a decimal even when both operands
        // are integers.
        return make_decimal(std::pow(static_cast<double>(l), static_cast<double>(r)));
    }
    return make_none();
}

Cell decimal_decimal(double l, double r, ArithOp op) {
    switch (op) {
    case ArithOp::Add: return make_decimal(l + r);
    case ArithOp::Subtract: return make_decimal(l - r);
    case ArithOp::Multiply: return make_decimal(l * r);
    case ArithOp::Divide:
        if (r == 0.0) divide_by_zero();
        return make_decimal(l / r);
    case ArithOp::Remainder: return make_decimal(std::fmod(l, r)); // zero divisor: NaN
    case ArithOp::Power: return make_decimal(std::pow(l, r));
    }
    return make_none();
}

// Each byte of the tuple times the number, capped at 255 and stored in
// 8 bits (a negative product wraps).
Cell number_times_tuple(const Cell& n, const Cell& t) {
    uint8_t bytes[tuple_max];
    int len = tuple_length(t);
    for (int i = 0; i < len; i++) {
        uint8_t b = t.tuple_bytes()[i];
        int64_t product;
        if (n.type == Type::Integer) {
            // The product needs 128 bits because the integer may be as large as 64 bits allow.
            // Only the upper side is capped; for a negative product the low 8 bits survive both
            // narrowings, so 10 × -1 = -10 is stored as 246.
            i128 p = static_cast<i128>(b) * n.c;
            product = p > 255 ? 255 : wrap(p);
        } else {
            double p = b * n.dec;
            // Capped before rounding, so 100 × 2.56 stores 255. A NaN product passes the
            // comparison unchanged and round_nearest turns it into 0.
            product = round_nearest(p > 255 ? 255.0 : p);
        }
        bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(product));
    }
    return tuple_from_bytes(bytes, len);
}

Cell date_plus_days(const Cell& date, int64_t days, ArithOp op) {
    // Starting from a copy carries over the time of day, zone and flags; only the day count
    // changes.
    Cell v = date;
    v.c = op == ArithOp::Add ? wrap_add(date.c, days) : wrap_sub(date.c, days);
    return v;
}

// The date's time of day moved by whole seconds, carrying into the day
// count; nanoseconds, zone and flag stay as they were.
Cell date_plus_time(const Cell& date, const Cell& time, ArithOp op) {
    // Without CellHasTime there is no time of day to move, so the operation is refused.
    if (!(date.flags & CellHasTime)) raise_error("cannot-use", "add", "date!");
    i128 s = op == ArithOp::Add ? static_cast<i128>(date.b) + time.b
                                : static_cast<i128>(date.b) - time.b;
    i128 carry = s / seconds_per_day;
    // Truncation leaves a negative remainder when the time falls before midnight, so one more day
    // is borrowed to keep the seconds in 0..86399. 1000 s minus 5000 s is -4000: carry goes from 0
    // to -1, and the seconds become 82400 on the previous day.
    if (s % seconds_per_day < 0) carry--;
    Cell v = date;
    v.b = wrap(s - carry * seconds_per_day);
    v.c = wrap(static_cast<i128>(date.c) + carry);
    return v;
}

// Adding or subtracting treats the number as whole seconds, rounded to nearest, and leaves the
// nanoseconds alone; scaling works on total nanoseconds. t and n may arrive swapped, so left and
// right are passed along in source order for the error to name the proper type.
Cell time_number(const Cell& t, const Cell& n, ArithOp op, const Cell& left, const Cell& right) {
    switch (op) {
    case ArithOp::Add: return make_time(wrap_add(t.b, number_nearest(n)), t.aux);
    case ArithOp::Subtract: return make_time(wrap_sub(t.b, number_nearest(n)), t.aux);
    case ArithOp::Multiply: return time_from_nanos(scale_nearest(total_nanos(t), n));
    case ArithOp::Divide:
        if (is_zero_number(n)) divide_by_zero();
        // Quotients round down in both branches, but an integer divisor avoids double precision
        // and so keeps large nanosecond totals exact.
        if (n.type == Type::Integer) return time_from_nanos(floor_div(total_nanos(t), n.c));
        return time_from_nanos(round_floor(static_cast<double>(total_nanos(t)) / n.dec));
    default: cannot_use(left, right, op);
    }
}

// amount is in ten-thousandths. A number added or subtracted must first be brought to that scale
// (1.5 becomes 15000), while a factor or divisor applies unscaled.
Cell money_number(int64_t amount, const Cell& n, ArithOp op, const Cell& left, const Cell& right) {
    switch (op) {
    case ArithOp::Add: return make_money(wrap_add(amount, money_amount(n)));
    case ArithOp::Subtract: return make_money(wrap_sub(amount, money_amount(n)));
    case ArithOp::Multiply: return make_money(scale_nearest(amount, n));
    case ArithOp::Divide:
        if (is_zero_number(n)) divide_by_zero();
        // Rounds a half unit away from zero: 10001 over 2 is 5000.5 and gives 5001.
        if (n.type == Type::Integer) return make_money(div_nearest(amount, n.c));
        return make_money(round_nearest(static_cast<double>(amount) / n.dec));
    default: cannot_use(left, right, op);
    }
}

Cell tuple_tuple(const Cell& l, const Cell& r, ArithOp op) {
    // The result is as long as the longer operand, with tuple_byte supplying 0 for the shorter
    // one.
    int n = tuple_length(l) > tuple_length(r) ? tuple_length(l) : tuple_length(r);
    uint8_t bytes[tuple_max];
    for (int i = 0; i < n; i++) {
        unsigned x = tuple_byte(l, i);
        unsigned y = tuple_byte(r, i);
        unsigned v = 0;
        switch (op) {
        // Sums and differences are not capped but keep their low 8 bits when stored below: 200 +
        // 100 gives 44, and 1 - 2 gives 255. Products are capped, and a zero divisor byte gives 0
        // instead of raising.
        case ArithOp::Add: v = x + y; break;
        case ArithOp::Subtract: v = x - y; break;
        case ArithOp::Multiply: v = x * y > 255 ? 255 : x * y; break;
        case ArithOp::Divide: v = y == 0 ? 0 : x / y; break;
        case ArithOp::Remainder: v = y == 0 ? 0 : x % y; break;
        case ArithOp::Power: v = 0; break;
        }
        bytes[i] = static_cast<uint8_t>(v);
    }
    return tuple_from_bytes(bytes, n);
}

// Per byte in 128 bits, clamped to 0..255. The number is truncated to an
// integer except as a divisor, where it is used exactly.
Cell tuple_number(const Cell& t, const Cell& n, ArithOp op) {
    int len = tuple_length(t);
    // Truncated once for all operations but division, so multiplying by 2.9 multiplies by 2, and a
    // remainder by 0.5 has r = 0 and yields 0.
    int64_t r = number_trunc(n);
    uint8_t bytes[tuple_max];
    for (int i = 0; i < len; i++) {
        i128 b = t.tuple_bytes()[i];
        uint8_t v = 0;
        switch (op) {
        case ArithOp::Add: v = clamp_byte(b + r); break;
        case ArithOp::Subtract: v = clamp_byte(b - r); break;
        case ArithOp::Multiply: v = clamp_byte(b * r); break;
        case ArithOp::Remainder: v = r == 0 ? 0 : clamp_byte(b % r); break;
        case ArithOp::Divide:
            // Tests n itself, not r: 0.5 truncates to 0 yet is a valid divisor, and 10 over 0.5
            // gives 20.
            if (is_zero_number(n))
                v = 0;
            else if (n.type == Type::Integer)
                v = clamp_byte(static_cast<i128>(floor_div(static_cast<int64_t>(b), n.c)));
            else
                v = clamp_byte(std::floor(static_cast<double>(b) / n.dec));
            break;
        case ArithOp::Power: v = static_cast<uint8_t>(b); break;
        }
        bytes[i] = v;
    }
    return tuple_from_bytes(bytes, len);
}

Cell pair_pair(const Cell& l, const Cell& r, ArithOp op, const Cell& left, const Cell& right) {
    switch (op) {
    case ArithOp::Add: return make_pair(wrap_add(l.b, r.b), wrap_add(l.c, r.c));
    case ArithOp::Subtract: return make_pair(wrap_sub(l.b, r.b), wrap_sub(l.c, r.c));
    case ArithOp::Multiply: return make_pair(wrap_mul(l.b, r.b), wrap_mul(l.c, r.c));
    case ArithOp::Divide:
        // Both halves are checked before either is divided, so one zero component refuses the
        // whole pair.
        if (r.b == 0 || r.c == 0) divide_by_zero();
        return make_pair(wrap_div(l.b, r.b), wrap_div(l.c, r.c));
    default: cannot_use(left, right, op);
    }
}

// A pair with a number on either side; division only with the pair on the
// left, where a zero number has no quotient and raises divide-by-zero.
Cell pair_number(const Cell& p, const Cell& n, ArithOp op, const Cell& left, const Cell& right) {
    switch (op) {
    case ArithOp::Add:
        // Sums use the nearest integer, while products and quotients below truncate: with 1.5, a
        // component of 3 becomes 3 + 2 = 5 when added and 4 when multiplied.
        return make_pair(wrap_add(p.b, number_nearest(n)), wrap_add(p.c, number_nearest(n)));
    case ArithOp::Subtract:
        return make_pair(wrap_sub(p.b, number_nearest(n)), wrap_sub(p.c, number_nearest(n)));
    case ArithOp::Multiply: return make_pair(scale_trunc(p.b, n), scale_trunc(p.c, n));
    case ArithOp::Divide:
        if (is_zero_number(n)) divide_by_zero();
        if (n.type == Type::Integer) return make_pair(wrap_div(p.b, n.c), wrap_div(p.c, n.c));
        return make_pair(round_trunc(static_cast<double>(p.b) / n.dec),
                         round_trunc(static_cast<double>(p.c) / n.dec));
    default: cannot_use(left, right, op);
    }
}

// Chooses a routine by the left type, then the right type and operation. Where the number or time
// stands on the left, the operands are swapped for the helper, which is allowed only for
// operations whose order does not matter. A combination without a return breaks out to the error
// at the end.
Cell dispatch(const Cell& l, const Cell& r, ArithOp op) {
    const bool add = op == ArithOp::Add;
    const bool add_or_sub = add || op == ArithOp::Subtract;
    const bool mul = op == ArithOp::Multiply;
    switch (l.type) {
    case Type::Integer:
    case Type::Decimal:
        if (l.type == Type::Integer && r.type == Type::Integer)
            return integer_integer(l.c, r.c, op);
        // Must follow the integer pair test above, or two integers would also be turned into
        // doubles and lose exactness beyond 2^53.
        if (is_number(r)) return decimal_decimal(as_double(l), as_double(r), op);
        if (r.type == Type::Tuple && mul) return number_times_tuple(l, r);
        if (r.type == Type::Pair && (mul || add)) return pair_number(r, l, op, l, r);
        if (r.type == Type::Date && l.type == Type::Integer && add)
            return date_plus_days(r, l.c, op);
        if (r.type == Type::Time && (mul || add)) return time_number(r, l, op, l, r);
        if (r.type == Type::Money) {
            if (mul) return make_money(scale_nearest(r.c, l));
            if (add) return make_money(wrap_add(money_amount(l), r.c));
            // Not commutative, so the number is converted to a money amount here instead of going
            // through money_number. A number divided by money has no rule and falls through to the
            // error.
            if (op == ArithOp::Subtract) return make_money(wrap_sub(money_amount(l), r.c));
        }
        break;
    case Type::Char:
        if (r.type == Type::Integer && add_or_sub) {
            int64_t code = add ? wrap_add(l.c, r.c) : wrap_sub(l.c, r.c);
            // Keeps the low 8 bits, so character codes wrap: 250 plus 10 gives 4.
            return make_char(static_cast<uint8_t>(static_cast<uint64_t>(code)));
        }
        break;
    case Type::Tuple:
        if (r.type == Type::Tuple) return tuple_tuple(l, r, op);
        if (is_number(r)) return tuple_number(l, r, op);
        break;
    case Type::Pair:
        if (r.type == Type::Pair) return pair_pair(l, r, op, l, r);
        if (is_number(r)) return pair_number(l, r, op, l, r);
        break;
    case Type::Date:
        if (r.type == Type::Integer && add_or_sub) return date_plus_days(l, r.c, op);
        if (r.type == Type::Date && op == ArithOp::Subtract)
            return make_integer(wrap_sub(l.c, r.c));
        if (r.type == Type::Time && add_or_sub) return date_plus_time(l, r, op);
        break;
    case Type::Time:
        if (r.type == Type::Time) {
            if (add) return make_time(wrap_add(l.b, r.b), l.aux + r.aux);
            if (op == ArithOp::Subtract) return make_time(wrap_sub(l.b, r.b), l.aux - r.aux);
            if (op == ArithOp::Divide) {
                int64_t divisor = total_nanos(r);
                if (divisor == 0) divide_by_zero();
                // How many whole times the right time fits in the left, truncated: 5 seconds over
                // 2 seconds gives 2.
                return make_integer(wrap_div(total_nanos(l), divisor));
            }
        }
        if (is_number(r)) return time_number(l, r, op, l, r);
        if (r.type == Type::Date && add) return date_plus_time(r, l, op);
        break;
    case Type::Money:
        if (r.type == Type::Money) {
            if (add) return make_money(wrap_add(l.c, r.c));
            if (op == ArithOp::Subtract) return make_money(wrap_sub(l.c, r.c));
            if (op == ArithOp::Divide) {
                if (r.c == 0) divide_by_zero();
                // Both amounts carry the same scale, which cancels out, so the ratio is a plain
                // decimal: 15000 over 10000 gives 1.5.
                return make_decimal(static_cast<double>(l.c) / static_cast<double>(r.c));
            }
        }
        if (is_number(r)) return money_number(l.c, r, op, l, r);
        break;
    default: break;
    }
    cannot_use(l, r, op);
}

} // namespace

const char* arith_op_name(ArithOp op) {
    switch (op) {
    case ArithOp::Add: return "add";
    case ArithOp::Subtract: return "subtract";
    case ArithOp::Multiply: return "multiply";
    case ArithOp::Divide: return "divide";
    case ArithOp::Remainder: return "remainder";
    case ArithOp::Power: return "power";
    }
    return "add";
}

// Halves go away from zero, as std::round does: 2.5 gives 3 and -2.5 gives -3.
int64_t round_nearest(double d) { return saturate(std::round(d)); }
int64_t round_trunc(double d) { return saturate(std::trunc(d)); }
int64_t round_floor(double d) { return saturate(std::floor(d)); }

Cell tuple_from_bytes(const uint8_t* bytes, int n) {
    Cell v = make_tuple_n(bytes, n);
    // Tuples of fewer than four bytes get 255 in the fourth position, outside their counted
    // length.
    if (n < 4) v.tuple_bytes()[3] = 255;
    return v;
}

void arithmetic(Cell& out, const Cell& left, const Cell& right, ArithOp op) {
    // The result is complete before it is assigned, so out may be the same cell as left or right,
    // and an operation that raises leaves out untouched.
    out = dispatch(left, right, op);
}

} // namespace tovan
