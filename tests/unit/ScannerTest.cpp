// Scanner cases: each text loads to values whose type and payload are checked.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/Calendar.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "text/Scanner.h"

using namespace tovan;

namespace {

// Checks the scanner by loading short texts and looking at the cells that come out. Most cases are
// table rows: ScanTest loads the text, takes the first value, compares its type and then runs the
// row's check on the payload. The small builders such as str, integer and date_of make those
// checks, and each knows which cell fields hold its kind of value. The separate tests at the end
// cover what a single value cannot show: where values split, nesting, comments, headers and the
// cursor of scan_value.
Cell load(const std::string& text) { return load_block(text.data(), text.size()); }

// The expectation is non-fatal because gtest's fatal assertions need a void function. On an empty
// result an unset cell is returned, so at(0) is not read and the caller can still compare the
// type.
Cell first(const std::string& text) {
    Cell b = load(text);
    EXPECT_GE(b.series->length, 1) << text;
    return b.series->length ? *b.series->at(0) : make_unset();
}

// Reads from the cell's index to the tail. The explicit length keeps embedded zero bytes, which
// the ^@ case relies on.
std::string text_of(const Cell& v) {
    return std::string(v.series->chars() + v.index, static_cast<size_t>(v.series->length - v.index));
}

// Unlike text_of, this takes the whole series and ignores the cell's index.
std::string bytes_of(const Cell& v) {
    return std::string(reinterpret_cast<const char*>(v.series->bytes()), static_cast<size_t>(v.series->length));
}

std::string name_of(const Cell& v) { return v.symbol->name; }

// A null check means that the type alone is tested, as for none.
struct ScanCase {
    const char* text;
    Type type;
    std::function<void(const Cell&)> check;
};

// gtest finds this by argument lookup and shows the scanned text as the parameter in its reports.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.text; }

class ScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, Reads) {
    const ScanCase& c = GetParam();
    Cell v = first(c.text);
    // Fatal, because the check that follows reads fields that are meaningful for the expected
    // type.
    ASSERT_EQ(v.type, c.type) << c.text << " gave " << type_name(v.type);
    if (c.check) c.check(v);
}

// The expected value is captured by copy, since the returned lambda is stored in the table and
// runs long after this call has ended. The other builders do the same.
auto str(std::string expected) {
    return [=](const Cell& v) { EXPECT_EQ(text_of(v), expected); };
}
auto bin(std::string expected) {
    return [=](const Cell& v) { EXPECT_EQ(bytes_of(v), expected); };
}
// Integers, characters, logic values and money all keep their payload in c, so one builder serves
// them all. Money counts ten-thousandths: $1.50 is 15000.
auto integer(int64_t expected) {
    return [=](const Cell& v) { EXPECT_EQ(v.c, expected); };
}
auto decimal(double expected) {
    return [=](const Cell& v) { EXPECT_DOUBLE_EQ(v.dec, expected); };
}
auto named(const char* expected) {
    return [=](const Cell& v) { EXPECT_EQ(name_of(v), expected); };
}
// Whole seconds and the fraction are held apart: 12:30:15.5 is 45015 seconds and 500000000
// nanoseconds.
auto time_of(int64_t secs, int32_t nanos) {
    return [=](const Cell& v) {
        EXPECT_EQ(v.b, secs);
        EXPECT_EQ(v.aux, nanos);
    };
}
auto tuple_of(std::vector<int> parts) {
    return [=](const Cell& v) {
        // The count has to match first, because the loop indexes the cell's bytes by the expected
        // size.
        ASSERT_EQ(v.count, parts.size());
        for (size_t i = 0; i < parts.size(); i++) EXPECT_EQ(v.tuple_bytes()[i], parts[i]);
    };
}
// The date is a day number in c, the time is seconds in b, and the zone is minutes in a, so +8:00
// is 480. The flag tells a date at midnight from a date without a time, as both have 0 seconds.
auto date_of(int64_t y, int m, int d, bool has_time, int64_t secs, int64_t zone) {
    return [=](const Cell& v) {
        EXPECT_EQ(v.c, days_from_civil(y, m, d));
        EXPECT_EQ((v.flags & CellHasTime) != 0, has_time);
        EXPECT_EQ(v.b, secs);
        EXPECT_EQ(v.a, zone);
    };
}
auto path_of(std::vector<std::pair<Type, std::string>> segs) {
    return [=](const Cell& v) {
        ASSERT_EQ(v.series->length, static_cast<int64_t>(segs.size()));
        for (size_t i = 0; i < segs.size(); i++) {
            const Cell& s = *v.series->at(static_cast<int64_t>(i));
            EXPECT_EQ(s.type, segs[i].first);
            // Expected segments are given as text, so an integer segment is converted before
            // comparing, while word segments are compared by symbol name.
            if (s.type == Type::Integer) EXPECT_EQ(std::to_string(s.c), segs[i].second);
            else EXPECT_EQ(name_of(s), segs[i].second);
        }
    };
}

