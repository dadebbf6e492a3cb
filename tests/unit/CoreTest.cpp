// Series growth and edits, symbol interning, context lookup and the calendar.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Calendar.h"
#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "platform/Memory.h"

using namespace tovan;

TEST(Series, CapacityStartsAtOneAndDoubles) {
    Series* s = series_make(SeriesKind::Bytes, 0);
    // A requested capacity of 0 is raised to 1, so the first append fits without growing.
    EXPECT_EQ(s->capacity, 1);
    series_append_byte(s, 1);
    EXPECT_EQ(s->capacity, 1);
    series_append_byte(s, 2);
    EXPECT_EQ(s->capacity, 2);

    Series* b = series_make(SeriesKind::Cells, 8);
    // The first eight cells fill the requested capacity exactly. The ninth doubles it from 8 to
    // 16, while length counts only the cells appended.
    for (int i = 0; i < 9; i++) series_append_cell(b, make_integer(i));
    EXPECT_EQ(b->capacity, 16);
    EXPECT_EQ(b->length, 9);
    EXPECT_EQ(b->at(8)->as_integer(), 8);
}

TEST(Series, InsertClampsAndRemoveTrims) {
    Series* s = series_make(SeriesKind::Chars, 4);
    series_append_text(s, "abcd");
    // Index 99 is past the length of 4, so the insert is clamped to the end and acts as an append.
    series_insert(s, 99, make_char('e'));
    EXPECT_STREQ(s->chars(), "abcde");
    // A negative index is clamped to 0, which puts the character in front.
    series_insert(s, -3, make_char('z'));
    EXPECT_STREQ(s->chars(), "zabcde");

    Series* r = series_make(SeriesKind::Chars, 4);
    series_append_text(r, "wxyz");
    // Only one character remains from index 3, so the count of 5 is cut to 1 and "z" alone goes.
    series_remove(r, 3, 5);
    EXPECT_STREQ(r->chars(), "wxy");
    // The byte after the last character must be zero, because chars() is compared as a C string.
    // That byte is not part of length.
    EXPECT_EQ(r->bytes()[r->length], 0);
    // A start past the end removes nothing.
    series_remove(r, 10, 1);
    EXPECT_STREQ(r->chars(), "wxy");
    series_remove(r, 0, 0);
    EXPECT_EQ(r->length, 3);
}

TEST(Series, DroppedSeriesAreReclaimed) {
    // A loop that makes and drops series must run in bounded memory.
    mem_collect();
    // Measured after a collection, so garbage left by earlier tests does not inflate the baseline.
    size_t before = mem_heap_size();
    // The requested capacities add up to 200000 * 256 = 51.2 million bytes, well above the 16 MiB
    // allowed below, so keeping every series would fail the test.
    for (int i = 0; i < 200000; i++) {
        Series* s = series_make(SeriesKind::Chars, 256);
        series_append_text(s, "some text that is dropped at once");
    }
    mem_collect();
    size_t after = mem_heap_size();
    // A heap size of 0 gives no baseline to compare with, so the check is skipped.
    if (before > 0) {
        EXPECT_LT(after, before + 16 * 1024 * 1024);
    }
}

TEST(Memory, WholeBlocksKeepWhatTheirLastWordHolds) {
    // A block of whole granules is full to its last word, and that word is
    // scanned like any other.
    constexpr int blocks = 2000;
    std::vector<void**, GcAllocator<void**>> held;
    for (int i = 0; i < blocks; i++) {
        auto** block = static_cast<void**>(mem_alloc_whole(4 * sizeof(void*)));
        auto* text = static_cast<char*>(mem_alloc_atomic(64));
        std::snprintf(text, 64, "kept %d", i);
        // Index 3 is the last of the four words, and this is the only lasting reference to the
        // text. If the collector skipped that word, the text would be reclaimed.
        block[3] = text;
        held.push_back(block);
    }
    mem_collect();
    // Fresh blocks of the same size as the texts are filled with 'x', so a text reclaimed by
    // mistake is likely to be reused and overwritten, which the count below then shows.
    for (int i = 0; i < 4 * blocks; i++) std::memset(mem_alloc_atomic(64), 'x', 64);
    int intact = 0;
    for (int i = 0; i < blocks; i++) intact += std::string(static_cast<char*>(held[i][3])) == "kept " + std::to_string(i);
    EXPECT_EQ(intact, blocks);
}

