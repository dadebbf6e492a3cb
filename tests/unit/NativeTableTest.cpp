// The native table: its order, name lookup, the shape of every argument text
// (scanned as the boot sequence scans it) and the slot layouts that natives
// read by position, plus attaching binding groups.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "boot/NativeTable.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "text/Scanner.h"

using namespace tovan;

namespace {

// The length excludes the terminator, so an empty text is passed as zero characters and must come
// back as a block with no values. The text must not be null, because strlen reads it first.
Cell scan_args(const char* args) { return load_block(args, std::strlen(args)); }

// Folds one character at a time with fold_char, so two names that differ only in case compare
// equal in the duplicate check below.
std::string lower(std::string s) {
    for (char& c : s) c = fold_char(c);
    return s;
}

// The layout a call of the native receives: the kinds of the plain
// arguments ('e' evaluated, 'q' quoted, 'l' literal), the total slot count,
// and the flag slot of each refinement.
struct Layout {
    // Holds letters only for arguments before the first refinement; arguments that belong to a
    // refinement count in slots but get no letter here.
    std::string kinds;
    int slots = 0;
    std::vector<std::pair<std::string, int>> flags;
};

// Walks the scanned values once, giving one slot to each value, refinements included. For example
// "value /part range /only" gives kinds "e", 4 slots, and flags part at 1 and only at 3.
Layout layout_of(const char* args) {
    Layout out;
    Cell block = scan_args(args);
    // Set at the first refinement and not cleared again, since whatever follows a refinement
    // belongs to it or to a later one.
    bool in_refinement = false;
    for (int64_t i = 0; i < block.series->length; i++) {
        const Cell& v = *block.series->at(i);
        if (v.type == Type::Refinement) {
            in_refinement = true;
            // The slot count is read before this value is counted, so it is the refinement's own
            // slot; its arguments take the slots right after it.
            out.flags.emplace_back(v.symbol->name, out.slots);
        } else if (!in_refinement) {
            out.kinds += v.type == Type::LitWord ? 'q' : v.type == Type::GetWord ? 'l' : 'e';
        }
        out.slots++;
    }
    return out;
}

// Gives -1 for a refinement the native lacks. Slot 0 is a real answer, as with quit, whose /return
// comes first, so a missing name has to differ from 0. The comparison is exact, without case
// folding.
int flag_slot(const Layout& layout, const std::string& refinement) {
    for (const auto& [name, slot] : layout.flags) {
        if (name == refinement) return slot;
    }
    return -1;
}

// Stand-alone natives whose addresses the attach test compares. Each body stores a different
// number, which keeps the three functions distinct even for a linker that merges identical code.
void dummy_native_a(Cell& out, Cell*, int) { out = make_integer(1); }
void dummy_native_b(Cell& out, Cell*, int) { out = make_integer(2); }
void dummy_native_c(Cell& out, Cell*, int) { out = make_integer(3); }

} // namespace

TEST(NativeTable, HasAllEntriesInLanguageOrder) {
    // An assertion that ends the test, because the positions below reach index 328, the last entry
    // of a table of 329.
    ASSERT_EQ(native_table_size(), 329);
    struct Position {
        int index;
        const char* name;
    };
    // Indexes are checked directly and not through the name lookup, so both places of "bitset?",
    // 159 and 283, can be pinned down.
    const Position positions[] = {
        {0, "print"},      {3, "add"},        {13, "round"},      {23, "random/seed"},
        {60, "append"},    {66, "find"},      {159, "bitset?"},   {160, "unset?"},
        {171, "do"},       {178, "repeat"},   {190, "quit"},      {198, "make"},
        {234, "help"},     {264, "to-tovan-file"}, {276, "case"}, {283, "bitset?"},
        {284, "parse"},    {285, "infix"},    {315, "collect"},   {321, "caret-to-offset"},
        {328, "spec-of"},
    };
    for (const Position& p : positions) {
        EXPECT_STREQ(native_entry(p.index).name, p.name) << "index " << p.index;
    }
}

TEST(NativeTable, OnlyBitsetTestIsListedTwice) {
    int repeated = 0;
    for (int i = 0; i < native_table_size(); i++) {
        // The lookup gives the first entry with a name, so an index other than i marks a repeat:
        // at 283 it gives 159. A failed lookup of -1 would pass the comparison with i but then
        // count as a repeat and fail on the name or the total.
        int first = find_native_index(native_entry(i).name);
        EXPECT_LE(first, i) << native_entry(i).name;
        if (first != i) {
            repeated++;
            EXPECT_STREQ(native_entry(i).name, "bitset?");
        }
    }
    EXPECT_EQ(repeated, 1);
}