// Escapes take a name, a hex code or a single character: ^(tab), ^(41) for A, ^a for byte 1. An
// unknown name loses just its caret, so ^(zz)x reads as (zz)x. A missing closing quote still gives
// a string. Six hex digits after # make a tuple and four make an issue. Binary skips spaces and
// lets a last lone digit stand for a byte, so 0a0B c gives 0a 0b 0c. Money rounds to its last
// unit: $-0.00005 becomes -1.
INSTANTIATE_TEST_SUITE_P(
    Literals, ScanTest,
    testing::Values(
        ScanCase{"\"a^/b\"", Type::String, str("a\nb")},
        ScanCase{"{a{b}c}", Type::String, str("a{b}c")},
        ScanCase{"{a^}b}", Type::String, str("a}b")},
        ScanCase{"\"unterminated", Type::String, str("unterminated")},
        ScanCase{"\"^(tab)^(41)^(LINE)^(zz)x\"", Type::String, str("\tA\n(zz)x")},
        ScanCase{"\"^a^Z^@^~^q\"", Type::String, str(std::string("\x01\x1a\0\x7f\x11", 5))},
        ScanCase{"#\"^(tab)\"", Type::Char, integer(9)},
        ScanCase{"#\"^-\"", Type::Char, integer(9)},
        ScanCase{"#\"^(41)\"", Type::Char, integer('A')},
        ScanCase{"#\"\"", Type::Char, integer(0)},
        ScanCase{"#FF8000", Type::Tuple, tuple_of({255, 128, 0})},
        ScanCase{"#FF80", Type::Issue, str("FF80")},
        ScanCase{"#", Type::Issue, str("")},
        ScanCase{"#{0a0B c}", Type::Binary, bin("\x0a\x0b\x0c")},
        ScanCase{"64#{SGVsbG8=}", Type::Binary, bin("Hello")},
        ScanCase{"#[none]", Type::None, nullptr},
        ScanCase{"#[true]", Type::Logic, integer(1)},
        ScanCase{"#[other]", Type::Issue, str("other")},
        ScanCase{"%dir/file.txt", Type::File, str("dir/file.txt")},
        ScanCase{"<a href=x>", Type::Tag, str("a href=x")},
        ScanCase{"$1.50", Type::Money, integer(15000)},
        ScanCase{"$-0.00005", Type::Money, integer(-1)},
        ScanCase{"http://example.com/a", Type::Url, str("http://example.com/a")},
        ScanCase{"mailto:joe@example.com", Type::Email, str("mailto:joe@example.com")},
        ScanCase{"joe@example.com", Type::Email, str("joe@example.com")}));

