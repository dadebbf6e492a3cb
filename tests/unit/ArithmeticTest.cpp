// Table tests of the arithmetic dispatcher (every datatype combination, its
// zero divisors, wrap-around and the cannot-use naming rule), of the rounding
// helpers, and of the arithmetic and logic natives.
#include "core/Arithmetic.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "ValueText.h"
#include "natives/Math.h"

namespace tovan {
namespace {

using test::error_text;
using test::value_of;

// Unscoped short names for the operators keep each table row on one line.
constexpr ArithOp Add = ArithOp::Add;
constexpr ArithOp Sub = ArithOp::Subtract;
constexpr ArithOp Mul = ArithOp::Multiply;
constexpr ArithOp Div = ArithOp::Divide;
constexpr ArithOp Rem = ArithOp::Remainder;
constexpr ArithOp Pow = ArithOp::Power;

// `expected` is the molded result (for money, any text loading as the same
// amount), "!id args" for an error, or "nan".
struct ArithCase {
    // The operands are source text that the test loads into cells, so a row can hold a value of
    // any datatype that has a literal form.
    const char* left;
    const char* right;
    ArithOp op;
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ArithCase. Without it a failing row would be shown as raw bytes instead of its operands.
void PrintTo(const ArithCase& c, std::ostream* os) {
    *os << c.left << " " << static_cast<char>(c.op) << " " << c.right;
}

// The fixture holds no state. The tables below all feed this one suite, so each instantiation
// needs its own prefix to keep the test names distinct.
class ArithmeticTable : public ::testing::TestWithParam<ArithCase> {};

// Loads both operands, runs the dispatcher and compares by one of four routes: error text, NaN,
// stored money amount, or molded text.
TEST_P(ArithmeticTable, Result) {
    const ArithCase& c = GetParam();
    Cell out = make_none();
    try {
        // The operands are loaded inside the try as well, so a ScriptError raised while loading
        // would also be compared with the expected text.
        arithmetic(out, value_of(c.left), value_of(c.right), c.op);
    } catch (const ScriptError& e) {
        // A row that expects a value but raises an error fails here, with the error text shown
        // against the value.
        EXPECT_EQ(error_text(e), c.expected);
        return;
    }
    std::string expected = c.expected;
    // NaN is unequal even to itself, so it needs isnan. The type is asserted first because a
    // result of another type would not keep its value in `dec`.
    if (expected == "nan") {
        ASSERT_EQ(out.type, Type::Decimal);
        EXPECT_TRUE(std::isnan(out.dec));
        return;
    }
    // Molded text would hide rounding: $0.0005 times 0.5 is 2.5 ten-thousandths, stored as 3, and
    // at two decimals that looks the same as 2.
    if (out.type == Type::Money) {
        // Money molds with two decimals; compare the stored ten-thousandths.
        Cell want = value_of(expected);
        // Stops the row when the expected text is not money, since comparing `c` means something
        // only between two money cells.
        ASSERT_EQ(want.type, Type::Money) << expected;
        EXPECT_EQ(out.c, want.c);
        return;
    }
    // Molded text pins the datatype along with the value: "2" is an integer, while "2.0" is a
    // decimal.
    EXPECT_EQ(mold_text(out), expected);
}

// Division stays an integer when exact (6 / 3 is 2) and becomes a decimal otherwise (7 / 2 is
// 3.5). The remainder takes the sign of the left value, and power gives a decimal even for whole
// results. Overflow wraps modulo 2^64: 3037000500 squared is 9223372037000250000, and subtracting
// 2^64 gives -9223372036709301616.
const ArithCase integer_cases[] = {
    {"5", "3", Sub, "2"},
    {"4", "5", Mul, "20"},
    {"7", "2", Div, "3.5"},
    {"6", "3", Div, "2"},
    {"-6", "3", Div, "-2"},
    {"7", "0", Div, "!divide-by-zero"},
    {"-7", "2", Rem, "-1"},
    {"7", "-2", Rem, "1"},
    {"7", "0", Rem, "!divide-by-zero"},
    {"2", "3", Pow, "8.0"},
    {"2", "-1", Pow, "0.5"},
    {"9223372036854775807", "1", Add, "-9223372036854775808"},
    {"-9223372036854775806", "3", Sub, "9223372036854775807"},
    {"3037000500", "3037000500", Mul, "-9223372036709301616"},
};
INSTANTIATE_TEST_SUITE_P(Integers, ArithmeticTable, ::testing::ValuesIn(integer_cases));

// One decimal operand is enough to make the result a decimal, so 5.5 - 0.5 molds as 5.0. A zero
// divisor is an error for divide, yet remainder yields NaN.
const ArithCase decimal_cases[] = {
    {"1", "2.5", Add, "3.5"},
    {"5.5", "0.5", Sub, "5.0"},
    {"1.5", "2", Mul, "3.0"},
    {"1", "4.0", Div, "0.25"},
    {"7.0", "0", Div, "!divide-by-zero"},
    {"7", "0.0", Div, "!divide-by-zero"},
    {"-7.5", "2", Rem, "-1.5"},
    {"7.0", "0", Rem, "nan"},
    {"4", "0.5", Pow, "2.0"},
};
INSTANTIATE_TEST_SUITE_P(Decimals, ArithmeticTable, ::testing::ValuesIn(decimal_cases));

// A number on the left of a tuple, pair, date, time or money.
const ArithCase number_left_cases[] = {
    {"2.5", "1.2.3", Mul, "3.5.8"},
    {"100", "1.2.3", Mul, "100.200.255"},
    {"-1", "1.2.3", Mul, "255.254.253"},
    {"2", "1.2.3", Add, "!cannot-use add tuple!"},
    {"1.5", "10x20", Mul, "15x30"},
    {"0.5", "10x20", Add, "11x21"},
    {"3", "10x20", Mul, "30x60"},
    {"2", "10x20", Sub, "!cannot-use subtract pair!"},
    {"1", "1-Jan-2000", Add, "2-Jan-2000"},
    {"1", "1-Jan-2000", Sub, "!cannot-use subtract date!"},
    {"1.5", "1-Jan-2000", Add, "!cannot-use add date!"},
    {"30", "1:00:00", Add, "1:00:30"},
    {"2", "1:00", Mul, "2:00"},
    {"0.5", "1:00", Mul, "0:30"},
    {"30", "1:00", Sub, "!cannot-use subtract time!"},
    {"2", "$1.50", Mul, "$3.00"},
    {"0.5", "$0.0005", Mul, "$0.0003"},
    {"1", "$1.50", Add, "$2.50"},
    {"1.5", "$0.25", Sub, "$1.25"},
    {"2", "$1", Div, "!cannot-use divide money!"},
};
// These rows pin how a left number acts on each part of the right value. 2.5 times 1.2.3 gives
// 2.5, 5 and 7.5, rounded to 3.5.8. With an integer, 100 times 3 is capped at 255, but -1 times 1
// wraps to 255. Subtract is refused for tuples, pairs, dates and times, but works for money.
INSTANTIATE_TEST_SUITE_P(NumberLeft, ArithmeticTable, ::testing::ValuesIn(number_left_cases));

// Character codes wrap at 256: 97 + 256 is 353, which comes back to 97, the letter a. Only an
// integer on the right of a char is accepted in these rows.
const ArithCase char_cases[] = {
    {"#\"a\"", "1", Add, "#\"b\""},
    {"#\"a\"", "2", Sub, "#\"_\""},
    {"#\"a\"", "256", Add, "#\"a\""},
    {"#\"a\"", "1", Mul, "!cannot-use multiply char!"},
    {"#\"a\"", "#\"b\"", Add, "!cannot-use add char!"},
    {"1", "#\"a\"", Add, "!cannot-use add char!"},
};
INSTANTIATE_TEST_SUITE_P(Chars, ArithmeticTable, ::testing::ValuesIn(char_cases));

const ArithCase tuple_cases[] = {
    {"200.0.0", "100.0.0", Add, "44.0.0"},
    {"1.2.3", "2.3.4", Sub, "255.255.255"},
    {"20.20.20", "20.5.1", Mul, "255.100.20"},
    {"10.20.30", "3.0.7", Div, "3.0.4"},
    {"10.20.30", "3.0.7", Rem, "1.0.2"},
    {"1.2.3", "1.2.3", Pow, "0.0.0"},
    {"1.2.3", "1.2.3.4", Add, "2.4.6.4"},
    {"200.0.0", "100", Add, "255.100.100"},
    {"1.2.3", "5", Sub, "0.0.0"},
    {"1.2.3", "2.9", Mul, "2.4.6"},
    {"10.20.30", "4", Rem, "2.0.2"},
    {"1.2.3", "2.5", Rem, "1.0.1"},
    {"10.20.30", "0", Rem, "0.0.0"},
    {"10.20.30", "4", Div, "2.5.7"},
    {"10.20.30", "0.5", Div, "20.40.60"},
    {"10.20.30", "0", Div, "0.0.0"},
    {"10.20.30", "-1", Div, "0.0.0"},
    {"10.20.30", "7", Pow, "10.20.30"},
    {"10.20.30.40", "1.0e30", Mul, "255.255.255.255"},
    {"1.2.3", "1x1", Add, "!cannot-use add tuple!"},
};
INSTANTIATE_TEST_SUITE_P(Tuples, ArithmeticTable, ::testing::ValuesIn(tuple_cases));

// Quotients are cut toward zero, so 20 / -6 is -3, and a zero in just one half of the divisor is
// an error. For add and subtract a decimal is rounded before use: 0.5 becomes 1, giving 11x21 and
// 9x19. Products too large for 64 bits saturate.
const ArithCase pair_cases[] = {
    {"1x2", "3x4", Add, "4x6"},
    {"1x2", "3x4", Sub, "-2x-2"},
    {"2x3", "4x5", Mul, "8x15"},
    {"10x20", "3x-6", Div, "3x-3"},
    {"10x20", "0x1", Div, "!divide-by-zero"},
    {"1x2", "3x4", Rem, "!cannot-use remainder pair!"},
    {"10x20", "3", Div, "3x6"},
    {"-7x7", "2", Div, "-3x3"},
    {"10x20", "2.5", Div, "4x8"},
    {"10x20", "1.5", Mul, "15x30"},
    {"10x20", "0.5", Add, "11x21"},
    {"10x20", "0.5", Sub, "9x19"},
    {"10x20", "0", Div, "!divide-by-zero"},
    {"10x20", "0.0", Div, "!divide-by-zero"},
    {"1x1", "1.0e300", Mul, "9223372036854775807x9223372036854775807"},
    {"10x20", "2", Pow, "!cannot-use power pair!"},
    {"1x1", "\"a\"", Add, "!cannot-use add pair!"},
};
INSTANTIATE_TEST_SUITE_P(Pairs, ArithmeticTable, ::testing::ValuesIn(pair_cases));

// Subtracting dates counts calendar days and ignores the times: 1-Jan-2001/5:00 less
// 1-Jan-2000/23:00 is 366, as 2000 is a leap year. Adding a time carries into the date: 10:00 plus
// 50:00 is 60 hours, two days and 12:00, with the zone kept. The added time's fraction of a second
// is dropped, so .5 plus .25 stays .5. A date without a time part refuses a time.
const ArithCase date_cases[] = {
    {"1-Jan-2000", "1", Add, "2-Jan-2000"},
    {"1-Mar-2000", "1", Sub, "29-Feb-2000"},
    {"1-Jan-2000/10:00+1:00", "1", Add, "2-Jan-2000/10:00+1:00"},
    {"1-Jan-2000", "2", Mul, "!cannot-use multiply integer!"},
    {"2-Jan-2000", "1-Jan-2000", Sub, "1"},
    {"1-Jan-2001/5:00", "1-Jan-2000/23:00", Sub, "366"},
    {"2-Jan-2000", "1-Jan-2000", Add, "!cannot-use add date!"},
    {"1-Jan-2000/23:00", "2:00", Add, "2-Jan-2000/1:00"},
    {"1-Jan-2000/1:00", "2:00", Sub, "31-Dec-1999/23:00"},
    {"1-Jan-2000/10:00+1:00", "50:00", Add, "3-Jan-2000/12:00+1:00"},
    {"1-Jan-2000/10:00:00.5", "1:00:00.25", Add, "1-Jan-2000/11:00:00.5"},
    {"1-Jan-2000", "1:00", Add, "!cannot-use add date!"},
    {"1-Jan-2000", "1:00", Sub, "!cannot-use add date!"},
    {"1-Jan-2000/10:00", "1:00", Mul, "!cannot-use multiply time!"},
    {"2:00", "1-Jan-2000/23:00", Add, "2-Jan-2000/1:00"},
    {"2:00", "1-Jan-2000/23:00", Sub, "!cannot-use subtract date!"},
};
INSTANTIATE_TEST_SUITE_P(Dates, ArithmeticTable, ::testing::ValuesIn(date_cases));

// Time over time gives a whole count, so 1:00 / 0:40 is 1. A plain number added or subtracted
// means seconds, and 0.4 adds nothing. Time over a number is cut at the nanosecond: 1 s / 1.5 ends
// in 666666666, not 667.
const ArithCase time_cases[] = {
    {"1:00", "0:30", Add, "1:30"},
    {"1:00", "1:30", Sub, "-0:30"},
    {"1:00:00.5", "0:00:00.25", Add, "1:00:00.75"},
    {"2:00", "1:00", Div, "2"},
    {"1:00", "0:40", Div, "1"},
    {"1:00", "0:00", Div, "!divide-by-zero"},
    {"1:00", "1:00", Mul, "!cannot-use multiply time!"},
    {"1:00:00", "30", Add, "1:00:30"},
    {"1:00", "0.4", Add, "1:00"},
    {"1:00", "30", Sub, "0:59:30"},
    {"1:00", "2", Mul, "2:00"},
    {"1:00", "1.5", Mul, "1:30"},
    {"1:00", "2", Div, "0:30"},
    {"0:00:01", "3", Div, "0:00:00.333333333"},
    {"0:00:01", "1.5", Div, "0:00:00.666666666"},
    {"1:00", "0", Div, "!divide-by-zero"},
    {"1:00", "0.0", Div, "!divide-by-zero"},
    {"1:00", "2", Rem, "!cannot-use remainder integer!"},
};
INSTANTIATE_TEST_SUITE_P(Times, ArithmeticTable, ::testing::ValuesIn(time_cases));

// Amounts are held in ten-thousandths, with halves rounded away from zero: 5 / 2 is 2.5, stored as
// 3, and -5 / 2 as -3. A number is rounded to that unit before subtracting, so 0.00005 counts as 1
// and $1 becomes 9999 units. Money over money gives a plain decimal.
const ArithCase money_cases[] = {
    {"$1.50", "$0.25", Add, "$1.75"},
    {"$1.50", "$0.25", Sub, "$1.25"},
    {"$3", "$2", Div, "1.5"},
    {"$1", "$0", Div, "!divide-by-zero"},
    {"$1", "$1", Mul, "!cannot-use multiply money!"},
    {"$1.50", "1", Add, "$2.50"},
    {"$1", "0.00005", Sub, "$0.9999"},
    {"$1", "3", Mul, "$3.00"},
    {"$0.0005", "0.5", Mul, "$0.0003"},
    {"$10", "4", Div, "$2.50"},
    {"$0.0005", "2", Div, "$0.0003"},
    {"$-0.0005", "2", Div, "$-0.0003"},
    {"$1", "0.3", Div, "$3.3333"},
    {"$1", "0", Div, "!divide-by-zero"},
    {"$1", "2", Rem, "!cannot-use remainder integer!"},
    {"$1", "1:00", Add, "!cannot-use add time!"},
};
INSTANTIATE_TEST_SUITE_P(Money, ArithmeticTable, ::testing::ValuesIn(money_cases));

// Combinations outside the table name the left value's type, or the right
// value's when the left is a number, date, time or money.
const ArithCase unsupported_cases[] = {
    {"\"a\"", "1", Add, "!cannot-use add string!"},
    {"1", "\"a\"", Add, "!cannot-use add string!"},
    {"[1]", "[2]", Sub, "!cannot-use subtract block!"},
    {"1", "#[none]", Pow, "!cannot-use power none!"},
    {"#[none]", "1", Rem, "!cannot-use remainder none!"},
    {"integer!", "1", Add, "!cannot-use add datatype!"},
};
INSTANTIATE_TEST_SUITE_P(Unsupported, ArithmeticTable, ::testing::ValuesIn(unsupported_cases));

// The result cell may be the same object as either operand, so the dispatcher must finish reading
// both before it writes. Here 20 + 20 gives 40, then 2 / 40 gives 0.05 with the result landing on
// the divisor.
TEST(Arithmetic, ResultMayOverwriteAnOperand) {
    Cell v = make_integer(20);
    arithmetic(v, v, v, ArithOp::Add);
    EXPECT_EQ(v.c, 40);
    arithmetic(v, make_integer(2), v, ArithOp::Divide);
    EXPECT_EQ(mold_text(v), "0.05");
}

// Quotients and remainders that overflow in two's complement wrap instead.
TEST(Arithmetic, MostNegativeIntegerWrapsThroughDivision) {
    Cell out;
    // The true quotient, 2^63, is one more than INT64_MAX, and a plain C++ division would be
    // undefined behaviour here.
    arithmetic(out, make_integer(INT64_MIN), make_integer(-1), ArithOp::Divide);
    EXPECT_EQ(out.c, INT64_MIN);
    // The remainder is mathematically 0, but a plain `%` is undefined too because its quotient
    // overflows.
    arithmetic(out, make_integer(INT64_MIN), make_integer(-1), ArithOp::Remainder);
    EXPECT_EQ(out.c, 0);
    // Each half is divided on its own: the first wraps to itself while the second gives an
    // ordinary -4.
    arithmetic(out, make_pair(INT64_MIN, 4), make_integer(-1), ArithOp::Divide);
    EXPECT_EQ(out.b, INT64_MIN);
    EXPECT_EQ(out.c, -4);
    // 9223372036 is the largest whole number of seconds whose nanosecond count still fits in 64
    // bits, so this checks the negation close to that limit.
    arithmetic(out, make_time(-9223372036, 0), make_integer(-1), ArithOp::Divide);
    EXPECT_EQ(out.b, 9223372036);
    EXPECT_EQ(out.aux, 0);
}

struct RoundCase {
    double value;
    // Expected results of the three helpers for the same input, in the order the test checks them.
    int64_t nearest, trunc, floor;
};

class Rounding : public ::testing::TestWithParam<RoundCase> {};

TEST_P(Rounding, SaturatesAndHalvesAwayFromZero) {
    const RoundCase& c = GetParam();
    EXPECT_EQ(round_nearest(c.value), c.nearest);
    EXPECT_EQ(round_trunc(c.value), c.trunc);
    EXPECT_EQ(round_floor(c.value), c.floor);
}

// -2.5 tells the helpers apart: nearest gives -3, truncation -2 and floor -3, while -0.4 gives 0,
// 0 and -1. Values outside the 64-bit range, infinity included, stop at the nearer limit, because
// a direct C++ conversion would be undefined. -2^63 is exactly representable as a double and must
// come through unchanged. NaN becomes 0.
const RoundCase round_cases[] = {
    {2.5, 3, 2, 2},
    {-2.5, -3, -2, -3},
    {-0.4, 0, 0, -1},
    {1e300, INT64_MAX, INT64_MAX, INT64_MAX},
    {-1e300, INT64_MIN, INT64_MIN, INT64_MIN},
    {HUGE_VAL, INT64_MAX, INT64_MAX, INT64_MAX},
    {-9223372036854775808.0, INT64_MIN, INT64_MIN, INT64_MIN},
    {NAN, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Doubles, Rounding, ::testing::ValuesIn(round_cases));

struct NativeCase {
    const char* name;
    // Zero or more values as source text, separated by spaces. Rows may give fewer than the native
    // normally takes.
    const char* args;
    const char* expected;
};

void PrintTo(const NativeCase& c, std::ostream* os) { *os << c.name << " " << c.args; }

class MathNatives : public ::testing::TestWithParam<NativeCase> {};

// The native is looked up by name in its group, and call_native returns text for results and
// errors alike, so one comparison covers both.
TEST_P(MathNatives, Result) {
    const NativeCase& c = GetParam();
    EXPECT_EQ(test::call_native(math_natives(), c.name, c.args), c.expected);
}

// A missing argument counts as unset, which arithmetic rejects and the logic natives treat as
// false. The logic natives work on truth, not bits: only none, false and unset are false here, so
// 0 is true and `xor~ 1 2` is false. Negating the most negative integer wraps to itself, and
// values that cannot be negated come back unchanged. The parity tests accept integers only; the
// zero and sign tests also accept decimals and answer false for money, time and pairs.
const NativeCase math_native_cases[] = {
    {"add", "1 2", "3"},
    {"subtract", "$1.50 1", "$0.50"},
    {"multiply", "1:00 2", "2:00"},
    {"divide", "7 2", "3.5"},
    {"remainder", "-7 2", "-1"},
    {"power", "2 3", "8.0"},
    {"add", "1", "!cannot-use add unset!"},
    {"add", "", "!cannot-use add unset!"},
    {"divide", "#\"a\"", "!cannot-use divide char!"},
    {"negate", "5", "-5"},
    {"negate", "-9223372036854775808", "-9223372036854775808"},
    {"negate", "1.5", "-1.5"},
    {"negate", "1x-2", "-1x2"},
    {"negate", "1:30", "-1:30"},
    {"negate", "$5", "-$5.00"},
    {"negate", "1.2.3", "1.2.3"},
    {"negate", "\"a\"", "\"a\""},
    {"negate", "", "unset"},
    {"absolute", "-5", "5"},
    {"absolute", "-9223372036854775808", "-9223372036854775808"},
    {"absolute", "-1.5", "1.5"},
    {"absolute", "$-5", "-$5.00"},
    {"absolute", "-1x-2", "-1x-2"},
    {"absolute", "1:00", "1:00"},
    {"and~", "5 0", "true"},
    {"and~", "#[false] 1", "false"},
    {"and~", "1 #[none]", "false"},
    {"or~", "#[none] #[false]", "false"},
    {"or~", "#[none] 1", "true"},
    {"xor~", "1 2", "false"},
    {"xor~", "#[none] 2", "true"},
    {"xor~", "2", "true"},
    {"not", "0", "false"},
    {"not", "#[none]", "true"},
    {"not", "", "true"},
    {"even?", "4", "true"},
    {"even?", "-3", "false"},
    {"even?", "4.0", "false"},
    {"odd?", "-3", "true"},
    {"odd?", "3.0", "false"},
    {"odd?", "", "false"},
    {"zero?", "0", "true"},
    {"zero?", "-0.0", "true"},
    {"zero?", "$0", "false"},
    {"zero?", "0:00", "false"},
    {"positive?", "1", "true"},
    {"positive?", "0", "false"},
    {"positive?", "0.5", "true"},
    {"positive?", "$1", "false"},
    {"negative?", "-1", "true"},
    {"negative?", "-0.5", "true"},
    {"negative?", "0.0", "false"},
    {"negative?", "-1x-1", "false"},
};
INSTANTIATE_TEST_SUITE_P(Natives, MathNatives, ::testing::ValuesIn(math_native_cases));

// NaN compares false with everything, so all three predicates must answer false. The cell is built
// directly and passed to the native, since call_native takes its arguments as text.
TEST(MathNatives, NanIsNeitherZeroNorSigned) {
    Cell nan = make_decimal(NAN);
    for (const char* name : {"zero?", "positive?", "negative?"}) {
        for (int i = 0; i < math_natives().count; i++) {
            const NativeBinding& b = math_natives().entries[i];
            // Wrapping one side in std::string compares characters; two char pointers would
            // compare addresses.
            if (std::string(b.name) != name) continue;
            Cell out;
            // The address of the single cell serves as an argument array of length 1.
            b.fn(out, &nan, 1);
            EXPECT_EQ(mold_text(out), "false") << name;
        }
    }
}

} // namespace
} // namespace tovan
