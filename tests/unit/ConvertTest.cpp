// Tables of `to` and `make` cases: a source value, a target, and the molded
// result or the raised error; plus the few results whose mold cannot tell
// them apart (tuple lengths, same-series results, untouched sources).
#include <gtest/gtest.h>

#include <string>

#include "ValueText.h"
#include "natives/Construct.h"
#include "natives/Convert.h"

namespace tovan {
namespace {

using test::call_native;
using test::value_of;
using test::values_of;

// `args` is the slot text ("integer! \"12\""), `expected` the molded result
// or "!id args" for a raised error.
struct NativeCase {
    // Text of both argument slots, target first and source second. It is loaded as script text, so
    // quotes inside it are escaped twice over in C++.
    const char* args;
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing case as its
// slot text. Without it the report would show the raw bytes of the two pointers.
void PrintTo(const NativeCase& c, std::ostream* os) { *os << c.args; }

// TEST_P binds to a class name, so the three `to` tables share this one fixture and the `make`
// table needs another.
class ToTable : public ::testing::TestWithParam<NativeCase> {};

// One text comparison covers both outcomes, since an error arrives as "!id args". A case that
// should raise but returns a value therefore fails as well.
TEST_P(ToTable, Result) {
    EXPECT_EQ(call_native(convert_natives(), "to", GetParam().args), GetParam().expected);
}

// Text is read up to its first unusable character, so "12abc" gives 12. Text with no leading
// number raises for integer! but gives 0.0 for decimal!. Integers saturate at the 64-bit ends
// instead of wrapping, and decimals are cut towards zero, -3.7 giving -3. A char! keeps the low
// byte of an integer: 321 - 256 = 65, "A". Times count in seconds, 1:00:30 being 3600 + 30 = 3630.
// Dates count days from 1-Jan-1970, so -1 is the day before. Day 30 of February 2024 runs on to 1
// March, whereas month 13 or year 10000 raises.
const NativeCase scalar_cases[] = {
    {"logic! 0", "true"},
    {"logic! \"\"", "true"},
    {"integer! \"12abc\"", "12"},
    {"integer! \"  -7 apples\"", "-7"},
    {"integer! \"abc\"", "!invalid-arg to-integer abc"},
    {"integer! next \"x\"", "!invalid-arg to-integer "},
    {"integer! \"99999999999999999999\"", "9223372036854775807"},
    {"integer! \"-99999999999999999999\"", "-9223372036854775808"},
    {"integer! -3.7", "-3"},
    {"integer! 1e300", "9223372036854775807"},
    {"integer! $12.3456", "12"},
    {"integer! 1:00:30", "3630"},
    {"integer! #\"A\"", "65"},
    {"integer! 3x4", "3"},
    {"integer! 1.2.3", "0"},
    {"integer! %12", "0"},
    {"decimal! 3", "3.0"},
    {"decimal! \" -1.5e3xyz\"", "-1500.0"},
    {"decimal! \"2.\"", "2.0"},
    {"decimal! \"e5\"", "0.0"},
    {"decimal! \"inf\"", "0.0"},
    {"decimal! 0:00:01.5", "1.5"},
    {"decimal! $1.25", "1.25"},
    {"decimal! #\"a\"", "0.0"},
    {"char! 321", "#\"A\""},
    {"char! \"bc\"", "#\"b\""},
    {"char! next \"b\"", "#\"^@\""},
    {"char! 65.0", "#\"^@\""},
    {"money! 0.125", "$0.13"},
    {"money! 3", "$3.00"},
    {"money! -0.125", "-$0.13"},
    {"money! \"5\"", "$0.00"},
    {"time! 90", "0:01:30"},
    {"time! -1.5", "-0:00:01.5"},
    {"time! 0.9999999999", "0:00:01"},
    {"time! \"bad\"", "0:00"},
    {"time! \"  1:30 x\"", "1:30"},
    {"time! 1-Jan-2000", "0:00"},
    {"date! 11017", "1-Mar-2000"},
    {"date! -1", "31-Dec-1969"},
    {"date! \"29-Feb-2000/10:00\"", "29-Feb-2000/10:00"},
    {"date! \"tomorrow\"", "1-Jan-1970"},
    {"date! [1 1 2000 10:00 2:00]", "1-Jan-2000/10:00+2:00"},
    {"date! [2024 2 30]", "1-Mar-2024"},
    {"date! [1 13 2024]", "!invalid-arg date"},
    {"date! [1 1 10000]", "!invalid-arg date"},
    {"date! [1 1 2000 5]", "!invalid-arg date"},
    {"date! [1 1 2000 1:00 1:00 1:00]", "!invalid-arg date"},
    {"date! [1 1]", "!invalid-arg date"},
    {"date! 1.5", "1-Jan-1970"},
};
// The prefix keeps this table's test names apart from the other ToTable instantiations, so each
// must differ. Cases are named by position, which means that a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Scalars, ToTable, ::testing::ValuesIn(scalar_cases));

// Tuple parts from text or a block clamp to 0..255, so 300 gives 255 and -5 gives 0, but a pair's
// parts wrap: 260 - 256 = 4. A number fills four bytes, high byte first: 66051 = 1 * 65536 + 2 *
// 256 + 3 gives 0.1.2.3. A fourth byte of 255 shortens the tuple to three parts, both for 255 and
// for #{010203FF}. Ten parts is the limit; text drops the eleventh while a block raises. Decimals
// round here, 2.5 becoming 3, and a single value fills both halves of a pair.
const NativeCase tuple_pair_cases[] = {
    {"tuple! \"1.2\"", "1.2.0"},
    {"tuple! \"300.-5.7.8\"", "255.0.7.8"},
    {"tuple! \"1.2.3.4.5.6.7.8.9.10.11\"", "1.2.3.4.5.6.7.8.9.10"},
    {"tuple! \"1.2.x\"", "1.2.0"},
    {"tuple! 1", "0.0.0.1"},
    {"tuple! 255", "0.0.0"},
    {"tuple! 66051.4", "0.1.2.3"},
    {"tuple! #\"a\"", "0.0.0.97"},
    {"tuple! 3x260", "3.4.0"},
    {"tuple! #{0102}", "1.2.0"},
    {"tuple! #{01020304}", "1.2.3.4"},
    {"tuple! #{010203FF}", "1.2.3"},
    {"tuple! [7]", "7.0.0"},
    {"tuple! [300 -5 2.5 #\"A\" x]", "255.0.3.65.0"},
    {"tuple! [1 2 3 4 5 6 7 8 9 10 11]", "!out-of-range 11"},
    {"tuple! none", "0.0.0.0"},
    {"pair! \"10x20\"", "10x20"},
    {"pair! \"7\"", "7x7"},
    {"pair! \"3X-4\"", "3x-4"},
    {"pair! [3]", "3x3"},
    {"pair! [1.5 #\"a\" 9]", "2x97"},
    {"pair! []", "0x0"},
    {"pair! 2.5", "3x3"},
    {"pair! #\"a\"", "97x97"},
    {"pair! 1.2.3", "1x2"},
    {"pair! 1:00", "0x0"},
};
INSTANTIATE_TEST_SUITE_P(TuplesAndPairs, ToTable, ::testing::ValuesIn(tuple_pair_cases));

// A target with no conversion of its own, such as image! or the plain value 5, hands the source
// back. Splitting text into a path drops empty pieces, so "a//b/2/" has three parts. Text loaded
// into a block loses its script header. An integer becomes binary through its text, 12 giving the
// bytes 31 32, whereas a tuple gives its parts as bytes. Bitsets number bits from the low end of
// each byte: "a" is 97 = 12 * 8 + 1, hence 02 in byte 12. A string given to `to bitset!` sets no
// bits, unlike the same string given to `make`.
const NativeCase series_cases[] = {
    {"string! 1.2.3", "\"1.2.3\""},
    {"string! [1 [2] \"a\"]", "\"1 2 a\""},
    {"string! %a/b", "\"a/b\""},
    {"binary! next \"abc\"", "#{6263}"},
    {"binary! #\"a\"", "#{61}"},
    {"binary! 1.2.3", "#{010203}"},
    {"binary! 12", "#{3132}"},
    {"block! \"a [b] 1\"", "[a [b] 1]"},
    {"block! {TOVAN [title: \"x\"] a}", "[a]"},
    {"block! #{3120}", "[1\n]"},
    {"block! 5", "[5]"},
    {"block! (1 2)", "[(1 2)]"},
    {"paren! [1 2]", "(1 2)"},
    {"paren! 3", "(3)"},
    {"word! \"hello world\"", "hello world"},
    {"word! x:", "x"},
    {"word! 12", "12"},
    {"set-word! \"x\"", "x:"},
    {"get-word! 'g", ":g"},
    {"lit-word! /r", "'r"},
    {"refinement! 12", "/12"},
    {"path! \"a//b/2/\"", "a/b/2"},
    {"path! \"1a/-1\"", "1a/-1"},
    {"set-path! [a b]", "a/b:"},
    {"get-path! next [a b c]", ":b/c"},
    {"lit-path! 'w", "'w"},
    {"path! 5", ""},
    {"file! \"a b\"", "%a b"},
    {"file! 12", "%12"},
    {"url! \"http://x\"", "http://x"},
    {"email! 'a", "'a"},
    {"issue! \"abc\"", "#abc"},
    {"tag! <b>", "<<b>>"},
    {"bitset! \"abc\"",
     "make bitset! #{\n0000000000000000000000000000000000000000000000000000000000000000\n}"},
    {"bitset! [#\"a\"]",
     "make bitset! #{\n0000000000000000000000000200000000000000000000000000000000000000\n}"},
    {"datatype! \"integer!\"", "integer!"},
    {"datatype! \"DECIMAL!\"", "decimal!"},
    {"datatype! \"port!\"", "none!"},
    {"datatype! \"nonsense\"", "none!"},
    {"image! 5", "5"},
    {"none! 5", "5"},
    {"function! \"x\"", "\"x\""},
    {"5 \"x\"", "\"x\""},
};
INSTANTIATE_TEST_SUITE_P(Series, ToTable, ::testing::ValuesIn(series_cases));

class MakeTable : public ::testing::TestWithParam<NativeCase> {};

// The same check as for `to`, run on the natives from construct_natives.
TEST_P(MakeTable, Result) {
    EXPECT_EQ(call_native(construct_natives(), "make", GetParam().args), GetParam().expected);
}

// Here `make` parts from `to`: "5" gives integer 0, and a number given for a string or block asks
// for room, so the result is empty. A time needs three parts: [1.5 #"a" x] is 2 hours, 97 minutes
// and 0 seconds, or 3:37. Date blocks accept the year first or last. In a bitset, "a" - "c" sets
// bits 97 to 99, 0E in byte 12; a reversed range sets nothing, and a dash after a binary makes no
// range. An example value such as [a] stands for its type and its content is not copied.
const NativeCase make_cases[] = {
    {"integer! \"5\"", "0"},
    {"integer! 7", "7"},
    {"decimal! 7", "0.0"},
    {"tuple! [1 2 3]", "1.2.3"},
    {"pair! \"1x2\"", "1x2"},
    {"string! 10", "\"\""},
    {"string! next \"abc\"", "\"bc\""},
    {"string! 1.5", "\"1.5\""},
    {"binary! 10", "#{}"},
    {"binary! \"ab\"", "#{6162}"},
    {"binary! 1.2.3", "#{}"},
    {"block! 10", "[]"},
    {"block! (1)", "[(1)]"},
    {"word! \"w\"", "w"},
    {"set-word! 'w", "w:"},
    {"file! next \"ab\"", "%b"},
    {"time! [1 2 3]", "1:02:03"},
    {"time! [1.5 #\"a\" x]", "3:37"},
    {"time! [1 2]", "0:00"},
    {"time! 3600", "0:00"},
    {"time! 1:00", "1:00"},
    {"date! [2024 2 30]", "1-Mar-2024"},
    {"date! [30 2 2024]", "1-Mar-2024"},
    {"date! [1 13 2024]", "!invalid-arg date"},
    {"date! 5", "1-Jan-1970"},
    {"bitset! \"ab\"",
     "make bitset! #{\n0000000000000000000000000600000000000000000000000000000000000000\n}"},
    {"bitset! [#\"a\" - #\"c\" #\"x\"]",
     "make bitset! #{\n0000000000000000000000000E00000100000000000000000000000000000000\n}"},
    {"bitset! [#\"c\" - #\"a\"]",
     "make bitset! #{\n0000000000000000000000000000000000000000000000000000000000000000\n}"},
    {"bitset! [\"a\" #{20} - #\"b\"]",
     "make bitset! #{\n0000000001000000000000000600000000000000000000000000000000000000\n}"},
    {"bitset! 65",
     "make bitset! #{\n0000000000000000000000000000000000000000000000000000000000000000\n}"},
    {"[a] 100", "[]"},
    {"(a) 0", "()"},
    {"\"abc\" 100", "\"\""},
    {"#{01} 9999999999999", "!no-memory"}, // no series can hold that many
    {"5 [a]", "5"},
    {"money! 5", "money!"},
    {"char! 65", "char!"},
    {"image! 99999999x99999999", "!no-memory"},
    {"routine! [] none", "!invalid-arg routine!"},
    {"struct! []", "!native-not-implemented make struct!"},
};
INSTANTIATE_TEST_SUITE_P(Make, MakeTable, ::testing::ValuesIn(make_cases));

// Finds a native by name and returns its raw result cell, for checks on length, series and
// position that molded text would hide. The slots are taken by value, so a native that overwrites
// a slot leaves the caller's list as it was.
Cell run_native(NativeGroup group, const char* name, test::CellList slots) {
    for (int i = 0; i < group.count; i++) {
        // Wrapping one side in std::string compares the characters; two bare pointers would
        // compare addresses.
        if (std::string(group.entries[i].name) != name) continue;
        // Starting from none gives a defined result even if the native leaves `out` unwritten.
        Cell out = make_none();
        group.entries[i].fn(out, slots.data(), static_cast<int>(slots.size()));
        return out;
    }
    // ADD_FAILURE records the failure and carries on, because the fatal ASSERT macros cannot be
    // used in a function that returns a value.
    ADD_FAILURE() << "no native " << name;
    return make_none();
}

// none!, unset! and logic! values, which the text loader gives as words.
TEST(Convert, LogicAndNone) {
    // Calls convert_to directly with cells built in C++, bypassing the loader and the native.
    auto to = [](Type target, const Cell& v) {
        Cell out;
        convert_to(out, target, v);
        return mold_text(out);
    };
    EXPECT_EQ(to(Type::Logic, make_none()), "false");
    EXPECT_EQ(to(Type::Logic, make_unset()), "false");
    EXPECT_EQ(to(Type::Logic, make_logic(false)), "false");
    EXPECT_EQ(to(Type::Logic, make_logic(true)), "true");
    EXPECT_EQ(to(Type::Integer, make_logic(true)), "1");
    EXPECT_EQ(to(Type::Integer, make_logic(false)), "0");
    // Money counts in ten-thousandths, so -129900 is -12.99, and it is cut towards zero to -12,
    // not rounded to -13.
    EXPECT_EQ(to(Type::Integer, make_money(-129900)), "-12");
    EXPECT_EQ(to(Type::Money, make_none()), "$0.00");
    EXPECT_EQ(to(Type::Time, make_none()), "0:00");
    EXPECT_EQ(to(Type::String, make_none()), "\"none\"");
    EXPECT_EQ(to(Type::Block, make_none()), "[none]");
    // Converting to none! changes nothing: the source comes back, not a none value.
    EXPECT_EQ(to(Type::None, make_integer(5)), "5");
}

// Tuples of length 0 and 3 mold alike; the length is what differs.
TEST(Convert, TupleLengths) {
    // Text without any number yields no parts at all, although "1.2.x" in the table above does
    // mold with its leading parts kept.
    EXPECT_EQ(run_native(convert_natives(), "to", values_of("tuple! \"abc\"")).count, 0);
    EXPECT_EQ(run_native(convert_natives(), "to", values_of("tuple! []")).count, 0);
    EXPECT_EQ(run_native(convert_natives(), "to", values_of("tuple! 255")).count, 3);
    EXPECT_EQ(run_native(convert_natives(), "to", values_of("tuple! 1")).count, 4);
    EXPECT_EQ(run_native(convert_natives(), "to", values_of("tuple! [1 2 3 4 5]")).count, 5);
}

// These conversions hand back their argument itself: same series, same
// position, no copy.
TEST(Convert, IdentityResults) {
    // Each pair is the native's name and its slot text. Cases with `next` start past the head, so
    // that a result reset to the head would be caught by the index check.
    const char* cases[][2] = {
        {"to", "block! next [1 2]"},   {"to", "string! next \"ab\""}, {"to", "binary! #{01}"},
        {"make", "block! [1]"},        {"make", "binary! #{01}"},     {"to", "file! %a"},
        {"to", "bitset! make-bitset"}, {"to", "url! http://x"},
    };
    for (const auto& c : cases) {
        test::CellList slots = values_of(c[1]);
        // The word make-bitset is a placeholder: it is the one source here that loads as a word,
        // and it is swapped for a real bitset before the call.
        if (slots[1].type == Type::Word) slots[1] = make_charset("a");
        NativeGroup group = std::string(c[0]) == "to" ? convert_natives() : construct_natives();
        Cell out = run_native(group, c[0], slots);
        EXPECT_EQ(out.type, slots[1].type) << c[1];
        // Comparing series pointers, not content, is what tells the argument itself from an equal
        // copy.
        EXPECT_EQ(out.series, slots[1].series) << c[1];
        EXPECT_EQ(out.index, slots[1].index) << c[1];
    }
}

// Conversions never change their source: a string split into a path, a
// block turned into a paren, a string loaded into a block.
TEST(Convert, SourceUnchanged) {
    for (const char* text : {"path! \"a//b/2/\"", "paren! [1 2]", "block! \"a b\"",
                             "tuple! \"1.2.3\"", "pair! [1 2]", "word! \"w\""}) {
        test::CellList slots = values_of(text);
        // Molded before the call, as the slot cell shares its series with whatever the native
        // receives; an edit made in place would show up in the second mold.
        std::string before = mold_text(slots[1]);
        run_native(convert_natives(), "to", slots);
        EXPECT_EQ(mold_text(slots[1]), before) << text;
    }
}

// The to- natives convert like `to` with their datatype.
TEST(Convert, ToNativesMatchTo) {
    // Hash, list, map and typeset natives are expected to match block!, so those four names are
    // checked against the same target.
    const char* pairs[][2] = {
        {"to-integer", "integer!"},   {"to-tuple", "tuple!"}, {"to-pair", "pair!"},
        {"to-money", "money!"},       {"to-time", "time!"},   {"to-path", "path!"},
        {"to-hash", "block!"},        {"to-list", "block!"},  {"to-map", "block!"},
        {"to-typeset", "block!"},     {"to-issue", "issue!"}, {"to-lit-word", "lit-word!"},
        {"to-datatype", "datatype!"},
    };
    for (const auto& p : pairs) {
        // A string, an integer, a block and a decimal against 13 natives make 52 comparisons. Some
        // of these may raise, and then the error texts have to match too.
        for (const char* value : {"\"12.5\"", "7", "[a b]", "2.5"}) {
            std::string via_to =
                call_native(convert_natives(), "to", std::string(p[1]) + " " + value);
            EXPECT_EQ(call_native(convert_natives(), p[0], value), via_to) << p[0] << " " << value;
        }
    }
}

} // namespace
} // namespace tovan
