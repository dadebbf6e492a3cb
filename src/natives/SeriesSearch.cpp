// Search natives: find and select. Blocks compare elements by matching;
// strings search for substrings, single characters, bitset members or
// wildcard patterns, folding A-Z unless /case. Searches are linear scans
// that read the series without changing it, so no evaluation can run while
// a search holds a pointer into it.
#include "natives/SeriesSearch.h"

#include <cstring>

#include "core/Context.h"
#include "core/Equality.h"
#include "core/Symbol.h"
#include "natives/SeriesArgs.h"

namespace tovan {

namespace {

// Slots of find (select shares the first eleven).
constexpr int part_flag = 2;
constexpr int part_range = 3;
constexpr int case_flag = 5;
constexpr int any_flag = 6;
constexpr int with_flag = 7;
constexpr int with_wild = 8;
constexpr int match_flag = 11;
constexpr int tail_flag = 12;
constexpr int last_flag = 13;
constexpr int reverse_flag = 14;

struct FindOptions {
    int64_t limit = 0; // elements from the position a match may use
    bool case_sensitive = false;
    bool anchored = false;   // /match: only the position itself is tried
    bool past_match = false; // /tail or /match: the result follows the match
    bool last = false;
    bool backwards = false;
    bool wildcards = false;
    uint8_t multi = '*';
    uint8_t single = '?';
};

// A match: its start (absolute index) and length.
struct Match {
    int64_t start = -1;
    int64_t length = 0;
    bool found() const { return start >= 0; }
};

inline uint8_t fold(uint8_t c) { return static_cast<uint8_t>(fold_char(static_cast<char>(c))); }

bool bytes_match(const uint8_t* a, const uint8_t* b, int64_t n, bool case_sensitive) {
    if (case_sensitive) return n == 0 || std::memcmp(a, b, static_cast<size_t>(n)) == 0;
    for (int64_t i = 0; i < n; i++) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Forward search of `n` pattern bytes in text[0, limit): the first (or with
// `last` the final) offset k with k + n <= limit; -1 when none.
int64_t search_bytes(const uint8_t* text, int64_t limit, const uint8_t* pattern, int64_t n,
                     const FindOptions& opt) {
    int64_t found = -1;
    int64_t last_start = opt.anchored ? 0 : limit - n;
    if (n > limit) return -1;
    for (int64_t k = 0; k <= last_start; k++) {
        if (n > 0 && fold(text[k]) != fold(pattern[0])) continue;
        if (bytes_match(text + k, pattern, n, opt.case_sensitive)) {
            if (!opt.last) return k;
            found = k;
        }
    }
    return found;
}

// Matches a wildcard pattern at the start of text[0, n) with one backtrack
// point: the most recent multi wildcard absorbs one more character whenever
// the rest fails. Returns the number of characters consumed, or -1.
int64_t glob_length(const uint8_t* text, int64_t n, const uint8_t* pattern, int64_t m,
                    const FindOptions& opt) {
    int64_t p = 0, t = 0;
    int64_t back_p = -1, back_t = 0;
    while (p < m) {
        uint8_t pc = pattern[p];
        if (pc == opt.multi) {
            back_p = ++p;
            back_t = t;
            continue;
        }
        if (t == n) break;
        bool equal = opt.case_sensitive ? pc == text[t] : fold(pc) == fold(text[t]);
        if (pc == opt.single || equal) {
            p++;
            t++;
            continue;
        }
        if (back_p < 0) return -1;
        t = ++back_t;
        p = back_p;
    }
    // The text ran out: what is left of the pattern may only be multi wildcards.
    for (; p < m; p++) {
        if (pattern[p] != opt.multi) return -1;
    }
    return t;
}

Match find_in_block(const Cell& target, const Cell& value, const FindOptions& opt) {
    const Cell* pattern = &value;
    int64_t m = 1;
    if (value.type == Type::Block) {
        pattern = value.series->cells() + position_of(value);
        m = rest_of(value);
    }
    const Cell* cells = target.series->cells();
    int64_t pos = position_of(target);
    auto matches_at = [&](int64_t start) {
        for (int64_t i = 0; i < m; i++) {
            if (!values_match(cells[start + i], pattern[i], opt.case_sensitive)) return false;
        }
        return true;
    };
    Match found;
    if (opt.backwards) {
        for (int64_t start = pos - m; start >= 0; start--) {
            if (!matches_at(start)) continue;
            found = {start, m};
            if (!opt.last) break;
        }
        return found;
    }
    if (m > opt.limit) return found;
    int64_t last_offset = opt.anchored ? 0 : opt.limit - m;
    for (int64_t k = 0; k <= last_offset; k++) {
        if (!matches_at(pos + k)) continue;
        found = {pos + k, m};
        if (!opt.last) break;
    }
    return found;
}

// Backward search in a text or binary: the match must end at or before the
// position. String and binary values are byte patterns, a char one byte;
// other values are not searched for.
Match find_backwards_in_bytes(const Cell& target, const Cell& value, const FindOptions& opt) {
    const uint8_t* pattern;
    int64_t m;
    uint8_t single;
    if (value.type == Type::String || value.type == Type::Binary) {
        pattern = value.series->bytes() + position_of(value);
        m = rest_of(value);
    } else if (value.type == Type::Char) {
        single = static_cast<uint8_t>(value.c);
        pattern = &single;
        m = 1;
    } else {
        return {};
    }
    const uint8_t* text = target.series->bytes();
    Match found;
    for (int64_t start = position_of(target) - m; start >= 0; start--) {
        if (!bytes_match(text + start, pattern, m, opt.case_sensitive)) continue;
        found = {start, m};
        if (!opt.last) break;
    }
    return found;
}

Match find_in_bytes(const Cell& target, const Cell& value, const FindOptions& opt) {
    if (opt.backwards) return find_backwards_in_bytes(target, value, opt);
    const uint8_t* text = target.series->bytes() + position_of(target);
    int64_t pos = position_of(target);
    bool plain_string = target.type == Type::String || target.type == Type::Binary;
    if (value.type == Type::Bitset && plain_string) {
        Match found;
        int64_t last_offset = opt.anchored ? (opt.limit > 0 ? 0 : -1) : opt.limit - 1;
        for (int64_t k = 0; k <= last_offset; k++) {
            if (!bitset_test(value, text[k])) continue;
            found = {pos + k, 1};
            if (!opt.last) break;
        }
        return found;
    }
    if (target.type == Type::Binary) return {};
    if (value.type == Type::String) {
        const uint8_t* pattern = value.series->bytes() + position_of(value);
        int64_t m = rest_of(value);
        if (!opt.wildcards) {
            int64_t k = search_bytes(text, opt.limit, pattern, m, opt);
            return k < 0 ? Match{} : Match{pos + k, m};
        }
        Match found;
        int64_t available = rest_of(target);
        int64_t last_offset = opt.anchored ? 0 : opt.limit;
        for (int64_t k = 0; k <= last_offset; k++) {
            int64_t length = glob_length(text + k, available - k, pattern, m, opt);
            if (length < 0) continue;
            found = {pos + k, length};
            if (!opt.last) break;
        }
        return found;
    }
    // Any other value is one character, compared by matching: a char folds,
    // the datatype char! matches any character, nothing else matches.
    if (value.type == Type::Datatype) {
        bool any_char = value.as_datatype() == Type::Char && opt.limit > 0;
        if (!any_char) return {};
        return {opt.last && !opt.anchored ? pos + opt.limit - 1 : pos, 1};
    }
    if (value.type != Type::Char) return {};
    uint8_t ch = static_cast<uint8_t>(value.c);
    int64_t k = search_bytes(text, opt.limit, &ch, 1, opt);
    return k < 0 ? Match{} : Match{pos + k, 1};
}

FindOptions read_options(const Cell& target, const Cell* args, int count, bool find_only_flags) {
    FindOptions opt;
    int64_t rest = rest_of(target);
    opt.limit = rest;
    if (refinement_used(args, count, part_flag)) {
        int64_t n = range_count(target, slot_arg(args, count, part_range), rest);
        opt.limit = n < rest ? n : rest;
    }
    opt.case_sensitive = refinement_used(args, count, case_flag);
    bool with = refinement_used(args, count, with_flag);
    opt.wildcards = refinement_used(args, count, any_flag) || with;
    if (with) {
        const Cell& wild = slot_arg(args, count, with_wild);
        if (is_text_type(wild.type)) {
            int64_t n = rest_of(wild);
            const uint8_t* w = wild.series->bytes() + position_of(wild);
            if (n > 0) opt.multi = w[0];
            if (n > 1) opt.single = w[1];
        } else if (wild.type == Type::Char) {
            opt.multi = static_cast<uint8_t>(wild.c);
        }
    }
    if (find_only_flags) {
        opt.anchored = refinement_used(args, count, match_flag);
        opt.past_match = opt.anchored || refinement_used(args, count, tail_flag);
        opt.last = refinement_used(args, count, last_flag);
        opt.backwards = refinement_used(args, count, reverse_flag);
        if (opt.backwards) opt.anchored = false;
    }
    return opt;
}

bool is_searchable(Type t) { return is_byte_series(t) || is_any_block(t); }

// The result index of a search, or -1: the match start, or the position just
// past the match for /tail and /match.
int64_t search(const Cell& target, const Cell& value, const FindOptions& opt) {
    Match m = is_any_block(target.type) ? find_in_block(target, value, opt)
                                        : find_in_bytes(target, value, opt);
    if (!m.found()) return -1;
    return opt.past_match ? m.start + m.length : m.start;
}

void find(Cell& out, Cell* args, int count) {
    const Cell& target = slot_arg(args, count, 0);
    out = make_none();
    if (!is_searchable(target.type)) return;
    FindOptions opt = read_options(target, args, count, true);
    int64_t index = search(target, slot_arg(args, count, 1), opt);
    if (index < 0) return;
    out = cell_with_b(target, index);
}

// The element after a match (find with /tail), or a field of an object.
void select(Cell& out, Cell* args, int count) {
    const Cell& target = slot_arg(args, count, 0);
    const Cell& value = slot_arg(args, count, 1);
    out = make_none();
    if (target.type == Type::Object) {
        if (value.type != Type::Word || !target.context) return;
        const Cell* field = context_find(target.context, value.symbol);
        if (field) out = *field;
        return;
    }
    if (!is_searchable(target.type)) return;
    FindOptions opt = read_options(target, args, count, false);
    opt.past_match = true;
    int64_t index = search(target, value, opt);
    if (index < 0 || index >= target.series->length || target.type == Type::Binary) return;
    out = element_at(target, index);
}

const NativeBinding bindings[] = {
    {"find", find},
    {"select", select},
};

} // namespace

NativeGroup series_search_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
