// Table tests of equality (non-strict and strict), ordering, matching and
// same?, of the recursion guard in block equality, and of the comparison
// natives.
#include "core/Equality.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ValueText.h"
#include "core/Context.h"
#include "natives/Compare.h"

namespace tovan {
namespace {

using test::value_of;

// Checks the equality, ordering, matching and sameness functions and the natives named after them.
// Most checks are tables: a row holds operands as source text and the expected answers, the
// parameterised test loads the operands into cells, and the instantiation below each table turns
// its rows into separate tests. Cells that a table does not express, such as NaN, blocks that
// contain themselves and very deep nesting, are built by hand in plain tests. The tables share no
// state, so a row can be added without regard to the others.
struct EqualityCase {
    const char* left;
    const char* right;
    bool equal;  // strict flag off
    bool strict; // strict flag on
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EqualityCase. Without it a failing row would be reported as raw bytes of the struct instead of
// its two operands.
void PrintTo(const EqualityCase& c, std::ostream* os) { *os << c.left << " = " << c.right; }

class EqualityTable : public ::testing::TestWithParam<EqualityCase> {};

// The non-strict comparison is run in both orders to prove it symmetric, while the strict one is
// run left to right. A row meant to show a strict asymmetry would therefore need its mirror
// written out as a second row.
TEST_P(EqualityTable, BothFlagsAndBothOrders) {
    const EqualityCase& c = GetParam();
    Cell a = value_of(c.left);
    Cell b = value_of(c.right);
    EXPECT_EQ(values_equal(a, b, false), c.equal);
    EXPECT_EQ(values_equal(a, b, true), c.strict);
    EXPECT_EQ(values_equal(b, a, false), c.equal);
}

// The two flags differ in the rows that pair an integer with a decimal, bare or inside a block, so
// strictness reaches into nested elements. Zoned dates compare as instants: 10:00+1:00 is 9:00
// without a zone, and 0:30+1:00 on 2-Jan falls back to 23:30 on 1-Jan. Words ignore case but
// strings do not, and a series compares from its current position, so next "abc" equals "bc".
const EqualityCase equality_cases[] = {
    {"#[none]", "#[none]", true, true},
    {"#[unset]", "#[unset]", true, true},
    {"#[none]", "#[unset]", false, false},
    {"1", "1", true, true},
    {"1", "2", false, false},
    {"1", "1.0", true, false},
    {"1.5", "1.5", true, true},
    {"$1", "$1.00", true, true},
    {"$1", "1", false, false},
    {"#\"a\"", "#\"a\"", true, true},
    {"#\"a\"", "#\"A\"", false, false},
    {"#\"a\"", "97", false, false},
    {"1.2.3", "1.2.3", true, true},
    {"1.2.3", "1.2.3.0", false, false},
    {"1x2", "1x2", true, true},
    {"1x2", "2x1", false, false},
    {"\"abc\"", "\"abc\"", true, true},
    {"\"abc\"", "\"ABC\"", false, false},
    {"next \"abc\"", "\"bc\"", true, true},
    {"\"ab\"", "\"abc\"", false, false},
    {"%a", "\"a\"", false, false},
    {"%a", "%a", true, true},
    {"<a>", "<a>", true, true},
    {"#{0102}", "#{0102}", true, true},
    {"#{0102}", "#{0103}", false, false},
    {"[]", "[]", true, true},
    {"[1]", "[1.0]", true, false},
    {"[a [b 1]]", "[A [B 1]]", true, true},
    {"[1 2]", "[1]", false, false},
    {"next [0 1]", "[1]", true, true},
    {"(1 2)", "(1 2)", true, true},
    {"(1)", "[1]", false, false},
    {"abc", "ABC", true, true},
    {"a:", "A:", true, true},
    {"/a", "/A", true, true},
    {"'a", "a", false, false},
    {"1:00", "1:00:00", true, true},
    {"1:00:00.5", "1:00:00", false, false},
    {"1-Jan-2000/10:00+1:00", "1-Jan-2000/9:00", true, true},
    {"2-Jan-2000/0:30+1:00", "1-Jan-2000/23:30", true, true},
    {"1-Jan-2000", "1-Jan-2000/0:00", true, true},
    {"1-Jan-2000", "2-Jan-2000", false, false},
    {"#[true]", "#[true]", true, true},
    {"#[true]", "#[false]", false, false},
    {"integer!", "integer!", true, true},
    {"integer!", "decimal!", false, false},
    {"a/b", "a/b", false, false}, // paths compare by identity of their series
};
// Tests are named by row index, so inserting a row in the middle renumbers those after it; filters
// that name a single row then select a different one.
INSTANTIATE_TEST_SUITE_P(Values, EqualityTable, ::testing::ValuesIn(equality_cases));

// NaN is unequal even to itself, yet ordering answers 0 for it in both positions. A result of 0
// from compare_values therefore must not be read as equality.
TEST(Equality, NanEqualsNothing) {
    Cell nan = make_decimal(NAN);
    EXPECT_FALSE(values_equal(nan, nan, false));
    EXPECT_FALSE(values_equal(nan, make_integer(0), false));
    EXPECT_EQ(compare_values(nan, make_decimal(1.0)), 0);
    EXPECT_EQ(compare_values(make_integer(1), nan), 0);
}

// Objects, bitsets and other reference types are equal only when they are
// the same context or series.
TEST(Equality, ReferenceTypesCompareByIdentity) {
    // Contexts and charsets are built twice with the same content on purpose: equal content in a
    // different context or series must still answer false, under either flag.
    Cell object = make_object(context_new());
    EXPECT_TRUE(values_equal(object, object, false));
    EXPECT_FALSE(values_equal(object, make_object(context_new()), false));
    Cell bits = make_charset("ab");
    EXPECT_TRUE(values_equal(bits, bits, true));
    EXPECT_FALSE(values_equal(bits, make_charset("ab"), true));
}

// Two self-containing blocks: the revisited pair counts as equal, so only
// the other elements decide.
TEST(Equality, SelfContainingBlocksTerminate) {
    // The block is appended to its own series, so its first element leads back to itself. The tag
    // follows as the second element and is the one part in which two such blocks can differ.
    auto self_block = [](int64_t tag) {
        Cell b = make_block();
        series_append_cell(b.series, b);
        series_append_cell(b.series, make_integer(tag));
        return b;
    };
    Cell a = self_block(1);
    EXPECT_TRUE(values_equal(a, a, true));
    // Comparing the first elements meets the same pair of blocks again, which counts as equal. The
    // tags then decide: 1 against 1 is true here, 1 against 2 is false in the next check.
    EXPECT_TRUE(values_equal(a, self_block(1), false));
    EXPECT_FALSE(values_equal(a, self_block(2), false));
}

// Distinct nesting deeper than the guard's limit answers unequal instead of
// exhausting the stack; ordinary depths compare normally.
TEST(Equality, AnyNestingDepthCompares) {
    // Wraps from the inside out in a loop, so building 100000 levels uses no call stack of its
    // own. nested(0) is [1] and nested(2) is [[[1]]], which means depth counts the wrappers around
    // the innermost block.
    auto nested = [](int depth, int64_t innermost = 1) {
        Cell b = make_block();
        series_append_cell(b.series, make_integer(innermost));
        for (int i = 0; i < depth; i++) {
            Cell outer = make_block();
            series_append_cell(outer.series, b);
            b = outer;
        }
        return b;
    };
    EXPECT_TRUE(values_equal(nested(500), nested(500), false));
    // No depth is cut off: equal at any depth, and a difference at the very
    // bottom is still found.
    EXPECT_TRUE(values_equal(nested(100000), nested(100000), false));
    EXPECT_FALSE(values_equal(nested(100000), nested(100000, 2), false));
    // With one level less, the walk ends with a block on one side and the integer 1 on the other,
    // as when [[1]] meets [1], so the values are unequal.
    EXPECT_FALSE(values_equal(nested(100000), nested(99999), false));
}

// The order is exactly -1, 0 or 1. Zero stands both for equal values and for pairs that have no
// order, such as a string and an integer.
struct OrderCase {
    const char* left;
    const char* right;
    int order;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.left << " <=> " << c.right; }

class OrderingTable : public ::testing::TestWithParam<OrderCase> {};

// Swapping the operands must negate the result exactly, so an implementation that returns other
// magnitudes, such as a raw difference, fails here. For rows with 0 it shows that both directions
// answer 0.
TEST_P(OrderingTable, SignAndMirror) {
    const OrderCase& c = GetParam();
    Cell a = value_of(c.left);
    Cell b = value_of(c.right);
    EXPECT_EQ(compare_values(a, b), c.order);
    EXPECT_EQ(compare_values(b, a), -c.order);
}

// Pairs order by x first and then y, so 1x5 is below 2x0. Characters and strings order by byte,
// which puts "B" (66) below "a" (97), while words fold case and ignore their kind. A three-byte
// tuple is above its four-byte extension because 255 is compared with 0. Files and blocks have no
// order and give 0, as do mismatched types outside the integer and decimal pair.
const OrderCase ordering_cases[] = {
    {"1", "2", -1},
    {"-9223372036854775807", "9223372036854775807", -1},
    {"2", "1.5", 1},
    {"1.5", "1.5", 0},
    {"2.5", "2", 1},
    {"2", "2.0", 0},
    {"#\"a\"", "#\"B\"", 1},
    {"abc", "ABD", -1},
    {"'b", "a:", 1},
    {"/abc", "abc", 0},
    {"1x5", "2x0", -1},
    {"1x5", "1x4", 1},
    {"1.2.3", "1.2.4", -1},
    {"1.2.3", "1.2.3.0", 1}, // the 255 stored behind a three-byte tuple takes part
    {"1.2.3.4", "1.2.3.4", 0},
    {"1-Jan-2000/10:00+1:00", "1-Jan-2000/9:00", 0},
    {"1-Jan-2000", "31-Dec-1999", 1},
    {"1:00:00.5", "1:00:00.25", 1},
    {"0:59", "1:00", -1},
    {"$1", "$2", -1},
    {"\"b\"", "\"abc\"", 1},
    {"\"ab\"", "\"abc\"", -1},
    {"\"B\"", "\"a\"", -1},
    {"next \"ab\"", "\"b\"", -1}, // whole series from their heads
    {"\"a\"", "1", 0},
    {"%b", "%a", 0},
    {"[1]", "[2]", 0},
    {"1.5", "$1", 0},
    {"1", "#\"a\"", 0},
    {"1:00", "1", 0},
};
INSTANTIATE_TEST_SUITE_P(Values, OrderingTable, ::testing::ValuesIn(ordering_cases));

// The roles are not interchangeable: a datatype as the target accepts elements of that type, while
// a datatype as the element is tested like any other value.
struct MatchCase {
    const char* element;
    const char* target;
    bool folded; // case flag off
    bool exact;  // case flag on
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.element << " ~ " << c.target; }

class MatchingTable : public ::testing::TestWithParam<MatchCase> {};

// The third argument of values_match turns case sensitivity on, so false corresponds to the folded
// column and true to the exact one.
TEST_P(MatchingTable, WithAndWithoutCase) {
    const MatchCase& c = GetParam();
    Cell element = value_of(c.element);
    Cell target = value_of(c.target);
    EXPECT_EQ(values_match(element, target, false), c.folded);
    EXPECT_EQ(values_match(element, target, true), c.exact);
}

// The case flag affects characters and strings. Words match regardless of case under both
// settings, and files differ by case under both. Integer 1 matches 1.0 even with the flag on, so
// the flag is not the strict flag of values_equal.
const MatchCase matching_cases[] = {
    {"#\"A\"", "#\"a\"", true, false},
    {"#\"@\"", "#\"`\"", false, false}, // only A-Z fold
    {"\"ABC\"", "\"abc\"", true, false},
    {"next \"xABC\"", "\"abc\"", true, false},
    {"\"ABC\"", "\"abcd\"", false, false},
    {"%ABC", "%abc", false, false},
    {"'Abc", "'abc", true, true},
    {"1", "1.0", true, true},
    {"5", "integer!", true, true},
    {"5.0", "integer!", false, false},
    {"\"a\"", "string!", true, true},
    {"integer!", "integer!", false, false}, // a datatype target matches by the element's type
    {"#\"a\"", "\"a\"", false, false},
};
INSTANTIATE_TEST_SUITE_P(Values, MatchingTable, ::testing::ValuesIn(matching_cases));

// The copies of s share its series, which lets the test vary one property at a time: position
// through index, and type through the cell's type field. Changing the position breaks sameness,
// but relabelling the string as a file does not. For numbers the type does count, so 1 and 1.0 are
// not the same.
TEST(Same, SeriesBySeriesAndPosition) {
    Cell s = make_string("abc");
    Cell next = s;
    next.index = 1;
    Cell as_file = s;
    as_file.type = Type::File;
    EXPECT_TRUE(values_same(s, s));
    EXPECT_FALSE(values_same(s, make_string("abc")));
    EXPECT_FALSE(values_same(s, next));
    EXPECT_TRUE(values_same(s, as_file));
    EXPECT_TRUE(values_same(make_integer(1), make_integer(1)));
    EXPECT_FALSE(values_same(make_integer(1), make_decimal(1.0)));
}

struct NativeCase {
    const char* name;
    const char* args;
    const char* expected;
};

void PrintTo(const NativeCase& c, std::ostream* os) { *os << c.name << " " << c.args; }

class CompareNatives : public ::testing::TestWithParam<NativeCase> {};

// The arguments are given as one piece of source text and the result is compared as text, so a row
// also fixes the type of the answer: 2 and 2.0 would not pass for each other.
TEST_P(CompareNatives, Result) {
    const NativeCase& c = GetParam();
    EXPECT_EQ(test::call_native(compare_natives(), c.name, c.args), c.expected);
}

// With no arguments equal? is true, and with a single one it is false. Operands without an order
// compare as 0, so lesser? is false for "a" and 1 while lesser-or-equal? is true. Pairs and tuples
// take the maximum per component: 1x5 and 3x2 give 3x5. On a tie the first operand is returned.
// The -of natives answer value and one-based position, prefer the first of equals, and scan from
// the head, so next [9 1] still gives [9 1].
const NativeCase compare_native_cases[] = {
    {"equal?", "\"abc\" \"ABC\"", "false"},
    {"equal?", "'abc 'ABC", "true"},
    {"equal?", "", "true"},
    {"equal?", "1", "false"},
    {"not-equal?", "1 1.0", "false"},
    {"not-equal?", "%a \"a\"", "true"},
    {"strict-equal?", "1 1.0", "false"},
    {"strict-equal?", "[1] [1.0]", "false"},
    {"strict-equal?", "[1] [1]", "true"},
    {"strict-not-equal?", "1 1.0", "true"},
    {"strict-not-equal?", "\"a\" \"a\"", "false"},
    {"same?", "1 1", "true"},
    {"same?", "\"a\" \"a\"", "false"},
    {"lesser?", "\"a\" 1", "false"},
    {"lesser?", "next \"ab\" \"b\"", "true"},
    {"lesser?", "1", "false"},
    {"greater?", "\"b\" \"abc\"", "true"},
    {"lesser-or-equal?", "\"a\" 1", "true"},
    {"greater-or-equal?", "2 2.0", "true"},
    {"greater-or-equal?", "1 2", "false"},
    {"maximum", "1x5 3x2", "3x5"},
    {"minimum", "1x5 3x2", "1x2"},
    {"minimum", "1.2.3 0.5.9", "0.2.3"},
    {"maximum", "1.2.3 0.0.0.9", "1.2.3.9"},
    {"maximum", "\"a\" 1", "\"a\""},
    {"minimum", "1 \"a\"", "1"},
    {"maximum", "1 2.5", "2.5"},
    {"minimum", "2 2.0", "2"},
    {"maximum", "2 2.0", "2"},
    {"minimum", "$2 $1", "$1.00"},
    {"maximum", "1-Jan-2000 2-Jan-2000", "2-Jan-2000"},
    {"maximum", "", "unset"},
    {"maximum-of", "[3 1 3]", "[3 1]"},
    {"maximum-of", "[1 5 3 5]", "[5 2]"},
    {"minimum-of", "[3 1 2 1]", "[1 2]"},
    {"minimum-of", "[]", "[]"},
    {"maximum-of", "next [9 1]", "[9 1]"},
    {"maximum-of", "[\"a\" 1]", "[\"a\" 1]"},
    {"maximum-of", "\"abca\"", "[#\"c\" 3]"},
    {"minimum-of", "#{0302}", "[2 2]"},
    {"maximum-of", "5", "none"},
    {"minimum-of", "", "none"},
};
INSTANTIATE_TEST_SUITE_P(Natives, CompareNatives, ::testing::ValuesIn(compare_native_cases));

} // namespace
} // namespace tovan