TEST(Symbols, InternIsExactAndCaseSensitive) {
    Symbol* a = intern("print");
    EXPECT_EQ(a, intern("print"));
    Symbol* b = intern("Print");
    EXPECT_NE(a, b);
    // Both spellings lead to the same folded symbol, and the lower-case one leads to itself, so
    // names can be matched without case by comparing folded pointers.
    EXPECT_EQ(b->folded, a);
    EXPECT_EQ(a->folded, a);
}

TEST(Contexts, LookupIgnoresCaseAndFindsNewest) {
    Context* ctx = context_new();
    context_add(ctx, intern("abc"), make_integer(1));
    // Adding a name that is already there in another case makes a second entry and does not
    // overwrite the first.
    context_add(ctx, intern("ABC"), make_integer(2));
    Cell* found = context_find(ctx, intern("Abc"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->as_integer(), 2);
    EXPECT_EQ(ctx->count, 2);

    // set overwrites the newest entry and keeps the first-added spelling
    context_set(ctx, intern("aBc"), make_integer(3));
    EXPECT_EQ(ctx->count, 2);
    EXPECT_EQ(ctx->values[1].as_integer(), 3);
    EXPECT_STREQ(ctx->names[1]->name, "ABC");
}

TEST(Contexts, EverySpellingOfANameSeesItsEntriesChange) {
    // Word lookups remember an entry until the name's count moves; a count
    // read from any spelling moves when an entry of any spelling comes or goes.
    Symbol* lower = intern("spelt-name");
    Symbol* mixed = intern("Spelt-Name");
    Symbol* upper = intern("SPELT-NAME");
    uint32_t before = mixed->version;
    Context* ctx = context_new();
    context_add(ctx, upper, make_integer(1));
    // Only a change is required, not a particular step. The entry was added under one spelling,
    // yet all three must show it.
    for (Symbol* s : {lower, mixed, upper}) EXPECT_NE(s->version, before) << s->name;
    uint32_t added = lower->version;
    context_truncate(ctx, 0);
    for (Symbol* s : {lower, mixed, upper}) EXPECT_NE(s->version, added) << s->name;
    Symbol* later = intern("sPELT-name"); // a spelling first met now starts from the same count
    EXPECT_EQ(later->version, lower->version);
    context_add(ctx, lower, make_integer(2));
    EXPECT_EQ(later->version, upper->version);
}

// A context of `n` entries named prefix0, prefix1 and so on, each holding
// its number.
Context* numbered_context(const char* prefix, int n) {
    Context* ctx = context_new();
    // A prefix long enough to fill the buffer would lose its digits to truncation, and the entries
    // would then share one name.
    char name[32];
    for (int i = 0; i < n; i++) {
        std::snprintf(name, sizeof name, "%s%d", prefix, i);
        context_add(ctx, intern(name), make_integer(i));
    }
    return ctx;
}

TEST(Contexts, LargeContextsKeepNewestFirstThroughTheIndex) {
    Context* ctx = numbered_context("word-", 2000);
    // Capacity doubles from 16, and 1024 is too small for 2000 entries, so it ends at 2048.
    EXPECT_EQ(ctx->capacity, 2048);
    context_add(ctx, intern("WORD-7"), make_integer(-7));
    EXPECT_EQ(context_find(ctx, intern("word-7"))->as_integer(), -7);
    EXPECT_EQ(context_find(ctx, intern("Word-1999"))->as_integer(), 1999);
    EXPECT_EQ(context_find(ctx, intern("word-2000")), nullptr);
}

TEST(Contexts, ContextsSharingNamesKeepTheirOwnEntries) {
    // Twelve entries, so lookups go through the index the names carry.
    Context* from = numbered_context("f", 12);
    Context* copy = context_new_sharing_names(nullptr, from);
    // Distinct values show which context answered: f3 is 103 in the copy and 3 in the first
    // context.
    for (int e = 0; e < copy->count; e++) copy->values[e] = make_integer(100 + e);
    // The first context then adds a newer f3 and a new name; the copy still
    // finds its own f3 and never the new name.
    context_add(from, intern("F3"), make_integer(-3));
    context_add(from, intern("late"), make_integer(99));
    EXPECT_EQ(context_find(from, intern("f3"))->as_integer(), -3);
    EXPECT_EQ(context_find(copy, intern("f3"))->as_integer(), 103);
    EXPECT_EQ(context_find(copy, intern("late")), nullptr);
    // And entries the copy adds and drops leave the first one alone.
    context_add(copy, intern("f5"), make_integer(-5));
    EXPECT_EQ(context_find(copy, intern("f5"))->as_integer(), -5);
    // Keeps the first twelve entries and drops the newer f5 at index 12, so the lookup must fall
    // back to the older f5 at index 5, whose value is 105.
    context_truncate(copy, 12);
    EXPECT_EQ(context_find(copy, intern("f5"))->as_integer(), 105);
    EXPECT_EQ(context_find(from, intern("f5"))->as_integer(), 5);
    EXPECT_EQ(context_find(from, intern("late"))->as_integer(), 99);
}

TEST(Contexts, SeventeenthAddDoublesCapacity) {
    Context* ctx = context_new();
    char name[16];
    for (int i = 0; i < 16; i++) {
        std::snprintf(name, sizeof name, "n%d", i);
        context_add(ctx, intern(name), make_none());
    }
    EXPECT_EQ(ctx->capacity, 16);
    // Sixteen entries fit exactly; growth happens on the add that finds the context full.
    context_add(ctx, intern("n16"), make_none());
    EXPECT_EQ(ctx->capacity, 32);
}

TEST(Contexts, ChainSearchesParents) {
    Context* root = context_new();
    Context* child = context_new(root);
    context_add(root, intern("x"), make_integer(1));
    context_add(child, intern("y"), make_integer(2));
    EXPECT_EQ(context_find_chain(child, intern("X"))->as_integer(), 1);
    // context_find looks in the one context only; just the chain search reaches the parent.
    EXPECT_EQ(context_find(child, intern("x")), nullptr);
    // A null context is accepted and holds no names.
    EXPECT_EQ(context_find(nullptr, intern("x")), nullptr);
}

struct CalendarCase {
    int64_t year;
    int month;
    int day;
    // Counted from 1 January 1970 as day 0, negative before it.
    int64_t days;
    // Sunday is 0, so day 0, a Thursday, is 4.
    int weekday;
};

class CalendarTest : public testing::TestWithParam<CalendarCase> {};

TEST_P(CalendarTest, ConvertsBothWays) {
    const CalendarCase& c = GetParam();
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days);
    CivilDate d = civil_from_days(c.days);
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
    // Days before 1970 need a remainder that is never negative: for -719529, (-719529 + 4) % 7 is
    // -2 in C++, and adding 7 gives the expected 5.
    EXPECT_EQ(weekday_from_days(c.days), c.weekday);
}

