// Arithmetic and logic natives. The six operations hand their two slots to
// the arithmetic dispatcher; the rest work on one or two values directly.
// A slot the caller did not supply reads as unset!.
#include "natives/Math.h"

#include <cmath>

#include "core/Arithmetic.h"

namespace tovan {

namespace {

const Cell absent = make_unset(); // a slot the caller did not supply

inline const Cell& arg(const Cell* args, int count, int slot) { return slot < count ? args[slot] : absent; }

void operate(Cell& out, const Cell* args, int count, ArithOp op) {
    arithmetic(out, arg(args, count, 0), arg(args, count, 1), op);
}

inline bool both_integers(const Cell* args, int count) {
    return count >= 2 && args[0].type == Type::Integer && args[1].type == Type::Integer;
}

// Integer pairs take a direct path (wrapping like the dispatcher does);
// everything else goes through the dispatcher.
void add(Cell& out, Cell* args, int count) {
    if (both_integers(args, count)) {
        out = make_integer(static_cast<int64_t>(static_cast<uint64_t>(args[0].c) + static_cast<uint64_t>(args[1].c)));
        return;
    }
    operate(out, args, count, ArithOp::Add);
}
void subtract(Cell& out, Cell* args, int count) {
    if (both_integers(args, count)) {
        out = make_integer(static_cast<int64_t>(static_cast<uint64_t>(args[0].c) - static_cast<uint64_t>(args[1].c)));
        return;
    }
    operate(out, args, count, ArithOp::Subtract);
}
void multiply(Cell& out, Cell* args, int count) {
    if (both_integers(args, count)) {
        out = make_integer(static_cast<int64_t>(static_cast<uint64_t>(args[0].c) * static_cast<uint64_t>(args[1].c)));
        return;
    }
    operate(out, args, count, ArithOp::Multiply);
}
void divide(Cell& out, Cell* args, int count) { operate(out, args, count, ArithOp::Divide); }
void remainder(Cell& out, Cell* args, int count) {
    // A zero divisor (an error) and -1 (the most negative number wraps) take
    // the dispatcher's path.
    if (both_integers(args, count) && args[1].c != 0 && args[1].c != -1) {
        out = make_integer(args[0].c % args[1].c);
        return;
    }
    operate(out, args, count, ArithOp::Remainder);
}
void power(Cell& out, Cell* args, int count) { operate(out, args, count, ArithOp::Power); }

// Integers wrap (the most negative stays itself); a time negates both of its
// parts; types without a sign come back unchanged.
void negate(Cell& out, Cell* args, int count) {
    Cell v = arg(args, count, 0);
    switch (v.type) {
    case Type::Integer:
    case Type::Money: v.c = static_cast<int64_t>(0 - static_cast<uint64_t>(v.c)); break;
    case Type::Decimal: v.dec = -v.dec; break;
    case Type::Pair:
        v.b = static_cast<int64_t>(0 - static_cast<uint64_t>(v.b));
        v.c = static_cast<int64_t>(0 - static_cast<uint64_t>(v.c));
        break;
    case Type::Time:
        v.b = static_cast<int64_t>(0 - static_cast<uint64_t>(v.b));
        v.aux = -v.aux; // |nanoseconds| < 10^9, so this cannot overflow
        break;
    default: break;
    }
    out = v;
}

// Only integers and decimals change; money, times and pairs keep their sign.
void absolute(Cell& out, Cell* args, int count) {
    Cell v = arg(args, count, 0);
    if (v.type == Type::Integer && v.c < 0 && v.c != INT64_MIN) v.c = -v.c;
    if (v.type == Type::Decimal) v.dec = std::fabs(v.dec);
    out = v;
}

void truth_and(Cell& out, Cell* args, int count) {
    out = make_logic(is_truthy(arg(args, count, 0)) && is_truthy(arg(args, count, 1)));
}

void truth_or(Cell& out, Cell* args, int count) {
    out = make_logic(is_truthy(arg(args, count, 0)) || is_truthy(arg(args, count, 1)));
}

void truth_xor(Cell& out, Cell* args, int count) {
    out = make_logic(is_truthy(arg(args, count, 0)) != is_truthy(arg(args, count, 1)));
}

void truth_not(Cell& out, Cell* args, int count) {
    out = make_logic(!is_truthy(arg(args, count, 0)));
}

void even(Cell& out, Cell* args, int count) {
    const Cell& v = arg(args, count, 0);
    out = make_logic(v.type == Type::Integer && (v.c & 1) == 0);
}

void odd(Cell& out, Cell* args, int count) {
    const Cell& v = arg(args, count, 0);
    out = make_logic(v.type == Type::Integer && (v.c & 1) != 0);
}

// The sign predicates answer for integers and decimals only; every other
// type, money included, gives false.
int number_sign(const Cell& v, bool* is_number) {
    *is_number = true;
    if (v.type == Type::Integer) return v.c < 0 ? -1 : (v.c > 0 ? 1 : 0);
    if (v.type == Type::Decimal && !std::isnan(v.dec)) return v.dec < 0 ? -1 : (v.dec > 0 ? 1 : 0);
    *is_number = false;
    return 0;
}

void zero(Cell& out, Cell* args, int count) {
    bool number;
    int sign = number_sign(arg(args, count, 0), &number);
    out = make_logic(number && sign == 0);
}

void positive(Cell& out, Cell* args, int count) {
    bool number;
    out = make_logic(number_sign(arg(args, count, 0), &number) > 0);
}

void negative(Cell& out, Cell* args, int count) {
    bool number;
    out = make_logic(number_sign(arg(args, count, 0), &number) < 0);
}

const NativeBinding bindings[] = {
    {"add", add},
    {"subtract", subtract},
    {"multiply", multiply},
    {"divide", divide},
    {"remainder", remainder},
    {"power", power},
    {"negate", negate},
    {"absolute", absolute},
    {"and~", truth_and},
    {"or~", truth_or},
    {"xor~", truth_xor},
    {"not", truth_not},
    {"even?", even},
    {"odd?", odd},
    {"zero?", zero},
    {"positive?", positive},
    {"negative?", negative},
};

} // namespace

NativeGroup math_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