TEST(NativeTable, FindNativeIndexIsExactAndCaseSensitive) {
    struct Lookup {
        const char* name;
        int index;
    };
    // "random/seed" is an entry name of its own at 23, not a path resolved through "random" at 22.
    // A prefix such as "bitset" must not match "bitset?", and the empty name finds nothing.
    const Lookup lookups[] = {
        {"print", 0}, {"bitset?", 159}, {"spec-of", 328}, {"random/seed", 23},
        {"Print", -1}, {"PRINT", -1},   {"bitset", -1},   {"random", 22},
        {"", -1},      {"no-such-native", -1},
    };
    for (const Lookup& l : lookups) {
        EXPECT_EQ(find_native_index(l.name), l.index) << l.name;
    }
}

// Each argument text must scan into words, lit-words, get-words and
// refinements only, one value per space-separated token, with no name used
// twice (arguments and refinements share one frame) and no /local.
TEST(NativeTable, EveryArgumentTextScansIntoASpec) {
    for (int i = 0; i < native_table_size(); i++) {
        const NativeEntry& e = native_entry(i);
        // Must end the test on null, since scanning the text takes its length.
        ASSERT_NE(e.args, nullptr) << e.name;
        Cell block = scan_args(e.args);
        ASSERT_EQ(block.type, Type::Block) << e.name;

        int tokens = 0;
        // Counts tokens by spaces alone, independently of the scanner, so that a token the scanner
        // splits in two, or two it joins, shows up as a difference in length.
        for (const char* p = e.args; *p;) {
            while (*p == ' ') p++;
            // Trailing spaces leave the pointer at the terminator; without this exit they would
            // count as one more token.
            if (!*p) break;
            tokens++;
            while (*p && *p != ' ') p++;
        }
        EXPECT_EQ(block.series->length, tokens) << e.name << ": " << e.args;

        // A fresh set for each native, since names need to be unique only within one argument
        // text.
        std::set<std::string> names;
        for (int64_t k = 0; k < block.series->length; k++) {
            const Cell& v = *block.series->at(k);
            bool spec_value = v.type == Type::Word || v.type == Type::LitWord ||
                              v.type == Type::GetWord || v.type == Type::Refinement;
            // Has to stop the test on another type, because the symbol read next is only
            // meaningful for word-like values.
            ASSERT_TRUE(spec_value) << e.name << ": value " << k << " of \"" << e.args
                                    << "\" has type " << type_name(v.type);
            std::string name = lower(v.symbol->name);
            EXPECT_TRUE(names.insert(name).second) << e.name << " repeats " << name;
            if (v.type == Type::Refinement) {
                EXPECT_NE(name, "local") << e.name;
            }
        }
    }
}

