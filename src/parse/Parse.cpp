// Rule matching by direct recursive backtracking. Each item is atomic: on
// failure it leaves the input position where it found it. Deep rule
// recursion (a rule reaching itself without consuming input) is stopped by
// the stack guard with an error instead of exhausting the native stack.
#include "parse/Parse.h"

#include <cstring>

#include "core/Context.h"
#include "core/Equality.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Eval.h"
#include "eval/Lookup.h"
#include "eval/State.h"
#include "natives/Bitsets.h"
#include "platform/Stack.h"

namespace tovan {

namespace {

// Matches a string, binary or block against a block of rules, and with /all can split at a
// delimiter instead. native_parse flags the keyword symbols, builds a Parser and calls run_block,
// which tries alternatives and hands items to match_item; that dispatches on type, then on
// keyword, and recurses through the helpers. Input position and rule index travel by reference, so
// the Parser holds just the input and the modes. A failed alternative gives back its position
// only: words it set and parens it ran keep their effect. Complement and charset are bound here
// too.
enum class Keyword {
    None, End, NoneWord, Skip, Some, Any, Opt, To, Thru, Copy, Set, Not, And, Into, Bar,
};

// Member initialisers run before the constructor body, so each pointer is set when the loop flags
// it. A new keyword has to be added to that loop as well as to keyword_of, which turns away any
// word without the flag.
struct KeywordSymbols {
    Symbol* end = intern("end");
    Symbol* none = intern("none");
    Symbol* skip = intern("skip");
    Symbol* some = intern("some");
    Symbol* any = intern("any");
    Symbol* opt = intern("opt");
    Symbol* to = intern("to");
    Symbol* thru = intern("thru");
    Symbol* copy = intern("copy");
    Symbol* set = intern("set");
    Symbol* not_ = intern("not");
    Symbol* and_ = intern("and");
    Symbol* into = intern("into");
    Symbol* bar = intern("|");
    KeywordSymbols() {
        for (Symbol* k : {end, none, skip, some, any, opt, to, thru, copy, set, not_, and_, into, bar}) {
            k->flags |= SymbolParseKeyword;
        }
    }
};

// Made (and the keyword names flagged) when parse is first called.
const KeywordSymbols& keyword_symbols() {
    static const KeywordSymbols k;
    return k;
}

// Keywords compare by exact (case-sensitive) name, which interning makes a
// pointer comparison; the flag turns most other words away first.
inline Keyword keyword_of(const Cell& item) {
    // Only plain words can be keywords; a lit-word or set-word with the same spelling is treated
    // as an ordinary rule item.
    if (item.type != Type::Word) return Keyword::None;
    Symbol* s = item.symbol;
    if (!(s->flags & SymbolParseKeyword)) return Keyword::None;
    const KeywordSymbols& k = keyword_symbols();
    if (s == k.end) return Keyword::End;
    if (s == k.none) return Keyword::NoneWord;
    if (s == k.skip) return Keyword::Skip;
    if (s == k.some) return Keyword::Some;
    if (s == k.any) return Keyword::Any;
    if (s == k.opt) return Keyword::Opt;
    if (s == k.to) return Keyword::To;
    if (s == k.thru) return Keyword::Thru;
    if (s == k.copy) return Keyword::Copy;
    if (s == k.set) return Keyword::Set;
    if (s == k.not_) return Keyword::Not;
    if (s == k.and_) return Keyword::And;
    if (s == k.into) return Keyword::Into;
    if (s == k.bar) return Keyword::Bar;
    return Keyword::None;
}

// One Parser serves one input series; `into` builds a second one for the nested value. The `all`
// mode is kept beside `skip_spaces` so that the nested Parser can work out its own whitespace
// rule.
struct Parser {
    Type input_type;    // string!, binary! or block! (kept for marks)
    Series* input;      // the input series (length read live: actions may edit it)
    bool text;          // string or binary input
    bool case_sensitive;
    bool all;           // /all: no whitespace skipping
    bool skip_spaces;   // text input without /all

