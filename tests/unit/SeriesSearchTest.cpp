// Table tests of find and select: substring, character, bitset, datatype
// and block-sequence searches with every refinement that changes the
// result, wildcard patterns, backward searches and /part limits.
#include "natives/SeriesSearch.h"

#include <gtest/gtest.h>

#include "NativeCall.h"
#include "ValueText.h"

namespace tovan {
namespace {

// A mold cannot tell a position in the target from a separate series with the same text, so "@n"
// rows also compare the series itself. Results that are not positions, such as none or a selected
// element, are compared as molds.
struct SearchCase {
    const char* path;
    const char* args;
    const char* result; // "@n": the target's own series at 1-based index n; else the mold
};

// Prints the call for a failing row. It must stay in SearchCase's namespace for GoogleTest to find
// it.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.path << " " << c.args; }

class SeriesSearchTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SeriesSearchTable, Result) {
    const SearchCase& c = GetParam();
    test::CallOutcome outcome = test::call_path(series_search_natives(), c.path, c.args);
    std::string expected = c.result;
    if (expected[0] != '@') {
        EXPECT_EQ(outcome.result, expected);
        return;
    }
    // A failed search returns none, which has no series to compare, so the type is asserted first.
    // The mold is added to the message to show what came back instead.
    ASSERT_EQ(outcome.value.type, outcome.first.type) << outcome.result;
    EXPECT_EQ(outcome.value.series, outcome.first.series);
    // The cell's index counts from zero and the tables from one. For find/tail of "bc" in "abcabc"
    // the match is at index 1 and ends before index 3, which is written "@4".
    EXPECT_EQ("@" + std::to_string(outcome.value.index + 1), expected);
}

// Find returns the start of the match, /tail the position after it, and /match also the position
// after it, so "ab" matched at the head of "abc" gives "@3". A backward search skips a match at
// the position itself: from index 4 of "abcabc" it finds the "b" at index 1. A binary is found in
// a binary only by /reverse here. A /part range from an unrelated series counts what is left after
// its position, so "wxyz" moved on by two allows 2 characters.
const SearchCase string_cases[] = {
    {"find", "\"Hello\" \"LL\"", "@3"},
    {"find/case", "\"Hello\" \"LL\"", "none"},
    {"find", "\"abc\" \"\"", "@1"},
    {"find", "next \"abc\" \"\"", "@2"},
    {"find/tail", "\"abcabc\" \"bc\"", "@4"},
    {"find/last", "\"abcabc\" \"bc\"", "@5"},
    {"find/last/tail", "\"abcabc\" \"bc\"", "@7"},
    {"find/match", "\"abc\" \"ab\"", "@3"},
    {"find/match", "\"abc\" \"bc\"", "none"},
    {"find", "\"abc\" 98", "none"},
    {"find", "\"abc\" #\"B\"", "@2"},
    {"find/case", "\"abc\" #\"B\"", "none"},
    {"find", "\"abc\" b", "none"},
    {"find", "\"abc\" char!", "@1"},
    {"find", "\"a<b>\" <b>", "none"},
    {"find", "%a/b.txt \".TXT\"", "@4"},
    {"find", "next \"abcabc\" \"a\"", "@4"},
    {"find/part", "\"abcdef\" \"ef\" 4", "none"},
    {"find/part", "\"abcdef\" \"cd\" 4", "@3"},
    {"find/part", "\"abcdef\" \"a\" -1", "none"},
    {"find/part", "\"abcdef\" \"cd\" next next \"wxyz\"", "none"},
    {"find/part", "\"abcdef\" \"cd\" next next \"uvwxyz\"", "@3"},
    {"find", "#{0102} #{02}", "none"},
    {"find", "\"ab\" \"abc\"", "none"},
    {"find/reverse", "next next next next \"abcabc\" \"b\"", "@2"},
    {"find/reverse", "next next next next next next \"abcabc\" \"b\"", "@5"},
    {"find/reverse/last", "next next next next next next \"abcabc\" \"b\"", "@2"},
    {"find/reverse/tail", "next next next \"abcabc\" \"AB\"", "@3"},
    {"find/reverse/case", "next next next \"abcabc\" \"AB\"", "none"},
    {"find/reverse", "\"abc\" \"a\"", "none"},
    {"find/reverse", "next next #{0102} #{01}", "@1"},
    {"find/reverse", "next next \"ab\" 97", "none"},
    {"find", "5 5", "none"},
    {"select", "\"abc\" \"b\"", "#\"c\""},
    {"select", "\"abc\" \"c\"", "none"},
    {"select", "#{0102} #{01}", "none"},
};
INSTANTIATE_TEST_SUITE_P(Strings, SeriesSearchTable, ::testing::ValuesIn(string_cases));

// "?" needs exactly one character, so "c?" fails at the end of "abc". "*" takes any run, including
// an empty one, and takes nothing when it ends the pattern: "b*" with /tail stops right after the
// "b". /with names the run character first and the single one second, and turns wildcards on
// without /any. /part limits where a match may start, not where it ends: "c*f" starts at index 2,
// inside the limit of 3, and runs to the end of the string.
const SearchCase wildcard_cases[] = {
    {"find/any", "\"abcdef\" \"b?d\"", "@2"},
    {"find/any", "\"abcdef\" \"*e\"", "@1"},
    {"find/any/tail", "\"abcdef\" \"*e\"", "@6"},
    {"find/any/tail", "\"abcdef\" \"b*\"", "@3"},
    {"find/any/tail", "\"abcdef\" \"b*d\"", "@5"},
    {"find/any", "\"abcdef\" \"b*x\"", "none"},
    {"find/any", "\"abc\" \"\"", "@1"},
    {"find/any/tail", "\"abc\" \"c**\"", "@4"},
    {"find/any", "\"abc\" \"c?\"", "none"},
    {"find/any", "\"aXbc\" \"x?C\"", "@2"},
    {"find/any/case", "\"aXbc\" \"x?C\"", "none"},
    {"find/any/with", "\"abc\" \"a.c\" \"*.\"", "@1"},
    {"find/with", "\"a*c\" \"a*c\" \"%\"", "@1"},
    {"find/with", "\"abc\" \"%c\" \"%\"", "@1"},
    {"find/any/match", "\"abcdef\" \"b*\"", "none"},
    {"find/any/match/tail", "\"abcdef\" \"a*c\"", "@4"},
    {"find/any/last", "\"abab\" \"b\"", "@4"},
    {"find/any/part", "\"abcdef\" \"c*f\" 3", "@3"},
    {"select/any", "\"abcdef\" \"b?d\"", "#\"e\""},
};
INSTANTIATE_TEST_SUITE_P(Wildcards, SeriesSearchTable, ::testing::ValuesIn(wildcard_cases));

// A block value is sought as a run of elements, but a paren as a single element. Select returns
// the element after the whole run, so [1 b] in [a 1 b 2] gives 2, and none when nothing follows.
// Integers match equal decimals, and text ignores case unless /case is given. /match needs the
// value at the current position and returns the place after it.
const SearchCase block_cases[] = {
    {"find", "[1 2 3 2 3] [2 3]", "@2"},
    {"find/last", "[1 2 3 2 3] [2 3]", "@4"},
    {"find/tail", "[1 2 3 2 3] [2 3]", "@4"},
    {"find", "[a 1 \"x\"] string!", "@3"},
    {"find", "[1 2] 2.0", "@2"},
    {"find", "[a \"B\" #\"C\"] #\"c\"", "@3"},
    {"find", "[a \"B\"] \"b\"", "@2"},
    {"find/case", "[a \"B\"] \"b\"", "none"},
    {"find", "[A b] a", "@1"},
    {"find", "[a b] []", "@1"},
    {"find", "[a (b) c] (b)", "@2"},
    {"find", "[a b c] [b c d]", "none"},
    {"find/match", "[a b c] [b]", "none"},
    {"find/match", "next [a b c] b", "@3"},
    {"find/part", "[a b c] c 2", "none"},
    {"find/part", "[a b c] [b c] 3", "@2"},
    {"find/reverse", "next next next [a b a b] a", "@3"},
    {"find/reverse/last", "next next next [a b a b] a", "@1"},
    {"find/reverse/tail", "next next next next [a b a b] [a b]", "@5"},
    {"find", "(a b) b", "@2"},
    {"select", "[a 1 b 2] b", "2"},
    {"select", "[a 1 b] b", "none"},
    {"select", "[a 1 b 2] [1 b]", "2"},
    {"select", "[a 1 b 2] c", "none"},
    {"select", "(x 9) x", "9"},
    {"select", "5 5", "none"},
};
INSTANTIATE_TEST_SUITE_P(Blocks, SeriesSearchTable, ::testing::ValuesIn(block_cases));

// Bitsets search strings and binaries for any member byte, with no case
// folding; other text types do not take a bitset.
TEST(SeriesSearch, BitsetValues) {
    Cell dash = make_charset("-");
    Cell upper = make_charset("A");
    NativeGroup group = series_search_natives();
    auto find = [&](Cell target, Cell value, bool last) {
        // All fifteen slots start as none, which leaves every refinement unset. Slot 13 is the
        // flag for /last.
        test::CellList slots(15, make_none());
        slots[0] = target;
        slots[1] = value;
        if (last) slots[13] = make_logic(true);
        Cell out = make_none();
        for (int i = 0; i < group.count; i++) {
            if (std::string("find") == group.entries[i].name)
                group.entries[i].fn(out, slots.data(), 15);
        }
        return out.type == Type::None ? std::string("none") : "@" + std::to_string(out.index + 1);
    };
    EXPECT_EQ(find(test::value_of("\"a-b-c\""), dash, false), "@2");
    EXPECT_EQ(find(test::value_of("\"a-b-c\""), dash, true), "@4");
    // The set holds "A" and the text holds "a". Default string searches would fold the two
    // together, but a bitset compares the byte as it is.
    EXPECT_EQ(find(test::value_of("\"abc\""), upper, false), "none");
    // The hyphen is byte 2D, third in the binary. The leading zero byte checks that the search
    // runs by length and does not stop at a NUL.
    EXPECT_EQ(find(test::value_of("#{00412D}"), dash, false), "@3");
    EXPECT_EQ(find(test::value_of("%a-b"), dash, false), "none");
}

} // namespace
} // namespace tovan
