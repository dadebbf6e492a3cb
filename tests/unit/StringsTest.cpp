// Table tests of the string utilities: the trim forms and their
// precedence, split, case mapping with /part, dehex, base 2/16/64 encoding
// and decoding, shift, the join natives, and the shared views made by
// as-string and as-binary.
#include "natives/Strings.h"

#include <gtest/gtest.h>

#include "NativeCall.h"

namespace tovan {
namespace {

// Rows with an empty target column check the result alone. The few that fill it in show that the
// native returned a new string and left its argument as it was.
struct StringCase {
    const char* path;
    const char* args;
    const char* result; // molded result
    const char* target; // the first argument from its head afterwards ("" = not checked)
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.path << " " << c.args; }

class StringsTable : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringsTable, Result) {
    const StringCase& c = GetParam();
    test::CallOutcome outcome = test::call_path(string_natives(), c.path, c.args);
    EXPECT_EQ(outcome.result, c.result);
    if (*c.target) {
        EXPECT_EQ(outcome.target, c.target);
    }
}

// When forms are combined, one wins: /all over /auto, /auto over /lines, and /lines and /with over
// /head. /with removes its characters everywhere, reads them from the argument's position, and
// strips spaces as well, so "x a" without "x" gives "a". /auto drops leading blank lines and takes
// the first remaining line's indent off the others: with an indent of 2, a line indented by 4
// keeps 2 spaces. Files and blocks come back unchanged.
const StringCase trim_cases[] = {
    {"trim", "\"  a b  \"", "\"a b\"", "\"  a b  \""},
    {"trim", "\"^-^M^/ a^/\"", "\"a\"", ""},
    {"trim", "next \"x  a \"", "\"a\"", ""},
    {"trim/head", "\"  a \"", "\"a \"", ""},
    {"trim/tail", "\"  a \"", "\"  a\"", ""},
    {"trim/head/tail", "\"  a \"", "\"a\"", ""},
    {"trim", "\"   \"", "\"\"", ""},
    {"trim/all", "\" a b^/\"", "\"ab\"", ""},
    {"trim/lines", "\"a^/ b  c\"", "\"a b c\"", ""},
    {"trim/lines", "\"^/ a ^-^/ b ^/\"", "\"a b\"", ""},
    {"trim/with", "\"xaxbx\" \"x\"", "\"ab\"", ""},
    {"trim/with", "\"x a x\" #\"x\"", "\"a\"", ""},
    {"trim/with", "\"xay\" next \"xy\"", "\"xa\"", ""},
    {"trim/with/head", "\"x a\" \"x\"", "\"a\"", ""},
    {"trim/auto", "\"^/  a^/    b^/  c\"", "\"a^/  b^/c\"", ""},
    {"trim/auto", "\"^- ^M^/^-a^/^/^-c\"", "\"a^/^/c\"", ""},
    {"trim/auto", "\"  ^/ ^/\"", "\"\"", ""},
    {"trim/auto/all", "\"  a b\"", "\"ab\"", ""},
    {"trim/auto/lines", "\"  a^/  b  c\"", "\"a^/b  c\"", ""},
    {"trim/lines/head", "\" a  b \"", "\"a b\"", ""},
    {"trim", "%a", "%a", ""},
    {"trim", "[\" a\"]", "[\" a\"]", ""},
};
INSTANTIATE_TEST_SUITE_P(Trim, StringsTable, ::testing::ValuesIn(trim_cases));

// Split gives one piece more than there are delimiters, so a trailing comma adds an empty string
// and an empty input gives one empty piece. None or "" as the delimiter splits at spaces. Dehex
// leaves incomplete or invalid escapes in place. Shift goes left for positive counts and right for
// negative ones, and a distance of 64 or more returns the value as it was. Rejoin adds no spaces
// between its items, but a nested block is formed with them: "b c".
const StringCase text_cases[] = {
    {"split", "\"a,b,,c,\" #\",\"", "[\"a\" \"b\" \"\" \"c\" \"\"]", ""},
    {"split", "\"a b\" #[none]", "[\"a\" \"b\"]", ""},
    {"split", "\"a-b c\" \"-x\"", "[\"a\" \"b c\"]", ""},
    {"split", "\"a b\" \"\"", "[\"a\" \"b\"]", ""},
    {"split", "next \"a:b\" #\":\"", "[\"\" \"b\"]", ""},
    {"split", "\"\" #\",\"", "[\"\"]", ""},
    {"split", "a \"x\"", "[]", ""},
    {"split", "%a/b #\"/\"", "[]", ""},
    {"uppercase", "\"abc\"", "\"ABC\"", "\"abc\""},
    {"uppercase/part", "\"abc\" 2", "\"ABc\"", ""},
    {"uppercase/part", "\"abc\" -2", "\"abc\"", ""},
    {"uppercase/part", "\"abc\" 99", "\"ABC\"", ""},
    {"uppercase/part", "\"abcd\" \"xy\"", "\"ABcd\"", ""},
    {"uppercase", "next \"a1-z\"", "\"1-Z\"", ""},
    {"uppercase", "#\"a\"", "#\"A\"", ""},
    {"uppercase", "%file", "%file", ""},
    {"lowercase", "\"AbC\"", "\"abc\"", "\"AbC\""},
    {"lowercase", "#\"Q\"", "#\"q\"", ""},
    {"dehex", "\"a%20b%2\"", "\"a b%2\"", ""},
    {"dehex", "\"%41%4a%zz%\"", "\"AJ%zz%\"", ""},
    {"dehex", "<a%20b>", "<a%20b>", ""},
    {"shift", "1 3", "8", ""},
    {"shift", "-8 -1", "-4", ""},
    {"shift", "1 64", "1", ""},
    {"shift", "1 63", "-9223372036854775808", ""},
    {"shift", "-1 -200", "-1", ""},
    {"shift", "5 -64", "5", ""},
    {"shift", "1.5 2", "1.5", ""},
    {"entab", "\"a^-b\"", "\"a^-b\"", ""},
    {"detab/size", "\"a^-b\" 4", "\"a^-b\"", ""},
    {"rejoin", "[\"a\" 1 [b c] #\"d\"]", "\"a1b cd\"", ""},
    {"reform", "[1 \"a\" x]", "\"1 a x\"", ""},
    {"join", "\"a\" [1 2]", "\"a12\"", ""},
};
INSTANTIATE_TEST_SUITE_P(Text, StringsTable, ::testing::ValuesIn(text_cases));

// Enbase starts at a string's position but encodes a binary from its head, so "next #{FFFE}" still
// gives both bytes. An unsupported base falls back to 64. When decoding, spaces are skipped and
// digits that do not fill a byte are dropped, as with "414", while an invalid hex character counts
// as zero: "4g" becomes 40. Values that cannot be encoded or decoded give an empty result.
const StringCase base_cases[] = {
    {"enbase", "\"Man\"", "\"TWFu\"", ""},
    {"enbase", "\"Ma\"", "\"TWE=\"", ""},
    {"enbase", "\"M\"", "\"TQ==\"", ""},
    {"enbase", "\"\"", "\"\"", ""},
    {"enbase", "next \"xMan\"", "\"TWFu\"", ""},
    {"enbase", "next #{FFFE}", "\"//4=\"", ""},
    {"enbase/base", "\"AB\" 16", "\"4142\"", ""},
    {"enbase/base", "#{00FF} 16", "\"00FF\"", ""},
    {"enbase/base", "\"A\" 2", "\"01000001\"", ""},
    {"enbase/base", "\"Man\" 10", "\"TWFu\"", ""},
    {"enbase", "5", "\"\"", ""},
    {"debase", "\"TW Fu\"", "#{4D616E}", ""},
    {"debase", "\"TWE=\"", "#{4D61}", ""},
    {"debase", "\"TQ==^/\"", "#{4D}", ""},
    {"debase", "\"//4=\"", "#{FFFE}", ""},
    {"debase/base", "\"414\" 16", "#{41}", ""},
    {"debase/base", "\"4g6a\" 16", "#{406A}", ""},
    {"debase/base", "\"0100 0001\" 2", "#{41}", ""},
    {"debase/base", "\"0100000101\" 2", "#{41}", ""},
    {"debase", "#{4142}", "#{}", ""},
    {"debase", "5", "#{}", ""},
};
INSTANTIATE_TEST_SUITE_P(Bases, StringsTable, ::testing::ValuesIn(base_cases));

Cell call(const char* name, Cell arg) {
    NativeGroup group = string_natives();
    Cell out = make_none();
    for (int i = 0; i < group.count; i++) {
        // Just one slot is passed, so this helper suits natives called with a single argument and
        // no refinements.
        if (std::string(name) == group.entries[i].name) group.entries[i].fn(out, &arg, 1);
    }
    return out;
}

// The two views share one series from its head; appending through the
// string keeps a NUL after the last byte, and both views see every edit.
TEST(Strings, AsStringAndAsBinaryShareTheSeries) {
    Cell s = test::value_of("next \"abc\"");
    Cell b = call("as-binary", s);
    ASSERT_EQ(b.type, Type::Binary);
    EXPECT_EQ(b.series, s.series);
    // The string was at index 1, but its binary view starts at the head. The position is dropped
    // while the series stays the same.
    EXPECT_EQ(b.index, 0);
    b.series->bytes()[0] = 'X';
    // The edit hit byte 0, which lies before this string's position, so the mold looks untouched.
    // The next line takes a fresh view from the head to show the change, 58 being "X".
    EXPECT_EQ(mold_text(s), "\"bc\"");
    EXPECT_EQ(mold_text(call("as-binary", s)), "#{586263}");

    Cell bytes = test::value_of("#{6162}");
    Cell text = call("as-string", bytes);
    ASSERT_EQ(text.type, Type::String);
    EXPECT_EQ(text.series, bytes.series);
    series_append_byte(text.series, 'c');
    // The length is now 3, so index 3 is one past the last byte. A series that began as a binary
    // must get the terminator too once it is used as text.
    EXPECT_EQ(text.series->chars()[3], 0);
    EXPECT_EQ(mold_text(text), "\"abc\"");
    // The older binary cell sees the appended byte because the length is kept in the shared series
    // and not in the cell.
    EXPECT_EQ(mold_text(bytes), "#{616263}");
    EXPECT_EQ(mold_text(call("as-string", make_integer(5))), "5");
}

} // namespace
} // namespace tovan