// Out-of-range parts are clamped: a tuple part of 300 becomes 255, and integers stop at the 64-bit
// limits. A fractional pair part is rounded, so 10x2.5 holds 10 and 3. Clock times become seconds:
// 12:00AM is 0 and 1:00PM is 46800. In the dated rows 16:39:07 is 57600 + 2340 + 7 = 59947, and
// the zone -8:00 is -480 minutes.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ScanTest,
    testing::Values(
        ScanCase{"42", Type::Integer, integer(42)},
        ScanCase{"-7", Type::Integer, integer(-7)},
        ScanCase{"99999999999999999999", Type::Integer, integer(INT64_MAX)},
        ScanCase{"-99999999999999999999", Type::Integer, integer(INT64_MIN)},
        ScanCase{"-9223372036854775807", Type::Integer, integer(-INT64_MAX)},
        ScanCase{"1.2.3", Type::Tuple, tuple_of({1, 2, 3})},
        ScanCase{"1.2.3.4.5.6.7.8.9.10", Type::Tuple, tuple_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        ScanCase{"1.300.3", Type::Tuple, tuple_of({1, 255, 3})},
        ScanCase{"1.2", Type::Decimal, decimal(1.2)},
        ScanCase{"1.", Type::Decimal, decimal(1.0)},
        ScanCase{".5", Type::Decimal, decimal(0.5)},
        ScanCase{"-.5", Type::Decimal, decimal(-0.5)},
        ScanCase{"1.5e3", Type::Decimal, decimal(1500.0)},
        ScanCase{"2e-2", Type::Decimal, decimal(0.02)},
        ScanCase{"10x20", Type::Pair, [](const Cell& v) { EXPECT_EQ(v.b, 10); EXPECT_EQ(v.c, 20); }},
        ScanCase{"10x2.5", Type::Pair, [](const Cell& v) { EXPECT_EQ(v.b, 10); EXPECT_EQ(v.c, 3); }},
        ScanCase{"-3x-4", Type::Pair, [](const Cell& v) { EXPECT_EQ(v.b, -3); EXPECT_EQ(v.c, -4); }},
        ScanCase{"12:30", Type::Time, time_of(45000, 0)},
        ScanCase{"12:30:15.5", Type::Time, time_of(45015, 500000000)},
        ScanCase{"12:00AM", Type::Time, time_of(0, 0)},
        ScanCase{"1:00PM", Type::Time, time_of(13 * 3600, 0)},
        ScanCase{"-1:30", Type::Time, time_of(-1800, 0)},
        // Parts too large for 64 bits saturate the whole value, never wrap.
        ScanCase{"99999999999999999999:00", Type::Time, time_of(INT64_MAX, 0)},
        ScanCase{"-99999999999999999999:00", Type::Time, time_of(INT64_MIN, 0)},
        ScanCase{"1:99999999999999999999", Type::Time, time_of(INT64_MAX, 0)},
        ScanCase{"1-Jan-2000/99999999999999999999:00", Type::Date, date_of(2000, 1, 1, true, INT64_MAX, 0)},
        ScanCase{"1-Jan-2000/1:00+99999999999999999999", Type::Date, date_of(2000, 1, 1, true, 3600, INT64_MAX)},
        ScanCase{"15-Jan-2011", Type::Date, date_of(2011, 1, 15, false, 0, 0)},
        ScanCase{"15/jan/2011", Type::Date, date_of(2011, 1, 15, false, 0, 0)},
        ScanCase{"2011-01-15", Type::Date, date_of(2011, 1, 15, false, 0, 0)},
        ScanCase{"15-January-2011", Type::Date, date_of(0, 1, 15, false, 0, 0)},
        ScanCase{"2011-01-15T10:30:00Z", Type::Date, date_of(2011, 1, 15, true, 37800, 0)},
        ScanCase{"15-Jan-2011/10:30+8:00", Type::Date, date_of(2011, 1, 15, true, 37800, 480)},
        ScanCase{"1-Jan-2011/16:39:07-8:00", Type::Date, date_of(2011, 1, 1, true, 59947, -480)},
        ScanCase{"1-Jan-2000/1:00+0800", Type::Date, date_of(2000, 1, 1, true, 3600, 48000)}));

// A trailing colon outranks a leading mark, so 'a: and :a: are both set-words named a. A colon
// inside a word stays part of it, and a mark standing alone is a word. For paths the outer mark
// picks the path type, while marks on later segments belong to those segments, as in a/:b/'c. An
// empty segment is dropped, so a//b has two parts. After a leading slash the whole rest is one
// refinement name.
INSTANTIATE_TEST_SUITE_P(
    Words, ScanTest,
    testing::Values(
        ScanCase{"abc", Type::Word, named("abc")},
        ScanCase{"a:b", Type::Word, named("a:b")},
        ScanCase{"a:", Type::SetWord, named("a")},
        ScanCase{":a", Type::GetWord, named("a")},
        ScanCase{"'a", Type::LitWord, named("a")},
        ScanCase{"'a:", Type::SetWord, named("a")},
        ScanCase{":a:", Type::SetWord, named("a")},
        ScanCase{"::a", Type::Word, named("::a")},
        ScanCase{"'", Type::Word, named("'")},
        ScanCase{":", Type::Word, named(":")},
        ScanCase{"/", Type::Word, named("/")},
        ScanCase{"//", Type::Word, named("//")},
        ScanCase{"<=", Type::Word, named("<=")},
        ScanCase{"<", Type::Word, named("<")},
        ScanCase{"$", Type::Word, named("$")},
        ScanCase{"/a/b", Type::Refinement, named("a/b")},
        ScanCase{"/local", Type::Refinement, named("local")},
        ScanCase{"}", Type::None, nullptr},
        ScanCase{"a/b/2", Type::Path,
                 path_of({{Type::Word, "a"}, {Type::Word, "b"}, {Type::Integer, "2"}})},
        ScanCase{"a//b", Type::Path, path_of({{Type::Word, "a"}, {Type::Word, "b"}})},
        ScanCase{":a/b", Type::GetPath, path_of({{Type::Word, "a"}, {Type::Word, "b"}})},
        ScanCase{"a/b:", Type::SetPath, path_of({{Type::Word, "a"}, {Type::Word, "b"}})},
        ScanCase{"'a/b", Type::LitPath, path_of({{Type::Word, "a"}, {Type::Word, "b"}})},
        ScanCase{"a/:b/'c", Type::Path,
                 path_of({{Type::Word, "a"}, {Type::GetWord, "b"}, {Type::LitWord, "c"}})}));