// Layouts that natives and argument gathering depend on: how many plain
// arguments a native takes and how each is gathered, the total slot count,
// and where chosen refinements' flag slots sit.
TEST(NativeTable, SlotLayoutsOfKeyNatives) {
    struct Signature {
        const char* name;
        const char* kinds;
        int slots; // -1: not checked
        const char* refinement; // nullptr: no refinement checked
        int flag_slot;
    };
    // The flag slot counts from 0 over all slots. In find, the two plain arguments take 0 and 1,
    // and /reverse at 14 of 15 is the last slot, so it has no argument. In round, /to at 7 of 9
    // leaves slot 8 for its scale.
    const Signature signatures[] = {
        {"print", "e", 1, nullptr, 0},
        {"do", "e", 1, nullptr, 0},
        {"make", "ee", 2, nullptr, 0},
        {"to", "ee", 2, nullptr, 0},
        {"help", "q", 1, nullptr, 0},
        {"value?", "e", 1, nullptr, 0},
        {"get", "e", 1, nullptr, 0},
        {"set", "ee", 2, nullptr, 0},
        {"repeat", "qee", 3, nullptr, 0},
        {"foreach", "qee", 3, nullptr, 0},
        {"forall", "qe", 2, nullptr, 0},
        {"forskip", "qee", 3, nullptr, 0},
        {"for", "qeeee", 5, nullptr, 0},
        {"remove-each", "qee", 3, nullptr, 0},
        {"infix", "eq", 2, nullptr, 0},
        {"either", "eee", 3, nullptr, 0},
        {"add", "ee", 2, nullptr, 0},
        {"not", "e", 1, nullptr, 0},
        {"poke", "eee", 3, nullptr, 0},
        {"halt", "", 0, nullptr, 0},
        {"break", "", 0, nullptr, 0},
        {"quit", "", 2, "return", 0},
        {"load", "e", 7, "library", 6},
        {"mold", "e", 2, "only", 1},
        {"round", "e", 9, "to", 7},
        {"random", "e", 4, "seed", 1},
        {"checksum", "e", 9, "key", 7},
        {"find", "ee", 15, "reverse", 14},
        {"select", "ee", 11, "skip", 9},
        {"sort", "e", 10, "reverse", 9},
        {"insert", "ee", 7, "dup", 5},
        {"change", "ee", 7, "only", 4},
        {"copy", "e", 4, "deep", 3},
        {"case", "e", 2, "all", 1},
        {"switch", "ee", 4, "default", 2},
        {"trim", "e", 8, "with", 6},
        {"now", "", 10, "precise", 8},
        {"read", "e", -1, "part", 6},
        {"write", "ee", -1, "part", 8},
        {"launch", "e", 9, "install", 8},
        {"parse", "ee", 4, "case", 3},
        {"shift", "ee", 6, "part", 4},
        {"apply", "ee", 3, "only", 2},
        {"request-file", "", 10, "save", 9},
    };
    for (const Signature& s : signatures) {
        int index = find_native_index(s.name);
        ASSERT_GE(index, 0) << s.name;
        Layout layout = layout_of(native_entry(index).args);
        EXPECT_EQ(layout.kinds, s.kinds) << s.name;
        // read and write leave the total open, yet their kinds and the /part flag, at 6 and 8, are
        // still checked.
        if (s.slots >= 0) {
            EXPECT_EQ(layout.slots, s.slots) << s.name;
        }
        if (s.refinement) {
            EXPECT_EQ(flag_slot(layout, s.refinement), s.flag_slot) << s.name;
        }
    }
}

TEST(NativeTable, AttachFillsEveryEntryOfANameAndCountsUnknownNames) {
    const int first_bitset = find_native_index("bitset?");
    // Written as a number because the name lookup can only reach the first of the two entries.
    const int second_bitset = 283;
    const int add = find_native_index("add");
    const int print = find_native_index("print");
    // Taken before attaching, as the table is shared by the tests in this program. The checks that
    // follow do not end the test on failure, so the restoring at the end is still reached.
    const NativeFn saved[] = {native_entry(first_bitset).fn, native_entry(second_bitset).fn,
                              native_entry(add).fn, native_entry(print).fn};

    const NativeBinding bindings[] = {
        {"bitset?", dummy_native_a},
        {"add", dummy_native_b},
        {"no-such-native", dummy_native_c},
    };
    // The result counts names without an entry, here one of three. The "bitset?" binding fills two
    // entries but adds nothing to that count.
    EXPECT_EQ(native_table_attach(NativeGroup{bindings, 3}), 1);
    EXPECT_EQ(native_entry(first_bitset).fn, &dummy_native_a);
    EXPECT_EQ(native_entry(second_bitset).fn, &dummy_native_a);
    EXPECT_EQ(native_entry(add).fn, &dummy_native_b);
    EXPECT_EQ(native_entry(print).fn, saved[3]);
    // The unknown name's function must not have landed in some other entry.
    for (int i = 0; i < native_table_size(); i++) {
        EXPECT_NE(native_entry(i).fn, &dummy_native_c) << native_entry(i).name;
    }

    // Put back whatever the entries held before, so other tests see the
    // table as start-up left it.
    const NativeBinding restore_bitset[] = {{"bitset?", saved[0]}};
    const NativeBinding restore_add[] = {{"add", saved[2]}};
    // A single binding writes both "bitset?" entries, so both hold saved[0] afterwards.
    EXPECT_EQ(native_table_attach(NativeGroup{restore_bitset, 1}), 0);
    EXPECT_EQ(native_table_attach(NativeGroup{restore_add, 1}), 0);
    EXPECT_EQ(native_entry(first_bitset).fn, saved[0]);
    EXPECT_EQ(native_entry(second_bitset).fn, saved[0]);
    EXPECT_EQ(native_entry(add).fn, saved[2]);
}