    int64_t tail() const { return input->length; }

    void skip_whitespace(int64_t& pos) const {
        if (!skip_spaces) return;
        const uint8_t* b = input->bytes();
        while (pos < tail()) {
            uint8_t c = b[pos];
            if (c != 9 && c != 10 && c != 13 && c != 32) break;
            pos++;
        }
    }

    bool run_block(Series* rules, int64_t& pos);
    // On success `ri` is left past the whole item, modifiers included, and `pos` after what was
    // consumed. On failure both are put back, which run_block needs to look for the next `|` from
    // the failed item.
    bool match_item(Series* rules, int64_t& ri, int64_t& pos);
    // Moves `pos` only on a match. `through_word` is set when the value came from a word in the
    // rules, and changes only how a datatype is matched over text.
    bool match_literal(const Cell& value, int64_t& pos, bool through_word) const;
    bool match_repeat(Series* rules, int64_t& ri, int64_t& pos, Keyword which);
    bool match_to(Series* rules, int64_t& ri, int64_t& pos, bool thru);
    bool match_capture(Series* rules, int64_t& ri, int64_t& pos, bool copy);
    bool match_into(Series* rules, int64_t& ri, int64_t& pos);
};

// The index just past the item at `ri`, without matching it: modifiers take
// the item after them as part of the same item.
int64_t item_extent(Series* rules, int64_t ri) {
    // For `copy x to "b"` the index goes 0, then 2 past `copy x`, then 3 past `to`, and 4 is
    // returned. A block ending in a bare `copy` gives an index one beyond its length, so callers
    // compare with >= or <, not with equality.
    while (ri < rules->length) {
        const Cell& item = *rules->at(ri);
        if (item.type == Type::Integer) {
            ri++;
            continue;
        }
        switch (keyword_of(item)) {
        case Keyword::Copy:
        case Keyword::Set:
            ri += 2;
            continue;
        case Keyword::To: case Keyword::Thru: case Keyword::Into: case Keyword::Some:
        case Keyword::Any: case Keyword::Opt: case Keyword::Not: case Keyword::And:
            ri++;
            continue;
        default:
            return ri + 1;
        }
    }
    return ri;
}

// Sets a word met in a rule: in its own context, else by the set-word rule
// from the current context, creating a global when none holds it.
void set_rule_word(const Cell& word, const Cell& value) {
    if (word.binding) {
        context_set(word.binding, word.symbol, value);
        return;
    }
    Cell* slot = context_find_chain(g_eval.current, word.symbol);
    if (slot) *slot = value;
    else context_add(g_eval.root, word.symbol, value);
}

// Folds ASCII letters only; every other byte is compared exactly as it is.
uint8_t fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

bool Parser::match_literal(const Cell& value, int64_t& pos, bool through_word) const {
    if (pos >= tail()) {
        // an empty string matches at the tail too
        return text && value.type == Type::String && value.series->length - value.index <= 0;
    }
    if (!text) {
        const Cell& element = *input->at(pos);
        bool match;
        // Words compare by folded symbol and the kind of word is ignored, so a rule 'abc accepts
        // the element ABC, with or without /case.
        if (is_word_type(value.type) && is_word_type(element.type)) {
            match = element.symbol->folded == value.symbol->folded;
        } else if (value.type == Type::Datatype) {
            // A datatype whose code is Type::None accepts any element; others need the element's
            // own code.
            match = value.as_datatype() == Type::None || element.type == value.as_datatype();
        } else if (!case_sensitive && ((value.type == Type::String && element.type == Type::String) ||
                                       (value.type == Type::Char && element.type == Type::Char))) {
            match = values_match(element, value, false);
        } else {
            match = values_equal(element, value, false);
        }
        if (match) pos++;
        return match;
    }
    const uint8_t* b = input->bytes();
    switch (value.type) {
    case Type::Char: {
        uint8_t c = static_cast<uint8_t>(value.c);
        bool match = case_sensitive ? b[pos] == c : fold(b[pos]) == fold(c);
        if (match) pos++;
        return match;
    }
    case Type::Bitset:
        // The byte is tested as it stands, with no folding at this point, whichever case mode is
        // in force.
        if (bitset_test(value, b[pos])) {
            pos++;
            return true;
        }
        return false;
    case Type::String: {
        int64_t n = value.series->length - value.index;
        // An empty string succeeds without moving. For others the length check comes first, so the
        // comparison cannot read past the tail.
        if (n <= 0) return true;
        if (pos + n > tail()) return false;
        const uint8_t* s = value.series->bytes() + value.index;
        for (int64_t i = 0; i < n; i++) {
            if (case_sensitive ? b[pos + i] != s[i] : fold(b[pos + i]) != fold(s[i])) return false;
        }
        pos += n;
        return true;
    }
    // A datatype written directly in the rules is handled in match_item and takes any one
    // character. One reached through a word takes a character only when its code is among the
    // three tested here.
    case Type::Datatype:
        if (through_word) {
            Type t = value.as_datatype();
            if (t != Type::Integer && t != Type::Char && t != Type::None) return false;
        }
        pos++;
        return true;
    default:
        return false;
    }
}

// Tries the alternatives of one rule block from left to right, each from the same starting
// position. The stack check sits here because a rule that reaches itself has to pass through its
// block again.
bool Parser::run_block(Series* rules, int64_t& pos) {
    if (stack_exhausted()) raise_error("stack-overflow");
    int64_t ri = 0;
    int64_t start = pos;
    while (true) {
        // Reaching the end or a `|` means the current alternative is complete, so an empty one
        // succeeds: ["a" | ] on "b" fails at "a", steps past the bar, finds nothing left and
        // returns true at position 0.
        if (ri >= rules->length || keyword_of(*rules->at(ri)) == Keyword::Bar) return true;
        // Whitespace is skipped before an item, not after the last one, so a trailing space is
        // passed over only if another item, such as `end`, follows.
        skip_whitespace(pos);
        if (match_item(rules, ri, pos)) continue;
        // Earlier items of this alternative and the whitespace skip may have moved the position,
        // so it goes back to the block's start and not just to the failed item's.
        pos = start;
        // next alternative: after the next `|` of this block
        while (ri < rules->length && keyword_of(*rules->at(ri)) != Keyword::Bar) ri++;
        if (ri >= rules->length) return false;
        ri++;
    }
}

// Repeats one item as far as it goes, without giving back a repetition later. `any` and `opt`
// succeed even with no match; `some` needs at least one.
bool Parser::match_repeat(Series* rules, int64_t& ri, int64_t& pos, Keyword which) {
    int64_t item = ri;
    int64_t count = 0;
    if (text && item < rules->length) {
        // A word naming a charset, repeated over text: the loop below, with
        // the word looked up once, since matching characters runs nothing
        // that could change what it names.
        const Cell& rule = *rules->at(item);
        if (rule.type == Type::Word && keyword_of(rule) == Keyword::None) {
            const Cell* found = lookup_word(rule);
            if (found && found->type == Type::Bitset) {
                const Cell bits = *found;
                while (true) {
                    skip_whitespace(pos);
                    if (pos >= tail() || !bitset_test(bits, input->bytes()[pos])) break;
                    pos++;
                    count++;
                    if (which == Keyword::Opt) break;
                }
                // The item is a single word here, so its extent is one cell.
                ri = item + 1;
                return which != Keyword::Some || count > 0;
            }
        }
    }
    while (true) {
        skip_whitespace(pos);
        int64_t before = pos;
        // Each pass starts from the item again, because match_item moves the index it is given.
        int64_t r = item;
        if (!match_item(rules, r, pos)) {
            pos = before;
            break;
        }
        count++;
        // An item that matches without consuming would repeat for ever, so one such match ends the
        // loop. It still counts: `some [opt "x"]` succeeds on input without an x.
        if (which == Keyword::Opt || pos == before) break;
    }
    // The last pass usually failed and put its index back, so the end of the item is worked out
    // from the rules instead.
    ri = item_extent(rules, item);
    return which != Keyword::Some || count > 0;
}

// Tries the item at each position in turn. On "abc", `to "c"` matches at 2 and stops there, while
// `thru "c"` stops at 3. Parens inside the item run at every attempt that reaches them.
bool Parser::match_to(Series* rules, int64_t& ri, int64_t& pos, bool thru) {
    int64_t item = ri;
    int64_t start = pos;
    // The tail itself is tried as well, which is what lets `to end` succeed.
    for (int64_t at = pos; at <= tail(); at++) {
        int64_t p = at;
        int64_t r = item;
        if (match_item(rules, r, p)) {
            pos = thru ? p : at;
            ri = r;
            return true;
        }
    }
    pos = start;
    ri = item_extent(rules, item);
    return false;
}

bool Parser::match_capture(Series* rules, int64_t& ri, int64_t& pos, bool copy) {
    if (ri >= rules->length) return false;
    // Taken by value, so the target stays as read even if a paren in the rule below changes the
    // rules block.
    Cell word = *rules->at(ri++);
    if (!copy && text) raise_error("invalid-arg", "set");
    int64_t start = pos;
    if (!match_item(rules, ri, pos)) {
        pos = start;
        return false;
    }
    Cell value;
    // A rule that matches without consuming stores none, so `copy x opt "a"` sets x to none when
    // there is no "a".
    if (pos == start) {
        value = make_none();
    } else if (!copy) {
        // `set` keeps the first element only: `set x some integer!` on [1 2 3] consumes three
        // elements and sets x to 1.
        value = *input->at(start);
    } else if (text) {
        // Copies everything between the two positions, including whitespace a repeat skipped
        // before its last failed try: without /all, `copy x some "a"` on "aa b" goes from 0 to 3
        // and gives "aa ".
        Series* s = series_copy_part(input, start, pos - start);
        value = make_series_cell(input_type == Type::Binary ? Type::Binary : Type::String, s);
    } else {
        value = make_series_cell(Type::Block, series_copy_part(input, start, pos - start));
    }
    // The target is set only after the rule has matched; a target that is not a word is passed
    // over and the match still counts.
    if (is_word_type(word.type)) set_rule_word(word, value);
    return true;
}

// Matches the inside of one element of block input. The rule must be a block written in place, and
// text input fails at once, since characters hold nothing to enter.
bool Parser::match_into(Series* rules, int64_t& ri, int64_t& pos) {
    if (ri >= rules->length) return false;
    const Cell rule = *rules->at(ri++);
    if (rule.type != Type::Block || text || pos >= tail()) return false;
    const Cell element = *input->at(pos);
    Type t = element.type;
    if (t != Type::String && t != Type::Binary && t != Type::Block && t != Type::Paren) return false;
    bool inner_text = t == Type::String || t == Type::Binary;
    // The nested Parser skips whitespace according to the element's own type, not the outer
    // input's, so a string inside a block gets text treatment.
    Parser inner{t, element.series, inner_text, case_sensitive, all, inner_text && !all};
    int64_t p = element.index;
    // The nested rules must reach the nested tail. Then the outer position moves by exactly one:
    // [integer! integer!] inside [[1 2] "x"] ends at 2 of 2, and the outer position goes from 0 to
    // 1.
    if (!inner.run_block(rule.series, p) || p < inner.tail()) return false;
    pos++;
    return true;
}

bool Parser::match_item(Series* rules, int64_t& ri, int64_t& pos) {
    // A modifier with nothing after it ends up here and succeeds without consuming.
    if (ri >= rules->length) return true;
    const int64_t item_at = ri;
    const int64_t start = pos;
    const Cell item = *rules->at(ri++);
    // Undoes partial progress, which makes the item atomic: the helpers may return false with
    // either index already moved.
    auto fail = [&]() {
        pos = start;
        ri = item_at;
        return false;
    };
    switch (item.type) {
    case Type::Integer: {
        int64_t r0 = ri;
        // A count of zero or less matches nothing but still has to step over the item it governs.
        if (item.c <= 0) {
            ri = item_extent(rules, r0);
            return true;
        }
        int64_t end = r0;
        for (int64_t n = 0; n < item.c; n++) {
            skip_whitespace(pos);
            // Every repetition reads the item from its start, and `end` keeps where the last one
            // finished. `2 "a"` on "ab" matches once, fails at 1 and goes back to 0.
            int64_t r = r0;
            if (!match_item(rules, r, pos)) return fail();
            end = r;
        }
        ri = end;
        return true;
    }
    case Type::Block: {
        if (!run_block(item.series, pos)) return fail();
        return true;
    }
    // Runs the code as soon as matching gets here and drops its result; the item succeeds whatever
    // the code returns.
    case Type::Paren: {
        Cell ignored;
        do_block(ignored, item);
        return true;
    }
    // The mark shares the input series instead of copying it, so changes made through the word are
    // seen by the running parse.
    case Type::SetWord:
        set_rule_word(item, make_series_cell(input_type, input, pos));
        return true;
    case Type::GetWord:
    case Type::LitWord:
        return match_literal(item, pos, false) ? true : fail();
    case Type::Datatype:
        if (pos >= tail()) return fail();
        if (!text) {
            Type t = item.as_datatype();
            if (t != Type::None && input->at(pos)->type != t) return fail();
        }
        pos++;
        return true;
    case Type::Word:
        break;
    default:
        return match_literal(item, pos, false) ? true : fail();
    }
    bool ok;
    switch (keyword_of(item)) {
    case Keyword::End:
        return pos >= tail() ? true : fail();
    case Keyword::NoneWord:
        return true;
    case Keyword::Skip:
        if (pos >= tail()) return fail();
        pos++;
        return true;
    case Keyword::Some:
    case Keyword::Any:
    case Keyword::Opt:
        ok = match_repeat(rules, ri, pos, keyword_of(item));
        break;
    case Keyword::To:
    case Keyword::Thru:
        ok = match_to(rules, ri, pos, keyword_of(item) == Keyword::Thru);
        break;
    case Keyword::Copy:
    case Keyword::Set:
        ok = match_capture(rules, ri, pos, keyword_of(item) == Keyword::Copy);
        break;
    // Looks ahead with copies of both indexes, so no input is consumed whichever way it goes. The
    // rule index comes from item_extent because a failed match puts its own index back.
    case Keyword::Not: {
        int64_t p = pos;
        int64_t r = ri;
        bool matched = match_item(rules, r, p);
        ri = item_extent(rules, ri);
        ok = !matched;
        break;
    }
    // Succeeds when the item does but drops the position it reached, so the next item starts at
    // the same place.
    case Keyword::And: {
        int64_t p = pos;
        int64_t r = ri;
        ok = match_item(rules, r, p);
        ri = item_extent(rules, ri);
        break;
    }
    case Keyword::Into:
        ok = match_into(rules, ri, pos);
        break;
    case Keyword::Bar:
        return true;
    default: {
        const Cell* found = lookup_word(*rules->at(item_at)); // remembered in the rule's word cell
        if (found && found->type == Type::Block) {
            Series* sub = found->series;
            ok = run_block(sub, pos);
            break;
        }
        // The found value is matched as it is, not as a further rule: a word held by a word is
        // compared as a word and not looked up again.
        if (found && (found->type == Type::Char || found->type == Type::String ||
                      found->type == Type::Bitset || found->type == Type::Word ||
                      found->type == Type::LitWord || found->type == Type::Datatype)) {
            Cell value = *found;
            ok = match_literal(value, pos, true);
            break;
        }
        // With no usable value the word stands for itself: it can match the same word in block
        // input, and fails over text.
        ok = match_literal(item, pos, true);
        break;
    }
    }
    return ok ? true : fail();
}

// Split mode: the text between exact occurrences of the delimiter.
Cell split_input(const Cell& input, const uint8_t* delim, int64_t n) {
    // An empty delimiter would match everywhere without advancing, so the input is returned whole
    // as the single element.
    if (n <= 0) {
        Cell block = make_block(1);
        series_append_cell(block.series, input);
        return block;
    }
    Series* s = input.series;
    const uint8_t* b = s->bytes();
    Cell block = make_block(8);
    int64_t from = input.index;
    int64_t piece = from;
    for (int64_t i = from; i + n <= s->length;) {
        if (std::memcmp(b + i, delim, static_cast<size_t>(n)) == 0) {
            series_append_cell(block.series, make_string(reinterpret_cast<const char*>(b + piece),
                                                         static_cast<size_t>(i - piece)));
            i += n;
            piece = i;
        } else {
            i++;
        }
    }
    int64_t rest = s->length - piece;
    // The rest after the last delimiter is always added, even when empty; a start index beyond the
    // length makes `rest` negative, which is taken as 0.
    series_append_cell(block.series,
                       make_string(reinterpret_cast<const char*>(b + piece), static_cast<size_t>(rest > 0 ? rest : 0)));
    return block;
}

void native_parse(Cell& out, Cell* args, int count) {
    keyword_symbols(); // the keywords are flagged before any rule is read
    const Cell& input = args[0];
    const Cell& rules = args[1];
    bool all = refinement_used(args, count, 2);
    bool case_sensitive = refinement_used(args, count, 3);
    // False is the answer for each early return below: an input type that cannot be parsed, or
    // rules that are not a block outside split mode.
    out = make_logic(false);
    Type t = input.type;
    if (t != Type::String && t != Type::Binary && t != Type::Block) return;
    // Split mode needs /all; a plain string or char as rules without it gives false.
    if (all && (rules.type == Type::Char || rules.type == Type::String || rules.type == Type::Binary)) {
        uint8_t c = static_cast<uint8_t>(rules.c);
        if (rules.type == Type::Char) out = split_input(input, &c, 1);
        else out = split_input(input, rules.series->bytes() + rules.index, rules.series->length - rules.index);
        return;
    }
    if (rules.type != Type::Block) return;
    bool text = t != Type::Block;
    Parser p{t, input.series, text, case_sensitive, all, text && !all};
    int64_t pos = input.index;
    bool ok = p.run_block(rules.series, pos);
    // Matching the rules is not enough: ["a"] on "ab" succeeds but stops at 1 of 2, so the result
    // is false.
    out = make_logic(ok && pos >= p.tail());
}

void native_complement(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    switch (v.type) {
    case Type::Integer:
        out = make_integer(~v.c);
        return;
    case Type::Logic:
        out = make_logic(!v.c);
        return;
    case Type::Bitset: {
        out = make_bitset();
        for (int i = 0; i < 32; i++) {
            // A series shorter than 32 bytes is read as if padded with zeros, so the absent bytes
            // come out as 255 and their characters are in the complement. The result is a new
            // bitset and the argument keeps its bits.
            uint8_t byte = i < v.series->length ? v.series->bytes()[i] : 0;
            out.series->bytes()[i] = static_cast<uint8_t>(~byte);
        }
        return;
    }
    default:
        out = v;
        return;
    }
}

// The built-in charset reads a block of characters, ranges and strings;
// anything else gives an empty bitset (the library's charset also takes text).
void native_charset(Cell& out, Cell* args, int) {
    out = make_bitset();
    if (is_any_block(args[0].type)) bitset_add_block(out, args[0]);
}

const NativeBinding bindings[] = {
    {"parse", native_parse},
    {"complement", native_complement},
    {"charset", native_charset},
};

} // namespace

NativeGroup parse_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