TEST(Scanner, NumbersEndWhereTheirSyntaxEnds) {
    Cell b = load("12abc 1,5");
    // No space is needed between values: 12abc splits into 12 and abc, and the comma starts a word
    // of its own. The length check guards the indexed reads below.
    ASSERT_EQ(b.series->length, 4);
    EXPECT_EQ(b.series->at(0)->c, 12);
    EXPECT_EQ(name_of(*b.series->at(1)), "abc");
    EXPECT_EQ(b.series->at(2)->c, 1);
    EXPECT_EQ(name_of(*b.series->at(3)), ",5");
}

TEST(Scanner, OnlyBase64HasAPrefixedBinary) {
    Cell b = load("2#{0101}");
    // The 2 is read as an ordinary integer, and #{0101} follows as hex, giving two bytes of value
    // 1.
    ASSERT_EQ(b.series->length, 2);
    EXPECT_EQ(b.series->at(0)->type, Type::Integer);
    EXPECT_EQ(bytes_of(*b.series->at(1)), "\x01\x01");
}

TEST(Scanner, NestingAndStrayClosers) {
    Cell b = load("1 ] 2");
    // A closer with no open list ends the load, so the 2 after it is not read.
    EXPECT_EQ(b.series->length, 1);
    // any closer ends the innermost open list
    Cell n = load("[a (b [c)] d");
    ASSERT_EQ(n.series->length, 1);
    const Cell& outer = *n.series->at(0);
    ASSERT_EQ(outer.type, Type::Block);
    // The ) closes the block around c, the ] then closes the paren, and d lands in the outer
    // block, which ends with the input. The outer block thus holds a, the paren and d, and the
    // paren holds b and the inner block.
    ASSERT_EQ(outer.series->length, 3);
    const Cell& paren = *outer.series->at(1);
    ASSERT_EQ(paren.type, Type::Paren);
    EXPECT_EQ(paren.series->length, 2);
    // The series returned by the load carries this flag, while the block nested in it does not.
    EXPECT_TRUE(n.series->flags & SeriesLineEnd);
    EXPECT_FALSE(outer.series->flags & SeriesLineEnd);
}

TEST(Scanner, CommentsAndControlBytes) {
    Cell b = load("1 ; two\n3 \x0c");
    // The comment ends at the newline, so 3 is still read. The form feed is not skipped as blank
    // space but becomes a word.
    ASSERT_EQ(b.series->length, 3);
    EXPECT_EQ(b.series->at(1)->c, 3);
    EXPECT_EQ(b.series->at(2)->type, Type::Word);
}

TEST(Scanner, HeaderRule) {
    LoadResult r = load_text("tovan [title: \"x\"] print 1", 26);
    EXPECT_TRUE(r.has_header);
    // The header word and its block are taken out of the result, leaving print and 1.
    EXPECT_EQ(r.block.series->length, 2);
    EXPECT_EQ(r.header.type, Type::Block);
    LoadResult upper = load_text("TOVAN [] 5", 10);
    EXPECT_TRUE(upper.has_header);
    EXPECT_EQ(upper.block.series->length, 1);
    // Without a block after it the word is ordinary content, and both values stay in the result.
    LoadResult none = load_text("tovan 5", 7);
    EXPECT_FALSE(none.has_header);
    EXPECT_EQ(none.block.series->length, 2);
}

TEST(Scanner, DeepNestingDoesNotExhaustTheStack) {
    // None of the brackets is closed, so the end of the input has to finish all 200000 levels. The
    // result is a single block at the top.
    std::string deep(200000, '[');
    Cell b = load(deep);
    EXPECT_EQ(b.series->length, 1);
}

TEST(Scanner, ScanValueAdvancesAndStops) {
    const char* text = "a ) b";
    const char* cursor = text;
    const char* end = text + std::strlen(text);
    EXPECT_EQ(scan_value(cursor, end).type, Type::Word);
    // An unset result stands for a closer as well as for the end of input. The closer is consumed,
    // since the next call returns b; comparing the cursor with the end tells the two apart.
    EXPECT_EQ(scan_value(cursor, end).type, Type::Unset);
    EXPECT_EQ(scan_value(cursor, end).type, Type::Word);
    EXPECT_EQ(scan_value(cursor, end).type, Type::Unset);
    EXPECT_EQ(cursor, end);
}

} // namespace
