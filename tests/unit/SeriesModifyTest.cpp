// Table tests of the modification natives: each case gives the call, the
// molded result and the whole target (from its head) afterwards, covering
// /part ranges, /dup counts, /only, insertion of a series into itself and
// the targets each native leaves alone.
#include "natives/SeriesModify.h"

#include <gtest/gtest.h>

#include "NativeCall.h"
#include "core/Context.h"
#include "core/Symbol.h"
#include "ValueText.h"

namespace tovan {
namespace {

using test::call_path;

// The two expectation columns are compared for every row, so a call on a value that is not a
// series must still state a target: for "5 1" it is the empty text. A string that ends up empty is
// written with its quotes instead, which keeps the two outcomes apart.
struct ModifyCase {
    const char* path;
    const char* args;
    const char* result; // molded result, or "!id args"
    const char* target; // the first argument from its head afterwards
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as ModifyCase. Without it a failing case would be reported as raw bytes instead of the
// call that failed.
void PrintTo(const ModifyCase& c, std::ostream* os) { *os << c.path << " " << c.args; }

// The fixture holds no state. It ties the single TEST_P body to the three instantiations below,
// which differ only in their tables.
class SeriesModifyTable : public ::testing::TestWithParam<ModifyCase> {};

TEST_P(SeriesModifyTable, ResultAndTarget) {
    const ModifyCase& c = GetParam();
    // The path names the native and its refinements, and the argument text lists the values in
    // call order, with refinement values such as a /part range or /dup count after the ordinary
    // ones.
    test::CallOutcome outcome = call_path(series_modify_natives(), c.path, c.args);
    EXPECT_EQ(outcome.result, c.result);
    // Checking from the head also covers the elements before the call's position. For insert at
    // "next [a b]" the result "[b]" alone would not show that "a" stayed in front of the new "y".
    EXPECT_EQ(outcome.target, c.target);
}

// Insert on strings and blocks returns the position after the new elements, while binaries return
// the insertion point itself: #{0102} with #{03} gives #{030102}, not #{0102}. Append returns the
// target's original position. A block value is spliced in unless /only is given, but a paren value
// goes in as one element. Insert forms a block into a string without spaces ("ab3"), whereas
// append puts spaces between the items ("a b"). A /dup count of zero or less changes nothing.
const ModifyCase insert_cases[] = {
    {"insert", "\"abc\" 1", "\"abc\"", "\"1abc\""},
    {"insert/dup", "\"\" \"ab\" 3", "\"\"", "\"ababab\""},
    {"insert/dup", "\"xy\" \"ab\" -2", "\"xy\"", "\"xy\""},
    {"insert/dup", "[] a 0", "[]", "[]"},
    {"insert", "[a b] [x y]", "[a b]", "[x y a b]"},
    {"insert", "next [a b] next [x y]", "[b]", "[a y b]"},
    {"insert/only", "[a b] [x y]", "[a b]", "[[x y] a b]"},
    {"insert", "[a b] (x y)", "[a b]", "[(x y) a b]"},
    {"insert/dup", "[a] [x y] 2", "[a]", "[x y x y a]"},
    {"insert", "(a) [x]", "(a)", "(x a)"},
    {"insert", "\"\" [a \"b\" 3]", "\"\"", "\"ab3\""},
    {"insert", "\"\" <b>", "\"\"", "\"<b>\""},
    {"insert", "next \"ab\" 1.5", "\"b\"", "\"a1.5b\""},
    {"insert", "%a.txt \"x\"", "%a.txt", "%xa.txt"},
    {"insert", "#{0102} #{03}", "#{030102}", "#{030102}"},
    {"insert", "#{} \"AB\"", "#{4142}", "#{4142}"},
    {"insert", "#{} <AB>", "#{4142}", "#{4142}"},
    {"insert", "#{} #\"A\"", "#{41}", "#{41}"},
    {"insert", "#{} 12", "#{3132}", "#{3132}"},
    {"insert/dup", "next #{00} #{AB} 2", "#{ABAB}", "#{00ABAB}"},
    {"insert/part", "\"\" \"abc\" 1", "\"\"", "\"abc\""},
    {"insert", "5 1", "5", ""},
    {"append", "\"\" [a b]", "\"a b\"", "\"a b\""},
    {"append", "next \"a\" #\"b\"", "\"b\"", "\"ab\""},
    {"append", "[1] [2 3]", "[1 2 3]", "[1 2 3]"},
    {"append", "[1] (2 3)", "[1 (2 3)]", "[1 (2 3)]"},
    {"append", "#{01} \"AB\"", "#{014142}", "#{014142}"},
    {"append", "5 1", "5", ""},
};
// ValuesIn copies the rows, and GoogleTest numbers the cases by their place in the table. A row
// added in the middle therefore renumbers the cases after it.
INSTANTIATE_TEST_SUITE_P(Insert, SeriesModifyTable, ::testing::ValuesIn(insert_cases));

// Without /part, change removes as many elements as it repeats: "x" with /dup 2 replaces both a
// and b. With /part the range alone sets how many go, so -1 removes none and acts as an insertion,
// and 100 is cut to what remains. The largest 64-bit count is tried from index 1, where adding
// index and count before limiting the range would overflow. Binaries under change and parens under
// remove stay as they were.
const ModifyCase change_cases[] = {
    {"change", "\"abc\" \"XY\"", "\"bc\"", "\"XYbc\""},
    {"change/part", "\"abc\" \"XY\" 3", "\"\"", "\"XY\""},
    {"change/part", "\"abc\" \"XY\" -1", "\"abc\"", "\"XYabc\""},
    {"change/part", "\"abc\" \"XY\" 100", "\"\"", "\"XY\""},
    {"change", "\"abc\" []", "\"bc\"", "\"bc\""},
    {"change", "\"abc\" [1 #\"x\"]", "\"bc\"", "\"1xbc\""},
    {"change", "[a b c] x", "[b c]", "[x b c]"},
    {"change", "[a b c] [x y]", "[b c]", "[x y b c]"},
    {"change/only", "[a b c] [x y]", "[b c]", "[[x y] b c]"},
    {"change/dup", "[a b c d] x 2", "[c d]", "[x x c d]"},
    {"change/part/dup", "[a b c d e] x 2 2", "[e]", "[x x e]"},
    {"change/dup", "[a b] x 0", "[a b]", "[a b]"},
    {"change/dup", "[a b] x 5", "[]", "[x x x x x]"},
    {"change", "next [a] x", "[]", "[a x]"},
    {"change", "#{0102} 5", "#{0102}", "#{0102}"},
    {"remove", "\"abc\"", "\"bc\"", "\"bc\""},
    {"remove/part", "\"abc\" 10", "\"\"", "\"\""},
    {"remove/part", "next \"abc\" 9223372036854775807", "\"\"", "\"a\""},
    {"change/part", "next \"abc\" \"X\" 9223372036854775807", "\"\"", "\"aX\""},
    {"remove/part", "[a b c] -1", "[a b c]", "[a b c]"},
    {"remove", "next #{010203}", "#{03}", "#{0103}"},
    {"remove", "next next [a b]", "[]", "[a b]"},
    {"remove", "(a b)", "(a b)", "(a b)"},
};
INSTANTIATE_TEST_SUITE_P(Change, SeriesModifyTable, ::testing::ValuesIn(change_cases));

// A negative or none range yields an empty copy rather than elements before the position. A range
// given as another, unrelated series counts that series' whole length, wherever it is positioned:
// "xyz" moved to its tail still makes reverse/part turn three characters, giving "cbad". Copy
// accepts a paren, but reverse returns one unchanged.
const ModifyCase copy_cases[] = {
    {"copy/part", "\"abcdef\" 3", "\"abc\"", "\"abcdef\""},
    {"copy/part", "next \"abcdef\" -3", "\"\"", "\"abcdef\""},
    {"copy/part", "\"abc\" 99", "\"abc\"", "\"abc\""},
    {"copy/part", "\"abc\" #[none]", "\"\"", "\"abc\""},
    {"copy/part", "next [a b c] [x y]", "[b c]", "[a b c]"},
    {"copy", "next %dir/file", "%ir/file", "%dir/file"},
    {"copy", "next (a b)", "(b)", "(a b)"},
    {"copy", "5", "5", ""},
    {"reverse/part", "\"abcdef\" 3", "\"cbadef\"", "\"cbadef\""},
    {"reverse", "next [1 2 3]", "[3 2]", "[1 3 2]"},
    {"reverse/part", "\"abc\" -1", "\"abc\"", "\"abc\""},
    {"reverse/part", "\"abcd\" next next next \"xyz\"", "\"cbad\"", "\"cbad\""},
    {"reverse", "1x2", "2x1", ""},
    {"reverse", "(1 2)", "(1 2)", "(1 2)"},
    {"new-line", "[a b] #[true]", "[a b]", "[a b]"},
    {"new-line?", "[a b]", "false", "[a b]"},
};
INSTANTIATE_TEST_SUITE_P(Copy, SeriesModifyTable, ::testing::ValuesIn(copy_cases));

// Natives called directly, for cases that need two values sharing a series.
Cell call(const char* name, test::CellList slots) {
    // The native is looked up by name in the group table. A name that is not there runs nothing
    // and leaves the result none, so a misspelt name appears as a wrong value and not as a lookup
    // error.
    NativeGroup group = series_modify_natives();
    Cell out = make_none();
    for (int i = 0; i < group.count; i++) {
        if (std::string(name) == group.entries[i].name) {
            // The slots are positional, with refinement flags and their values after the ordinary
            // arguments. Passing the real count lets a test leave out trailing slots, which must
            // then read as refinements not given.
            group.entries[i].fn(out, slots.data(), static_cast<int>(slots.size()));
        }
    }
    return out;
}

Cell at_head(Cell v) {
    // The cell arrives by value, so only this copy's position moves. The series behind it is still
    // shared with the caller's cell.
    v.index = 0;
    return v;
}

TEST(SeriesModify, InsertingASeriesIntoItselfUsesItsOldElements) {
    Cell b = test::value_of("[1 2]");
    // Both slots refer to one series, so the source grows while it is being inserted. The expected
    // [1 2 1 2] requires the two old elements to be fixed before the target is changed.
    call("insert", {b, b});
    EXPECT_EQ(mold_text(b), "[1 2 1 2]");
    Cell s = test::value_of("\"ab\"");
    Cell rest = s;
    rest.index = 1;
    // Slot 5 is the /dup flag and slot 6 its count. The value is the tail "b" of the same string,
    // so three copies in front of "ab" give "bbbab". Reading the source again after the first
    // shift would pick up moved characters.
    call("insert",
         {s, rest, make_none(), make_none(), make_none(), make_logic(true), make_integer(3)});
    EXPECT_EQ(mold_text(s), "\"bbbab\"");
    Cell c = test::value_of("[a b c]");
    Cell tail = c;
    tail.index = 1;
    // Change drops the one element at the head and puts the old tail [b c] there, leaving [b c b
    // c]. Here the source moves through both the removal and the insertion.
    call("change", {c, tail});
    EXPECT_EQ(mold_text(c), "[b c b c]");
}

TEST(SeriesModify, PartRangeInTheSameSeriesCountsTheDistance) {
    Cell s = test::value_of("\"abcdef\"");
    Cell end = s;
    end.index = 2;
    // The range cell shares the target's series, so it stands for a distance, not a length: index
    // 2 minus index 0 removes "ab".
    call("remove", {s, make_logic(true), end});
    EXPECT_EQ(mold_text(s), "\"cdef\"");
    // The roles are swapped, so the distance is 0 - 2 = -2 and the copy is empty. Index 2 still
    // lies inside the series, which has four characters left after the removal.
    Cell copy = call("copy", {end, make_logic(true), s});
    EXPECT_EQ(mold_text(copy), "\"\"");
}

TEST(SeriesModify, HugeDupCountsRaiseInsteadOfAllocating) {
    Cell s = test::value_of("\"\"");
    Cell slots_text[] = {s,
                         make_string("ab"),
                         make_none(),
                         make_none(),
                         make_none(),
                         make_logic(true),
                         make_integer(INT64_MAX / 2)};
    test::CellList slots(std::begin(slots_text), std::end(slots_text));
    EXPECT_THROW(call("insert", slots), ScriptError);
    // The error must come before the target is touched. The local cell shares its series with slot
    // 0, so a partial insertion would be visible here.
    EXPECT_EQ(s.series->length, 0);
    Cell b = test::value_of("[a]");
    // Only the target slot is replaced, so the same value and count now go to change on a block.
    // The block must still hold its element, which means the count is refused before anything is
    // removed.
    slots[0] = b;
    EXPECT_THROW(call("change", slots), ScriptError);
    EXPECT_EQ(mold_text(b), "[a]");
}

TEST(SeriesModify, DeepCopySharesNothingAndClosesCycles) {
    Cell b = test::value_of("[[1 [2]] \"s\" #{01}]");
    Cell inner = *b.series->at(0);
    // The inner block becomes [1 [2] outer], which closes a loop. A deep copy that followed nested
    // blocks without remembering those already copied would not end.
    series_append_cell(inner.series, b); // b holds inner, inner holds b
    // Slot 3 is copy's /deep flag. The two none slots before it leave /part unset.
    Cell copy = call("copy", {b, make_none(), make_none(), make_logic(true)});
    // The length is asserted, not just expected, because the lines below read elements 0 to 2
    // without further checks.
    ASSERT_EQ(copy.series->length, 3);
    Cell inner_copy = *copy.series->at(0);
    EXPECT_NE(inner_copy.series, inner.series);
    EXPECT_NE(inner_copy.series->at(1)->series, inner.series->at(1)->series);
    EXPECT_NE(copy.series->at(1)->series, b.series->at(1)->series);
    EXPECT_NE(copy.series->at(2)->series, b.series->at(2)->series);
    // The cycle back to the outer block points at the outer copy.
    EXPECT_EQ(inner_copy.series->at(2)->series, copy.series);
    Cell shallow = call("copy", {b});
    // Without /deep only the outer series is new, so its first element still refers to the
    // original inner block.
    EXPECT_EQ(shallow.series->at(0)->series, inner.series);
}

TEST(SeriesModify, CopiedObjectKeepsFieldsAndNamesItselfSelf) {
    Context* parent = context_new(nullptr);
    Context* ctx = context_new(parent);
    Cell object = make_object(ctx);
    Cell block = test::value_of("[1]");
    // The order of these two additions matters, because the checks below read the fields by
    // position: self in slot 0 and a in slot 1.
    context_add(ctx, intern("self"), object);
    context_add(ctx, intern("a"), block);
    Cell copy = call("copy", {object});
    ASSERT_EQ(copy.type, Type::Object);
    // A copy that shared the original context would pass the field checks below trivially, so the
    // test stops here in that case.
    ASSERT_NE(copy.context, ctx);
    EXPECT_EQ(copy.context->parent, parent);
    ASSERT_EQ(copy.context->count, 2);
    // The self field is the one value that is not carried over as it stands. It has to name the
    // new object, since otherwise code reaching the copy through self would work on the original.
    EXPECT_EQ(copy.context->values[0].context, copy.context);
    EXPECT_EQ(copy.context->values[1].series, block.series); // values are shared
    EXPECT_EQ(mold_text(at_head(block)), "[1]");
}

} // namespace
} // namespace tovan
