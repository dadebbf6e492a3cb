// Table tests of the molder: each case builds a value from cell constructors
// and checks its molded and formed text, covering per-type text, escaping,
// string forms, blocks, paths, objects, times, dates and the binary bases.
#include "text/Molder.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/Calendar.h"
#include "core/Context.h"
#include "core/Function.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "platform/Memory.h"

namespace tovan {
namespace {

// The type decides the decoration around one and the same name: "a" as a set-word molds as a:, as
// a get-word as :a.
Cell word(Type t, const char* name) { return make_word(t, intern(name)); }

// The 8 passed to make_block is room and not a length, as the empty path cases below show. With
// `t` the same items become a paren or a path.
Cell block_of(std::initializer_list<Cell> items, Type t = Type::Block) {
    Cell b = make_block(8, t);
    for (const Cell& item : items) series_append_cell(b.series, item);
    return b;
}

// Passes the length along with the data, so the text is not cut at a zero byte.
Cell text_of(const std::string& s, Type t = Type::String) {
    return make_string(s.data(), s.size(), t);
}

// Works on its own copy of the cell, but the copy shares the series. The index is not checked
// against the length, which lets a case place it past the end.
Cell at_index(Cell v, int64_t index) {
    v.index = index;
    return v;
}

Cell date_of(int64_t year, int month, int day, bool has_time, int64_t seconds, int32_t nanos,
             int64_t zone) {
    // `seconds` counts from midnight and `zone` is in minutes: 10 * 3600 + 30 * 60 with zone 480
    // is expected as 10:30+8:00. The zone is printed after the time and does not shift it.
    return make_date(days_from_civil(year, month, day), has_time, seconds, nanos, zone);
}

// An object context holding `self` first, as object construction makes it.
Cell object_of(std::initializer_list<std::pair<const char*, Cell>> fields) {
    Context* ctx = context_new();
    Cell obj = make_object(ctx);
    // The expected texts leave this field out: object_empty holds nothing but `self` and molds
    // without fields.
    context_add(ctx, intern("self"), obj);
    // Fields are added in list order, which is also the order the molded text is expected in.
    for (const auto& [name, value] : fields) context_add(ctx, intern(name), value);
    return obj;
}

// Puts the case's own name into the test name in place of a number. GoogleTest wants these names
// unique within a table and made of letters, digits and underscores.
template <class Case> std::string case_name(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

struct MoldCase {
    const char* name;
    // A function and not a cell, so the value is built while its test runs and not while the
    // tables are initialized at program start. The lambdas capture nothing, which lets them
    // convert to this pointer type.
    Cell (*build)();
    std::string mold;
    std::string form;
};

// One fixture for all the MoldCase tables; each INSTANTIATE line below runs the same test body
// over another table.
class MolderTable : public ::testing::TestWithParam<MoldCase> {};

TEST_P(MolderTable, MoldAndForm) {
    const MoldCase& c = GetParam();
    Cell v = c.build();
    // The same value is molded twice, so these two lines also show that a mold, even of a value
    // that contains itself, leaves nothing behind that changes the next one.
    EXPECT_EQ(mold_text(v, MoldMode::Mold), c.mold);
    EXPECT_EQ(mold_text(v, MoldMode::Form), c.form);
}

// Fifty characters still mold in quotes and fifty-one go into braces; these two strings sit on
// either side of that limit. They stand above the tables because the tables read them during
// initialization, which runs from top to bottom.
const std::string x50(50, 'x');
const std::string x51(51, 'x');

// The bitset of "A": bit 65 is bit 1 of byte 8.
const std::string charset_a_hex = std::string(16, '0') + "02" + std::string(46, '0');

// Scalars mostly read the same in both modes. Characters differ: Mold writes #"..." with caret
// escapes, Form writes the bare byte, and byte 200 passes through unescaped in both. A whole
// decimal keeps ".0" so that it does not read as an integer. Money is held in ten-thousandths and
// cut, not rounded, to two places: 19990 is 1.9990 and gives $1.99, and 50 is 0.0050 and gives
// $0.00.
const MoldCase scalar_cases[] = {
    {"none", [] { return make_none(); }, "none", "none"},
    {"unset", [] { return make_unset(); }, "unset", "unset"},
    {"logic", [] { return make_logic(true); }, "true", "true"},
    {"integer_negative", [] { return make_integer(-42); }, "-42", "-42"},
    {"integer_min", [] { return make_integer(INT64_MIN); }, "-9223372036854775808",
     "-9223372036854775808"},
    {"decimal_whole", [] { return make_decimal(1.0); }, "1.0", "1.0"},
    {"decimal_tenth", [] { return make_decimal(0.1); }, "0.1", "0.1"},
    {"decimal_hundred", [] { return make_decimal(100.0); }, "100.0", "100.0"},
    {"decimal_exponent", [] { return make_decimal(1e20); }, "1e+20", "1e+20"},
    {"decimal_negative", [] { return make_decimal(-2.5); }, "-2.5", "-2.5"},
    {"char_plain", [] { return make_char('a'); }, "#\"a\"", "a"},
    {"char_quote", [] { return make_char('"'); }, "#\"^\"\"", "\""},
    {"char_caret", [] { return make_char('^'); }, "#\"^^\"", "^"},
    {"char_line_feed", [] { return make_char('\n'); }, "#\"^/\"", "\n"},
    {"char_tab", [] { return make_char('\t'); }, "#\"^-\"", "\t"},
    {"char_control", [] { return make_char(1); }, "#\"^A\"", "\x01"},
    {"char_escape", [] { return make_char(27); }, "#\"^[\"", "\x1b"},
    {"char_delete", [] { return make_char(127); }, "#\"^~\"", "\x7f"},
    {"char_high", [] { return make_char(200); }, "#\"\xc8\"", "\xc8"},
    {"tuple_three", [] { return make_tuple(2, 7, 8, 255); }, "2.7.8", "2.7.8"},
    {"tuple_four", [] { return make_tuple(1, 2, 3, 4); }, "1.2.3.4", "1.2.3.4"},
    {"tuple_count_zero",
     [] {
         Cell t = make_tuple(1, 2, 3, 4);
         // A count of 0 is molded as three parts, so the fourth value set above does not show.
         t.count = 0;
         return t;
     },
     "1.2.3", "1.2.3"},
    {"tuple_ten",
     [] {
         // Here the length is passed separately, so the final 255 is an ordinary part and is
         // printed. In tuple_three the 255 given as fourth argument is not.
         const uint8_t b[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 255};
         return make_tuple_n(b, 10);
     },
     "0.1.2.3.4.5.6.7.8.255", "0.1.2.3.4.5.6.7.8.255"},
    {"pair", [] { return make_pair(-3, 40); }, "-3x40", "-3x40"},
    {"datatype", [] { return make_datatype(Type::Integer); }, "integer!", "integer"},
    {"datatype_hyphenated", [] { return make_datatype(Type::SetPath); }, "set-path!",
     "set-path"},
    {"money_half", [] { return make_money(15000); }, "$1.50", "$1.50"},
    {"money_truncated", [] { return make_money(19990); }, "$1.99", "$1.99"},
    {"money_negative", [] { return make_money(-15000); }, "-$1.50", "-$1.50"},
    {"money_below_cent", [] { return make_money(50); }, "$0.00", "$0.00"},
    {"money_large", [] { return make_money(1234567); }, "$123.45", "$123.45"},
};
// The first name becomes a prefix of the test names, as in Scalars/MolderTable.MoldAndForm/none,
// which keeps the tables apart in reports and filters.
INSTANTIATE_TEST_SUITE_P(Scalars, MolderTable, ::testing::ValuesIn(scalar_cases),
                         case_name<MoldCase>);

// Mold puts a string in quotes unless it holds a quote, has three line feeds or is longer than
// fifty characters; then it uses braces. Quotes escape tabs and line feeds but leave braces alone.
// Braces keep tabs and line feeds raw, double the caret, and escape a brace that has no partner:
// a}b" becomes {a^}b"}. Form gives the plain text from the index on, so an index past the end
// gives nothing. The other string types differ in the marks around them, and a tag keeps its angle
// brackets in Form too.
const MoldCase text_cases[] = {
    {"string_quoted", [] { return make_string("abc"); }, "\"abc\"", "abc"},
    {"string_from_index", [] { return at_index(make_string("abcdef"), 2); }, "\"cdef\"",
     "cdef"},
    {"string_index_past_end", [] { return at_index(make_string("ab"), 5); }, "\"\"", ""},
    {"string_escaped", [] { return make_string("a\tb^c\x01"); }, "\"a^-b^^c^A\"",
     "a\tb^c\x01"},
    {"string_two_line_feeds", [] { return make_string("a\nb\nc"); }, "\"a^/b^/c\"",
     "a\nb\nc"},
    {"string_three_line_feeds", [] { return make_string("a\nb\nc\n"); }, "{a\nb\nc\n}",
     "a\nb\nc\n"},
    {"string_fifty", [] { return text_of(x50); }, "\"" + x50 + "\"", x50},
    {"string_fifty_one", [] { return text_of(x51); }, "{" + x51 + "}", x51},
    {"string_quote", [] { return make_string("say \"hi\""); }, "{say \"hi\"}", "say \"hi\""},
    {"string_unbalanced_brace", [] { return make_string("a}b\""); }, "{a^}b\"}", "a}b\""},
    {"string_balanced_braces", [] { return make_string("{a}\""); }, "{{a}\"}", "{a}\""},
    {"string_braced_caret_and_tab", [] { return make_string("^\"\t"); }, "{^^\"\t}",
     "^\"\t"},
    {"string_quoted_braces", [] { return make_string("a}b"); }, "\"a}b\"", "a}b"},
    {"file", [] { return make_string("dir/a\tb", 7, Type::File); }, "%dir/a^-b", "dir/a\tb"},
    {"url", [] { return text_of("http://x.org/", Type::Url); }, "http://x.org/",
     "http://x.org/"},
    {"email", [] { return text_of("me@x.org", Type::Email); }, "me@x.org", "me@x.org"},
    {"issue", [] { return text_of("a^b", Type::Issue); }, "#a^^b", "a^b"},
    {"tag", [] { return text_of("a\nb", Type::Tag); }, "<a^/b>", "<a\nb>"},
    {"binary_from_index",
     [] { return at_index(make_binary("\x00\xab\x10", 3), 1); }, "#{AB10}", "#{AB10}"},
    {"binary_empty", [] { return make_binary("", 0); }, "#{}", "#{}"},
    {"bitset", [] { return make_charset("A"); }, "make bitset! #{\n" + charset_a_hex + "\n}",
     "make bitset! #{\n" + charset_a_hex + "\n}"},
    {"bitset_short",
     [] {
         // Character 1 sets bit 1 of byte 0, which is the 02 in the expected text.
         Cell b = make_charset("\x01");
         // Shortens the series by hand to two bytes. The hex is then "0200" with no line break
         // before the closing brace, whereas the full 32 bytes of the case above end with one.
         b.series->length = 2;
         return b;
     },
     "make bitset! #{\n0200}", "make bitset! #{\n0200}"},
};
INSTANTIATE_TEST_SUITE_P(Text, MolderTable, ::testing::ValuesIn(text_cases),
                         case_name<MoldCase>);

// The appended cell points at the series it is appended to, so the value contains itself.
// Expanding it without a stop would not end; the molder is expected to write "..." at the second
// meeting.
Cell self_block(Type t) {
    Cell b = block_of({make_integer(1)}, t);
    series_append_cell(b.series, b);
    return b;
}

// Mold keeps the brackets of nested blocks. Form drops them at each depth and joins the items with
// spaces, but keeps the parentheses of a paren, so [1 [2 3] (4)] forms as 1 2 3 (4). The cells
// made with cell_of near the end have a type and no content; they pin the fallback texts, such as
// "?" for an op or a port.
const MoldCase block_cases[] = {
    {"block",
     [] {
         // Three levels of rule in one value: the string loses its quotes and the inner block its
         // brackets in Form, while the word reads the same in both modes.
         return block_of(
             {make_integer(1), make_string("a"), block_of({word(Type::Word, "b")})});
     },
     "[1 \"a\" [b]]", "1 a b"},
    {"block_nested_paren",
     [] {
         return block_of({make_integer(1), block_of({make_integer(2), make_integer(3)}),
                          block_of({make_integer(4)}, Type::Paren)});
     },
     "[1 [2 3] (4)]", "1 2 3 (4)"},
    {"paren", [] { return block_of({make_integer(1), block_of({make_char('c')})}, Type::Paren); },
     "(1 [#\"c\"])", "(1 c)"},
    {"block_from_index",
     [] { return at_index(block_of({make_integer(1), make_integer(2), make_integer(3)}), 1); },
     "[2 3]", "2 3"},
    {"block_empty", [] { return make_block(); }, "[]", ""},
    {"block_line_end",
     [] {
         Cell b = block_of({make_integer(1), block_of({make_integer(2)})});
         // The flag puts a line break before the closing bracket in Mold. It belongs to this
         // series alone, so the inner [2] stays on one line, and Form ignores it.
         b.series->flags |= SeriesLineEnd;
         return b;
     },
     "[1 [2]\n]", "1 2"},
    {"block_line_end_empty",
     [] {
         Cell b = make_block();
         // With no items the flag has no effect and the block stays "[]".
         b.series->flags |= SeriesLineEnd;
         return b;
     },
     "[]", ""},
    {"block_contains_itself", [] { return self_block(Type::Block); }, "[1 [...]]", "1 ..."},
    {"paren_contains_itself", [] { return self_block(Type::Paren); }, "(1 (...))",
     "(1 (...))"},
    {"block_shared_twice",
     [] {
         // Both items share one series, yet each is written out in full. The "..." is kept for a
         // block met inside itself and not for one that was merely molded before.
         Cell inner = block_of({make_integer(1)});
         return block_of({inner, inner});
     },
     "[[1] [1]]", "1 1"},
    {"words",
     [] {
         // The decorations of the word types are the same in Mold and Form.
         return block_of({word(Type::Word, "abc"), word(Type::SetWord, "a"),
                          word(Type::GetWord, "b"), word(Type::LitWord, "c"),
                          word(Type::Refinement, "only")});
     },
     "[abc a: :b 'c /only]", "abc a: :b 'c /only"},
    {"path",
     [] {
         // The index of 2 is ignored: a path is written from its first item. Inside it the
         // get-word loses its colon, and the string, which has no path form, becomes "?".
         return at_index(block_of({word(Type::Word, "a"), make_integer(1),
                                   word(Type::GetWord, "b"), make_string("s")},
                                  Type::Path),
                         2);
     },
     "a/1/b/?", "a/1/b/?"},
    {"set_path",
     [] { return block_of({word(Type::Word, "a"), word(Type::Word, "b")}, Type::SetPath); },
     "a/b:", "a/b:"},
    {"get_path",
     [] { return block_of({word(Type::Word, "a"), word(Type::Word, "b")}, Type::GetPath); },
     ":a/b", ":a/b"},
    {"lit_path",
     [] { return block_of({word(Type::Word, "a"), word(Type::Word, "b")}, Type::LitPath); },
     "'a/b", "'a/b"},
    {"path_empty", [] { return make_block(8, Type::Path); }, "", ""},
    {"set_path_empty", [] { return make_block(8, Type::SetPath); }, ":", ":"},
    {"function",
     [] {
         FuncRec* rec = gc_new<FuncRec>();
         FuncShape* shape = gc_new<FuncShape>();
         // The text is built from the spec and the body, which follow each other without a space.
         // Both are molded even in Form, so "the x" keeps its quotes and the brackets stay.
         shape->spec = block_of({word(Type::Word, "x"), make_string("the x")});
         rec->shape = shape;
         set_function_body(rec, block_of({word(Type::Word, "x"), word(Type::Word, "+"), make_integer(1)}));
         return make_function_cell(Type::Function, rec);
     },
     "func [x \"the x\"][x + 1]", "func [x \"the x\"][x + 1]"},
    {"function_without_record", [] { return cell_of(Type::Function); }, "?function",
     "?function"},
    {"native", [] { return cell_of(Type::Native); }, "?native", "?native"},
    {"error", [] { return cell_of(Type::Error); }, "make error! \"\"", "make error! \"\""},
    {"image_without_record", [] { return cell_of(Type::Image); }, "make image! []",
     "make image! []"},
    {"library", [] { return cell_of(Type::Library); }, "library", "library"},
    {"routine", [] { return cell_of(Type::Routine); }, "routine", "routine"},
    {"op", [] { return cell_of(Type::Op); }, "?", "?"},
    {"vector", [] { return cell_of(Type::Vector); }, "?", "?"},
    {"port", [] { return cell_of(Type::Port); }, "?", "?"},
    {"struct", [] { return cell_of(Type::Struct); }, "?", "?"},
};
INSTANTIATE_TEST_SUITE_P(Blocks, MolderTable, ::testing::ValuesIn(block_cases),
                         case_name<MoldCase>);

// A time is the sum of its seconds and nanoseconds, and the sign is taken from that sum: 3600
// seconds and -500000000 nanoseconds make 0:59:59.5, while 0 and -250000000 make -0:00:00.25.
// Seconds are left out when they and the fraction are zero. The fraction has nine places with
// trailing zeros dropped, so 250 gives .00000025. Hours do not wrap at 24. In dates the zone
// appears only with a time, a zero zone is not written, and the year is padded to four digits.
const MoldCase time_cases[] = {
    {"time_negative", [] { return make_time(-5400, 0); }, "-1:30", "-1:30"},
    {"time_negative_seconds", [] { return make_time(-3661, 0); }, "-1:01:01", "-1:01:01"},
    {"time_fraction", [] { return make_time(1, 500000000); }, "0:00:01.5", "0:00:01.5"},
    {"time_fraction_only", [] { return make_time(0, 250); }, "0:00:00.00000025",
     "0:00:00.00000025"},
    {"time_zero", [] { return make_time(0, 0); }, "0:00", "0:00"},
    {"time_negative_fraction", [] { return make_time(-5400, -500000000); }, "-1:30:00.5", "-1:30:00.5"},
    {"time_negative_below_a_second", [] { return make_time(0, -250000000); }, "-0:00:00.25",
     "-0:00:00.25"},
    {"time_mixed_signs", [] { return make_time(3600, -500000000); }, "0:59:59.5", "0:59:59.5"},
    {"time_over_a_day", [] { return make_time(25 * 3600 + 61, 0); }, "25:01:01", "25:01:01"},
    {"time_minutes", [] { return make_time(12 * 3600 + 5 * 60, 0); }, "12:05", "12:05"},
    {"date_plain", [] { return date_of(2011, 1, 15, false, 0, 0, 0); }, "15-Jan-2011",
     "15-Jan-2011"},
    {"date_zone_without_time", [] { return date_of(2011, 1, 15, false, 0, 0, 480); },
     "15-Jan-2011", "15-Jan-2011"},
    {"date_time_zone", [] { return date_of(2011, 1, 15, true, 10 * 3600 + 30 * 60, 0, 480); },
     "15-Jan-2011/10:30+8:00", "15-Jan-2011/10:30+8:00"},
    {"date_seconds_negative_zone",
     [] { return date_of(2000, 3, 1, true, 10 * 3600 + 30 * 60 + 15, 0, -330); },
     "1-Mar-2000/10:30:15-5:30", "1-Mar-2000/10:30:15-5:30"},
    {"date_fraction", [] { return date_of(1999, 12, 31, true, 0, 250000000, 0); },
     "31-Dec-1999/0:00:00.25", "31-Dec-1999/0:00:00.25"},
    {"date_midnight", [] { return date_of(1970, 1, 1, true, 0, 0, 0); }, "1-Jan-1970/0:00",
     "1-Jan-1970/0:00"},
    {"date_short_year", [] { return date_of(99, 7, 4, false, 0, 0, 0); }, "4-Jul-0099",
     "4-Jul-0099"},
    {"date_leap_day", [] { return date_of(2024, 2, 29, false, 0, 0, 0); }, "29-Feb-2024",
     "29-Feb-2024"},
};
INSTANTIATE_TEST_SUITE_P(Times, MolderTable, ::testing::ValuesIn(time_cases),
                         case_name<MoldCase>);

// `self` is left out of the text, so the cycle has to run through a field of another name to be
// visible.
Cell self_object() {
    Cell obj = object_of({{"n", make_integer(1)}});
    // Added after the object exists, because the field's value is the object itself; it becomes
    // the last field, after `n`.
    context_add(obj.context, intern("me"), obj);
    return obj;
}

// Fields are indented by four spaces per level, and an enclosing block counts as a level: inside
// [0 ...] the fields stand at eight spaces and the closing bracket at four. Form keeps the frame
// of the object and changes the values alone, so a string loses its quotes and the block [1]
// becomes 1.
const MoldCase object_cases[] = {
    {"object_fields",
     [] {
         // A plain word gets a quote mark in front, so `c` and `d` look alike although one holds a
         // word and the other a lit-word. The field "Self" with a capital is an ordinary field and
         // is printed.
         return object_of({{"a", make_integer(1)},
                           {"b", make_string("x y")},
                           {"c", word(Type::Word, "foo")},
                           {"d", word(Type::LitWord, "bar")},
                           {"Self", make_none()}});
     },
     "make object! [\n    a: 1\n    b: \"x y\"\n    c: 'foo\n    d: 'bar\n    Self: none\n]",
     "make object! [\n    a: 1\n    b: x y\n    c: 'foo\n    d: 'bar\n    Self: none\n]"},
    {"object_empty", [] { return object_of({}); }, "make object! [\n]", "make object! [\n]"},
    {"object_nested",
     [] { return object_of({{"inner", object_of({{"x", block_of({make_integer(1)})}})}}); },
     "make object! [\n    inner: make object! [\n        x: [1]\n    ]\n]",
     "make object! [\n    inner: make object! [\n        x: 1\n    ]\n]"},
    {"object_in_block",
     [] { return block_of({make_integer(0), object_of({{"x", make_integer(1)}})}); },
     "[0 make object! [\n        x: 1\n    ]]", "0 make object! [\n        x: 1\n    ]"},
    {"object_holds_itself", [] { return self_object(); },
     "make object! [\n    n: 1\n    me: make object! [...]\n]",
     "make object! [\n    n: 1\n    me: make object! [...]\n]"},
    {"object_shared_twice",
     [] {
         // As with blocks, the same object twice in a row is written twice in full; the short form
         // "make object! [...]" is for an object inside itself.
         Cell obj = object_of({{"x", make_integer(1)}});
         return block_of({obj, obj});
     },
     "[make object! [\n        x: 1\n    ] make object! [\n        x: 1\n    ]]",
     "make object! [\n        x: 1\n    ] make object! [\n        x: 1\n    ]"},
};
INSTANTIATE_TEST_SUITE_P(Objects, MolderTable, ::testing::ValuesIn(object_cases),
                         case_name<MoldCase>);

// Binary bases come from the options object's `binary-base` field.
struct BaseCase {
    const char* name;
    // Builds the value of `binary-base`. It returns a cell and not a number so that a case can
    // supply a value of the wrong type.
    Cell (*base)();
    Cell (*build)();
    // One text for both modes, since Mold and Form write a binary alike.
    std::string mold;
};

class MolderBinaryBase : public ::testing::TestWithParam<BaseCase> {
  protected:
    // The options stay installed in the molder after a test ends. Without this reset a later test
    // would mold its binaries in the base left here; TearDown also runs when an expectation has
    // failed.
    void TearDown() override { molder_set_options(nullptr); }
};

TEST_P(MolderBinaryBase, UsesConfiguredBase) {
    const BaseCase& c = GetParam();
    Context* options = context_new();
    // The molder finds the base by this field name, so the spelling must match.
    context_add(options, intern("binary-base"), c.base());
    // Must come before the first mold_text call, which reads the base from the installed options.
    molder_set_options(options);
    Cell v = c.build();
    EXPECT_EQ(mold_text(v, MoldMode::Mold), c.mold);
    EXPECT_EQ(mold_text(v, MoldMode::Form), c.mold);
}

// The temporary string lives to the end of the return expression, so its data is valid for the
// whole make_binary call.
Cell zeros(size_t n) { return make_binary(std::string(n, '\0').data(), n); }

// Base 2 writes eight digits per byte from the index on: A5 01 gives 10100101 00000001. Base 64
// turns three bytes into four characters and fills a short last group with "=". A line holds 64
// characters, which is 48 bytes: 48 bytes stay on one line without breaks, 49 bytes give a full
// line and "AA==" with breaks around them, and 96 bytes give two full lines with no empty third.
// Base 8, or a string "64" in place of the integer, falls back to hex.
const BaseCase base_cases[] = {
    {"base2", [] { return make_integer(2); },
     [] { return at_index(make_binary("\x7f\xa5\x01", 3), 1); }, "2#{1010010100000001}"},
    {"base64_full_group", [] { return make_integer(64); }, [] { return make_binary("Man", 3); },
     "64#{TWFu}"},
    {"base64_one_fill", [] { return make_integer(64); }, [] { return make_binary("Ma", 2); },
     "64#{TWE=}"},
    {"base64_two_fill", [] { return make_integer(64); }, [] { return make_binary("M", 1); },
     "64#{TQ==}"},
    {"base64_one_line", [] { return make_integer(64); }, [] { return zeros(48); },
     "64#{" + std::string(64, 'A') + "}"},
    {"base64_lines", [] { return make_integer(64); }, [] { return zeros(49); },
     "64#{\n" + std::string(64, 'A') + "\nAA==\n}"},
    {"base64_two_full_lines", [] { return make_integer(64); }, [] { return zeros(96); },
     "64#{\n" + std::string(64, 'A') + "\n" + std::string(64, 'A') + "\n}"},
    {"other_base_is_hex", [] { return make_integer(8); },
     [] { return make_binary("\xa5\x01", 2); }, "#{A501}"},
    {"non_integer_base_is_hex", [] { return make_string("64"); },
     [] { return make_binary("\xa5\x01", 2); }, "#{A501}"},
};
INSTANTIATE_TEST_SUITE_P(Bases, MolderBinaryBase, ::testing::ValuesIn(base_cases),
                         case_name<BaseCase>);

TEST(Molder, ToStringIsFreshStringAtHead) {
    // The string inside the block is molded too, so its quotes are part of the result.
    Cell s = mold_to_string(block_of({make_integer(7), make_string("q")}), MoldMode::Mold);
    ASSERT_EQ(s.type, Type::String);
    EXPECT_EQ(s.index, 0);
    // Reads by length, so this line does not depend on the terminator that the next one checks.
    EXPECT_EQ(std::string(s.series->chars(), s.series->length), "[7 \"q\"]");
    // The zero byte stands just past the length and is not counted in it, so the characters can be
    // passed on as a C string.
    EXPECT_EQ(s.series->chars()[s.series->length], '\0');
}

TEST(Molder, IntoAppendsAfterExistingText) {
    Cell out = make_string("x=");
    // Writes behind the "x=" already in the series and neither clears it nor makes a new one.
    mold_into(out.series, make_pair(1, 2), MoldMode::Form);
    EXPECT_STREQ(series_terminated(out.series), "x=1x2");
}

// A stand-in image record; the molder reaches it only through the reader.
struct FakeImage {
    int32_t width;
    int32_t height;
    // What the reader returns, so a case can have a size and still count as unreadable.
    bool readable;
};

// Has the signature the molder expects of a size reader. The cast undoes the one in the test
// below, so it is valid solely for records that are really a FakeImage.
bool read_fake_image(const ImageRec* image, int32_t* width, int32_t* height) {
    const auto* fake = reinterpret_cast<const FakeImage*>(image);
    *width = fake->width;
    *height = fake->height;
    // The size has been written even when this is false, which makes the 5 by 5 case a check that
    // the molder heeds the return value and not the numbers.
    return fake->readable;
}

TEST(Molder, ImageSizeComesFromInstalledReader) {
    FakeImage readable{3, 2, true};
    FakeImage unreadable{5, 5, false};
    Cell img = cell_of(Type::Image);
    // The cell keeps a plain pointer to a local, so both records must live as long as the cell is
    // molded.
    img.image = reinterpret_cast<ImageRec*>(&readable);

    // With no reader installed the size is unknown and the brackets stay empty, even though the
    // cell has a record.
    EXPECT_EQ(mold_text(img), "make image! []");
    molder_set_image_size_reader(read_fake_image);
    EXPECT_EQ(mold_text(img), "make image! [3x2]");
    EXPECT_EQ(mold_text(img, MoldMode::Form), "make image! [3x2]");
    img.image = reinterpret_cast<ImageRec*>(&unreadable);
    EXPECT_EQ(mold_text(img), "make image! []");
    // The fake reader would dereference a null record, so this expects the molder to give the
    // empty text without calling it.
    img.image = nullptr;
    EXPECT_EQ(mold_text(img), "make image! []");
    // The reader is shared by the whole molder, so it is taken out again before other tests mold
    // an image. Failed EXPECT lines do not end the test, so this line is still reached after one.
    molder_set_image_size_reader(nullptr);
}

} // namespace
} // namespace tovan
