// Table tests of sort without a comparator function (ordering, /case,
// /reverse, /all, /skip records, /part, stability) and of the set
// operations over blocks and bitsets, including their matching rules.
#include <gtest/gtest.h>

#include "NativeCall.h"
#include "natives/SetOps.h"
#include "natives/Sort.h"

namespace tovan {
namespace {

// An empty target column means the row makes no claim about the target. An empty block or string
// can still be expected, since those mold with their brackets or quotes.
struct TableCase {
    const char* path;
    const char* args;
    const char* result; // molded result
    const char* target; // the first argument from its head afterwards ("" = not checked)
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.path << " " << c.args; }

// GoogleTest binds tables to test bodies through the fixture class. Sort and the set operations
// call different native groups, so sharing one fixture would run each table through both bodies.
class SortTable : public ::testing::TestWithParam<TableCase> {};
class SetTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(SortTable, Result) {
    const TableCase& c = GetParam();
    test::CallOutcome outcome = test::call_path(sort_natives(), c.path, c.args);
    EXPECT_EQ(outcome.result, c.result);
    if (*c.target) {
        EXPECT_EQ(outcome.target, c.target);
    }
}

TEST_P(SetTable, Result) {
    const TableCase& c = GetParam();
    test::CallOutcome outcome = test::call_path(set_natives(), c.path, c.args);
    EXPECT_EQ(outcome.result, c.result);
    if (*c.target) {
        EXPECT_EQ(outcome.target, c.target);
    }
}

// Plain sorting ignores case and keeps equal items in order. /reverse keeps that order too, so
// ["b" "B" "a" "A"] stays as it is, which sorting upwards and then reversing the list would not
// give. With /skip, an incomplete last record stays at the end, a size above the length changes
// nothing, and -2 sorts single elements. A /compare column past the record uses the last one.
// /part counts elements, not records: 4 with records of 2 sorts two records. A /part of zero or
// less sorts everything.
const TableCase sort_cases[] = {
    {"sort", "[3 1 2]", "[1 2 3]", ""},
    {"sort/reverse", "[3 1 2]", "[3 2 1]", ""},
    {"sort", "[\"b\" \"A\" \"a\"]", "[\"A\" \"a\" \"b\"]", ""},
    {"sort", "[\"a\" \"B\" \"A\" \"b\"]", "[\"a\" \"A\" \"B\" \"b\"]", ""},
    {"sort/case", "[\"b\" \"a\" \"B\" \"A\"]", "[\"A\" \"B\" \"a\" \"b\"]", ""},
    {"sort", "[\"ab\" \"a\" \"\"]", "[\"\" \"a\" \"ab\"]", ""},
    {"sort", "[%b %A]", "[%A %b]", ""},
    {"sort", "[#{02} #{0101}]", "[#{0101} #{02}]", ""},
    {"sort", "[c B a]", "[a B c]", ""},
    {"sort", "[2.5 1 2 -1.0]", "[-1.0 1 2 2.5]", ""},
    {"sort", "[1.2.3 1.2.0 0.9.9]", "[0.9.9 1.2.0 1.2.3]", ""},
    {"sort", "[3x1 1x9 1x2]", "[1x2 1x9 3x1]", ""},
    {"sort", "[2-Jan-2000 1-Jan-2000 1-Jan-1999]", "[1-Jan-1999 1-Jan-2000 2-Jan-2000]", ""},
    {"sort", "[#\"b\" #\"a\"]", "[#\"a\" #\"b\"]", ""},
    // Ties keep their order.
    {"sort", "[\"b\" \"B\" \"a\" \"A\"]", "[\"a\" \"A\" \"b\" \"B\"]", ""},
    {"sort/reverse", "[\"b\" \"B\" \"a\" \"A\"]", "[\"b\" \"B\" \"a\" \"A\"]", ""},
    {"sort/all", "[b 2 \"x\" a 1]", "[1 2 \"x\" a b]", ""},
    {"sort/all/reverse", "[b 2 \"x\" a 1]", "[b a \"x\" 2 1]", ""},
    {"sort/skip", "[2 b 1 a]", "[2 b 1 a]", ""},
    {"sort/skip", "[2 b 1 a] 2", "[1 a 2 b]", ""},
    {"sort/skip", "[3 c 1 a 2] 2", "[1 a 3 c 2]", ""},
    {"sort/skip", "[3 c] 2", "[3 c]", ""},
    {"sort/skip", "[3 1 2] 5", "[3 1 2]", ""},
    {"sort/skip", "[3 1 2] -2", "[1 2 3]", ""},
    {"sort/skip/compare", "[1 z 2 a 3 m] 2 2", "[2 a 3 m 1 z]", ""},
    {"sort/skip/compare", "[1 z 2 a 3 m] 2 9", "[2 a 3 m 1 z]", ""},
    {"sort/skip/compare", "[3 z 1 a 2 m] 2 -4", "[1 a 2 m 3 z]", ""},
    {"sort/compare", "[3 1 2] 2", "[1 2 3]", ""},
    {"sort/compare", "[3 1 2] [x]", "[1 2 3]", ""},
    {"sort", "next [9 3 1 2]", "[1 2 3]", "[9 1 2 3]"},
    {"sort/part", "[4 3 2 1] 2", "[3 4 2 1]", ""},
    {"sort/part", "[4 3 2 1] 0", "[1 2 3 4]", ""},
    {"sort/part", "[4 3 2 1] -2", "[1 2 3 4]", ""},
    {"sort/part", "[4 3 2 1] 99", "[1 2 3 4]", ""},
    {"sort/skip/part", "[4 d 3 c 2 b] 2 4", "[3 c 4 d 2 b]", ""},
    {"sort", "(2 1)", "(1 2)", ""},
    {"sort", "\"cba\"", "\"cba\"", ""},
    {"sort", "5", "5", ""},
    {"sort", "[]", "[]", ""},
};
INSTANTIATE_TEST_SUITE_P(Sort, SortTable, ::testing::ValuesIn(sort_cases));

// Union and difference drop repeats and keep the first form met, while intersect and exclude
// filter the first block and keep its repeats: [a a b] with [a] gives [a a]. Union reads its first
// block from the head even when it is positioned further on, but unique starts at the position.
// Union folds the case of strings, whereas unique keeps "a" and "A" apart and folds only words. If
// either argument is unsuitable, the first one comes back unchanged.
const TableCase set_cases[] = {
    {"union", "[a b] [b c]", "[a b c]", "[a b]"},
    {"union", "[a A 1 1.0] [\"x\" \"X\" #\"y\" #\"Y\"]", "[a 1 \"x\" #\"y\"]", ""},
    {"union", "next [a b] [c]", "[a b c]", ""},
    {"union", "[[1 2] [1 2.0] [1 3]] []", "[[1 2] [1 3]]", ""},
    {"union", "[%a %A <t> <T>] []", "[%a %A <t> <T>]", ""},
    {"union", "[1x2 1x2 1.2.3 1.2.3.0 10:00 10:00] []", "[1x2 1.2.3 1.2.3.0 10:00]", ""},
    {"intersect", "[a a b] [a]", "[a a]", ""},
    {"intersect", "[a \"B\" 2] [\"b\" 2.0]", "[\"B\" 2]", ""},
    {"intersect", "[1 2] [integer!]", "[]", ""},
    {"difference", "[a b] [b c]", "[a c]", ""},
    {"difference", "[a a b] [c c b]", "[a c]", ""},
    {"exclude", "[a b c] [b]", "[a c]", ""},
    {"exclude", "[a b a] [\"a\"]", "[a b a]", ""},
    {"union", "\"ab\" \"bc\"", "\"ab\"", ""},
    {"union", "[a] \"bc\"", "[a]", ""},
    {"intersect", "5 [a]", "5", ""},
    {"unique", "[1 2 1.0 \"a\" \"A\" a A]", "[1 2 \"a\" \"A\" a]", ""},
    {"unique", "next [a b b c b]", "[b c]", ""},
    {"unique", "[]", "[]", ""},
    {"unique", "\"aab\"", "\"aab\"", ""},
    {"unique", "(a a)", "(a a)", ""},
};
INSTANTIATE_TEST_SUITE_P(Sets, SetTable, ::testing::ValuesIn(set_cases));

// A datatype! sought by matching finds any element of that type, so a set
// holding integers contains integer!; the reverse does not hold.
TEST(SetOps, DatatypeMembersMatchByType) {
    Cell ints = test::value_of("[1 2]");
    Cell types = make_block();
    series_append_cell(types.series, make_datatype(Type::Integer));
    NativeGroup group = set_natives();
    auto call = [&](const char* name, Cell a, Cell b) {
        Cell slots[2] = {a, b};
        Cell out = make_none();
        for (int i = 0; i < group.count; i++) {
            if (std::string(name) == group.entries[i].name) group.entries[i].fn(out, slots, 2);
        }
        return mold_text(out);
    };
    // The direction of the lookup decides the result. Here integer! is sought among 1 and 2 and is
    // found by type. In the next call the numbers are sought in a set holding only the datatype,
    // and neither is found.
    EXPECT_EQ(call("intersect", types, ints), "[integer!]");
    EXPECT_EQ(call("intersect", ints, types), "[]");
    // Union looks up each new element in the result built so far. After 1 and 2 are in, integer!
    // counts as present and is left out. With the order reversed, integer! goes in first and does
    // not keep the numbers out.
    EXPECT_EQ(call("union", ints, types), "[1 2]");
    EXPECT_EQ(call("union", types, ints), "[integer! 1 2]");
}

TEST(SetOps, BitsetsCombineBitwise) {
    Cell ab = make_charset("ab");
    Cell bc = make_charset("bc");
    NativeGroup group = set_natives();
    auto members = [&](const char* name) {
        Cell slots[2] = {ab, bc};
        Cell out = make_none();
        for (int i = 0; i < group.count; i++) {
            if (std::string(name) == group.entries[i].name) group.entries[i].fn(out, slots, 2);
        }
        std::string text;
        // The explicit std::string keeps both returns the same type, which the lambda's deduced
        // return type requires.
        if (out.type != Type::Bitset) return std::string("not a bitset");
        // The result is read back by testing single characters. "d" is in neither set, so an
        // operation that set stray bits there would show up in the text.
        for (char ch : std::string("abcd")) {
            if (bitset_test(out, static_cast<uint8_t>(ch))) text += ch;
        }
        return text;
    };
    EXPECT_EQ(members("union"), "abc");
    EXPECT_EQ(members("intersect"), "b");
    EXPECT_EQ(members("difference"), "ac");
    EXPECT_EQ(members("exclude"), "a");
    // Each operation must build a new bitset. Writing the union into its first argument would add
    // "c" to it and also spoil the calls that follow.
    EXPECT_TRUE(bitset_test(ab, 'a') && !bitset_test(ab, 'c')); // arguments unchanged
}

// Many elements through the hashed membership: the result must equal a
// plain scan's, including the integer/decimal and case-folding rules.
TEST(SetOps, LargeSetsMatchALinearScan) {
    Cell a = make_block();
    Cell b = make_block();
    for (int i = 0; i < 3000; i++) {
        // The first block holds 0 to 999 three times over. The second holds the odd numbers 1 to
        // 2999 as decimals and the even numbers moved up to 5000 to 7998, so the two overlap only
        // in the 500 odd values below 1000, and only across number types.
        series_append_cell(a.series, make_integer(i % 1000));
        series_append_cell(b.series, i % 2 ? make_decimal(i * 1.0) : make_integer(i + 5000));
    }
    NativeGroup group = set_natives();
    auto call = [&](const char* name) {
        Cell slots[2] = {a, b};
        Cell out = make_none();
        for (int i = 0; i < group.count; i++) {
            if (std::string(name) == group.entries[i].name) group.entries[i].fn(out, slots, 2);
        }
        return out;
    };
    Cell u = call("union");
    // 0..999 from a, then the odd decimals >= 1000 and the even integers from b.
    EXPECT_EQ(u.series->length, 1000 + 1000 + 1500);
    Cell i = call("intersect");
    // Each odd value below 1000 occurs three times in a and once as a decimal in b.
    EXPECT_EQ(i.series->length, 1500);
    Cell e = call("exclude");
    // The 500 even values below 1000 remain, each three times, because exclude keeps the repeats
    // of its first block.
    EXPECT_EQ(e.series->length, 1500);
    Cell d = call("difference");
    // Difference drops repeats, so the even values count once here: 500, then the 1000 decimals
    // from 1001 up and the 1500 shifted integers.
    EXPECT_EQ(d.series->length, 500 + 1000 + 1500);
}

} // namespace
} // namespace tovan
