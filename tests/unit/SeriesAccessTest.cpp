// Table tests of the position and access natives: movement and its
// clamping, position queries, pick/poke and the ordinals over every kind of
// value with parts, clear, and the image and object cases.
#include "natives/SeriesAccess.h"

#include <gtest/gtest.h>

#include "NativeCall.h"
#include "core/Context.h"
#include "core/Symbol.h"
#include "ValueText.h"

namespace tovan {
namespace {

using test::call_path;

// Drives the series access natives mainly from tables of argument text and expected molded
// results. A row is run by call_path, and the one parameterized test compares the result and,
// where a row asks for it, what became of the first argument. The tables are grouped by native:
// movement, queries, pick, poke, ordinals and clear. The tests after them build cells by hand and
// call the group's functions directly, for states set up in memory: a position past the tail, an
// image without a record, and an object whose context is compared by pointer.
struct AccessCase {
    const char* path;
    const char* args;
    const char* result; // molded result, or "!id args"
    const char* target; // the first argument from its head afterwards ("" = not checked)
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.path << " " << c.args; }

class SeriesAccessTable : public ::testing::TestWithParam<AccessCase> {};

TEST_P(SeriesAccessTable, Result) {
    const AccessCase& c = GetParam();
    test::CallOutcome outcome = call_path(series_access_natives(), c.path, c.args);
    EXPECT_EQ(outcome.result, c.result);
    // An empty target skips the comparison, so rows that leave it out do not show whether the
    // argument changed.
    if (*c.target) {
        EXPECT_EQ(outcome.target, c.target);
    }
}

// Positions stop at the head and the tail, even for offsets near the 64-bit limits. An offset may
// be a decimal, cut to its whole part (2.7 moves by 2), a pair, which uses its first part, or
// true, which moves by one. For at, the offsets 0 and 1 both mean the head. Paths and scalars come
// back unchanged.
const AccessCase movement_cases[] = {
    {"head", "next next \"abc\"", "\"abc\"", ""},
    {"tail", "next \"abc\"", "\"\"", ""},
    {"next", "next next next \"abc\"", "\"\"", ""},
    {"next", "[a b]", "[b]", ""},
    {"back", "\"abc\"", "\"abc\"", ""},
    {"back", "next next #{010203}", "#{0203}", ""},
    {"skip", "\"abc\" -100", "\"abc\"", ""},
    {"skip", "\"abc\" 100", "\"\"", ""},
    {"skip", "\"abc\" 9223372036854775807", "\"\"", ""},
    {"skip", "next \"abc\" -9223372036854775807", "\"abc\"", ""},
    {"skip", "\"abcd\" 2.7", "\"cd\"", ""},
    {"skip", "[a b c] 2x5", "[c]", ""},
    {"skip", "\"abc\" #[true]", "\"bc\"", ""},
    {"at", "\"abc\" 0", "\"abc\"", ""},
    {"at", "\"abc\" 1", "\"abc\"", ""},
    {"at", "\"abc\" -5", "\"abc\"", ""},
    {"at", "next next \"abc\" 2", "\"bc\"", ""}, // counted from the head
    {"at", "(a b c) 9", "()", ""},
    {"next", "a/b", "a/b", ""},
    {"head", "5", "5", ""},
    {"skip", "1x2 3", "1x2", ""},
};
INSTANTIATE_TEST_SUITE_P(Movement, SeriesAccessTable, ::testing::ValuesIn(movement_cases));

// Indexes count from 1, so two steps into a string give 3. length? counts from the position to the
// tail, while empty? looks at the whole series: next "a" is at its tail but not empty. A value
// such as 5 has index 1 and counts as at the tail, but not as at the head or empty.
const AccessCase query_cases[] = {
    {"index?", "next next \"abc\"", "3", ""},
    {"index?", "5", "1", ""},
    {"index?/xy", "next [a]", "2", ""},
    {"head?", "5", "false", ""},
    {"head?", "\"a\"", "true", ""},
    {"head?", "next \"a\"", "false", ""},
    {"tail?", "5", "true", ""},
    {"tail?", "next \"a\"", "true", ""},
    {"tail?", "\"a\"", "false", ""},
    {"length?", "next \"abc\"", "2", ""},
    {"length?", "1.2.3", "3", ""},
    {"length?", "'a/b/c", "1", ""},
    {"length?", "#{0102}", "2", ""},
    {"length?", "next next (a b)", "0", ""},
    {"length?", "#[none]", "1", ""},
    {"empty?", "next \"a\"", "false", ""},
    {"empty?", "\"\"", "true", ""},
    {"empty?", "#[none]", "true", ""},
    {"empty?", "5", "false", ""},
    {"series?", "%file", "true", ""},
    {"series?", "a/b", "false", ""},
    {"series?", "5", "false", ""},
};
INSTANTIATE_TEST_SUITE_P(Queries, SeriesAccessTable, ::testing::ValuesIn(query_cases));

// The index counts from the current position and starts at 1, so 2 on next "abc" gives c. Zero,
// negative and too large indexes give none. True picks the first item and false the second.
// Binaries give integers, dates give year, month and day, and the seconds of a time keep their
// fraction.
const AccessCase pick_cases[] = {
    {"pick", "\"abc\" 0", "none", ""},
    {"pick", "\"abc\" 4", "none", ""},
    {"pick", "\"abc\" -1", "none", ""},
    {"pick", "\"abc\" #[true]", "#\"a\"", ""},
    {"pick", "next \"abc\" 2", "#\"c\"", ""},
    {"pick", "\"abc\" -9223372036854775808", "none", ""},
    {"pick", "#{0A0B} 2", "11", ""},
    {"pick", "[a b c] 2", "b", ""},
    {"pick", "[a b c] #[false]", "b", ""},
    {"pick", "<tag> 1", "#\"t\"", ""},
    {"pick", "1.2.3 3", "3", ""},
    {"pick", "1.2.3 4", "none", ""},
    {"pick", "3x4 #[false]", "4", ""},
    {"pick", "3x4 3", "none", ""},
    {"pick", "10:20:30.5 1", "10", ""},
    {"pick", "10:20:30.5 2", "20", ""},
    {"pick", "10:20:30.5 3", "30.5", ""},
    {"pick", "10:20:30.5 4", "none", ""},
    {"pick", "1-Feb-2003 1", "2003", ""},
    {"pick", "1-Feb-2003 2", "2", ""},
    {"pick", "1-Feb-2003 3", "1", ""},
    {"pick", "5 1", "none", ""},
    {"pick", "[a b] x", "none", ""},
};
INSTANTIATE_TEST_SUITE_P(Pick, SeriesAccessTable, ::testing::ValuesIn(pick_cases));

// A successful poke returns the value it was given, and one outside the series returns none and
// changes nothing. Strings take a character or a character code, so 66 stores B, but not another
// string. For binaries, tuples and pairs the result is the part already there: poking 9 into
// #{0102} returns 1 and leaves the bytes as they were.
const AccessCase poke_cases[] = {
    {"poke", "[a b c] 2 x", "x", "[a x c]"},
    {"poke", "next [a b c] 2 [x]", "[x]", "[a b [x]]"},
    {"poke", "[a b] #[true] 9", "9", "[9 b]"},
    {"poke", "[a b] 3 x", "none", "[a b]"},
    {"poke", "\"abc\" 4 #\"d\"", "none", "\"abc\""},
    {"poke", "\"abc\" 1 #\"X\"", "#\"X\"", "\"Xbc\""},
    {"poke", "\"abc\" 2 66", "66", "\"aBc\""},
    {"poke", "\"abc\" #[true] #\"X\"", "#\"X\"", "\"Xbc\""},
    {"poke", "\"abc\" #[false] #\"X\"", "none", "\"abc\""},
    {"poke", "\"abc\" 1 \"X\"", "none", "\"abc\""},
    {"poke", "#{0102} 1 9", "1", "#{0102}"},
    {"poke", "1.2.3 1 9", "1", ""},
    {"poke", "3x4 2 9", "4", ""},
    {"poke", "5 1 9", "none", ""},
};
INSTANTIATE_TEST_SUITE_P(Poke, SeriesAccessTable, ::testing::ValuesIn(poke_cases));

// At the tail, first raises past-end, whereas second, last and the others give none. A value
// without parts is its own first item but has no second or last. As with pick, counting starts at
// the current position, so first on next "abc" is b.
const AccessCase ordinal_cases[] = {
    {"first", "\"\"", "!past-end", ""},
    {"first", "next [a]", "!past-end", ""},
    {"second", "\"\"", "none", ""},
    {"last", "\"\"", "none", ""},
    {"first", "5", "5", ""},
    {"second", "5", "none", ""},
    {"first", "a/b", "a/b", ""},
    {"first", "next \"abc\"", "#\"b\"", ""},
    {"third", "next \"abc\"", "none", ""},
    {"first", "#{FF}", "255", ""},
    {"second", "(1 2)", "2", ""},
    {"tenth", "[1 2 3 4 5 6 7 8 9 10]", "10", ""},
    {"ninth", "[1 2 3 4 5 6 7 8]", "none", ""},
    {"first", "1.2.3", "1", ""},
    {"fourth", "1.2.3", "none", ""},
    {"second", "3x4", "4", ""},
    {"third", "3x4", "none", ""},
    {"first", "10:20:30", "10", ""},
    {"third", "1:02:03.5", "3.5", ""},
    {"fourth", "1:02:03", "none", ""},
    {"first", "1-Feb-2003", "2003", ""},
    {"third", "1-Feb-2003", "1", ""},
    {"last", "next [1 2 3]", "3", ""},
    {"last", "next next next [1 2 3]", "none", ""},
    {"last", "#{0102}", "2", ""},
    {"last", "1.2.3", "3", ""},
    {"last", "5", "none", ""},
};
INSTANTIATE_TEST_SUITE_P(Ordinals, SeriesAccessTable, ::testing::ValuesIn(ordinal_cases));

// Removes from the position to the tail and returns the position, which is now at the end; the
// items before it stay, as the target column shows. Parens and scalars are returned untouched.
const AccessCase clear_cases[] = {
    {"clear", "next \"abc\"", "\"\"", "\"a\""},
    {"clear", "next [a b]", "[]", "[a]"},
    {"clear", "#{0102}", "#{}", "#{}"},
    {"clear", "(1 2)", "(1 2)", "(1 2)"},
    {"clear", "5", "5", ""},
};
INSTANTIATE_TEST_SUITE_P(Clear, SeriesAccessTable, ::testing::ValuesIn(clear_cases));

// A value made before its series was shortened points past the tail; every
// native reads it as being at the tail.
TEST(SeriesAccess, StalePositionsReadAsTheTail) {
    Cell s = test::value_of("\"abcdef\"");
    // The copy shares the series with s, so shortening it through s also affects this cell, whose
    // index of 5 then lies beyond the length of 2.
    Cell stale = s;
    stale.index = 5;
    s.series->length = 2;
    // Puts the terminating zero at the new tail, to match the shortened length.
    s.series->chars()[2] = 0;
    NativeGroup group = series_access_natives();
    // Finds the native by name and calls its function on the given slots, without going through
    // argument text, which could not express a stale cell.
    auto call = [&](const char* name, test::CellList slots) {
        Cell out = make_none();
        for (int i = 0; i < group.count; i++) {
            if (std::string(name) == group.entries[i].name) {
                group.entries[i].fn(out, slots.data(), static_cast<int>(slots.size()));
            }
        }
        return mold_text(out);
    };
    EXPECT_EQ(call("length?", {stale}), "0");
    EXPECT_EQ(call("tail?", {stale}), "true");
    EXPECT_EQ(call("pick", {stale, make_integer(1)}), "none");
    EXPECT_EQ(call("poke", {stale, make_integer(1), make_char('x')}), "none");
    // The index is first brought down to the tail at 2 and then moved back by one, which leaves b.
    EXPECT_EQ(call("back", {stale}), "\"b\"");
    EXPECT_EQ(call("clear", {stale}), "\"\"");
    // Clearing from a stale position removes nothing, so the shortened length stays as it is.
    EXPECT_EQ(s.series->length, 2);
    // The script error reaches the test as a C++ exception here, where the tables show it as text
    // starting with an exclamation mark.
    EXPECT_THROW(call("first", {stale}), ScriptError);
}

// An image cell without a pixel record counts as an image of no pixels.
TEST(SeriesAccess, ImageWithoutRecordHasNoPixels) {
    Cell image = cell_of(Type::Image);
    NativeGroup group = series_access_natives();
    const std::pair<const char*, const char*> cases[] = {
        {"pick", "none"},   {"poke", "none"},   {"length?", "0"},   {"tail", "make image! []"},
        {"next", "make image! []"}, {"first", "none"}, {"tenth", "none"}, {"empty?", "true"},
        {"tail?", "true"},  {"series?", "true"}, {"index?", "1"},
    };
    for (const auto& [name, expected] : cases) {
        for (int i = 0; i < group.count; i++) {
            if (std::string(name) != group.entries[i].name) continue;
            // The same three slots serve all the natives in the list: the image, then 1 as the
            // index, then 0 as the value for poke.
            Cell slots[3] = {image, make_integer(1), make_integer(0)};
            Cell out;
            group.entries[i].fn(out, slots, 3);
            EXPECT_EQ(mold_text(out), expected) << name;
        }
    }
}

// first: self then the other names; second: the object then the values;
// third: set-word/value pairs without self.
TEST(SeriesAccess, ObjectParts) {
    Context* ctx = context_new(nullptr);
    Cell object = make_object(ctx);
    // The object is stored in its own context under self, so self counts as a field: it is listed
    // by first and included in the length of 3.
    context_add(ctx, intern("self"), object);
    context_add(ctx, intern("a"), make_integer(1));
    context_add(ctx, intern("B"), make_string("x"));
    NativeGroup group = series_access_natives();
    auto call = [&](const char* name, Cell index) {
        Cell slots[2] = {object, index};
        Cell out = make_none();
        for (int i = 0; i < group.count; i++) {
            if (std::string(name) == group.entries[i].name) group.entries[i].fn(out, slots, 2);
        }
        return out;
    };
    Cell first = call("first", make_none());
    EXPECT_EQ(mold_text(first), "[self a B]");
    // The words returned by first are bound to the object's context, not just names.
    EXPECT_EQ(first.series->at(1)->binding, ctx);
    Cell second = call("second", make_none());
    ASSERT_EQ(second.series->length, 3);
    // The leading item refers to the very same context, so it is the object itself and not a copy.
    EXPECT_EQ(second.series->at(0)->context, ctx);
    EXPECT_EQ(mold_text(*second.series->at(2)), "\"x\"");
    EXPECT_EQ(mold_text(call("third", make_none())), "[a: 1 B: \"x\"]");
    EXPECT_EQ(mold_text(call("fourth", make_none())), "none");
    EXPECT_EQ(mold_text(call("length?", make_none())), "3");
    // The field was added as B and is found by b, so the lookup ignores case, while first still
    // shows the spelling it was added with.
    EXPECT_EQ(mold_text(call("pick", make_word(Type::Word, intern("b")))), "\"x\"");
    EXPECT_EQ(mold_text(call("pick", make_word(Type::Word, intern("zz")))), "none");
    // Fields are picked by word; an integer index on an object gives none.
    EXPECT_EQ(mold_text(call("pick", make_integer(1))), "none");
}

} // namespace
} // namespace tovan