INSTANTIATE_TEST_SUITE_P(Dates, CalendarTest,
                         testing::Values(CalendarCase{1970, 1, 1, 0, 4},
                                         CalendarCase{1969, 12, 31, -1, 3},
                                         CalendarCase{2000, 2, 29, 11016, 2},
                                         CalendarCase{2011, 1, 15, 14989, 6},
                                         CalendarCase{1600, 3, 1, -135080, 3},
                                         CalendarCase{0, 1, 1, -719528, 6},
                                         CalendarCase{-1, 12, 31, -719529, 5},
                                         CalendarCase{9999, 12, 31, 2932896, 5}));

TEST(Calendar, OutOfRangeDaysCountOn) {
    // January has 31 days, so day 32 runs on to 1 February. Day 0 below is the day before the
    // first of the month.
    EXPECT_EQ(days_from_civil(2011, 1, 32), days_from_civil(2011, 2, 1));
    EXPECT_EQ(days_from_civil(2011, 3, 0), days_from_civil(2011, 2, 28));
}

TEST(Calendar, ExtremesRoundTrip) {
    // Day counts this large give years far beyond 32 bits, so the year has to stay 64-bit all the
    // way through.
    for (int64_t days : {INT64_MAX / 2, INT64_MIN / 2, int64_t(4000000000000000000LL),
                         int64_t(-4000000000000000000LL)}) {
        CivilDate d = civil_from_days(days);
        EXPECT_EQ(days_from_civil(d.year, d.month, d.day), days);
    }
}
