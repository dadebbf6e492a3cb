// Set operations: unique, union, intersect, difference and exclude over
// blocks (new blocks, first-seen order kept) and over bitsets (bitwise).
// Membership is tested through a hash table whose hash agrees with the
// comparison in use: values that compare equal always hash alike, and each
// candidate in a bucket is still checked by the comparison itself, so the
// results are exactly those of a linear scan in expected linear time.
#include "natives/SetOps.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Equality.h"
#include "core/Symbol.h"
#include "natives/SeriesArgs.h"

namespace tovan {

namespace {

constexpr int hash_depth = 3;        // nesting levels of blocks that feed the hash
constexpr int64_t hash_elements = 4; // leading elements of a block that feed the hash
constexpr int bitset_bytes = 32;

// Combines a value into a hash with full avalanche, so table slots (the low
// bits) depend on every input bit: the doubles of small integers differ only
// in their high bits.
uint64_t mix(uint64_t h, uint64_t v) {
    uint64_t x = h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

uint64_t hash_double(double d) {
    if (d == 0) d = 0; // -0.0 and 0.0 are equal
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return mix(code(Type::Decimal), bits);
}

uint64_t hash_bytes(uint64_t h, const uint8_t* p, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        h = (h ^ static_cast<uint8_t>(fold_char(static_cast<char>(p[i])))) * 0x100000001b3ULL;
    }
    return mix(h, static_cast<uint64_t>(n));
}

// A hash that agrees with both non-strict equality and case-folding
// matching: integers hash as the decimal they equal, text folds A-Z, and a
// block hashes its length and a few leading elements (bounded, so blocks
// that contain themselves still hash in finite time).
uint64_t hash_value(const Cell& v, int depth) {
    uint64_t h = mix(0, code(v.type));
    switch (v.type) {
    case Type::Integer:
        return hash_double(static_cast<double>(v.c));
    case Type::Decimal:
        return hash_double(v.dec);
    case Type::Logic:
    case Type::Money:
    case Type::Datatype:
        return mix(h, static_cast<uint64_t>(v.c));
    case Type::Char:
        return mix(h, static_cast<uint8_t>(fold_char(static_cast<char>(v.c))));
    case Type::Tuple: {
        int n = v.count > tuple_max ? tuple_max : v.count;
        return hash_bytes(mix(h, n), v.tuple_bytes(), n);
    }
    case Type::Pair:
        return mix(mix(h, static_cast<uint64_t>(v.b)), static_cast<uint64_t>(v.c));
    case Type::Time:
        return mix(mix(h, static_cast<uint64_t>(v.b)), static_cast<uint32_t>(v.aux));
    case Type::Date: {
        __int128 instant =
            static_cast<__int128>(v.c) * 86400 + v.b - static_cast<__int128>(v.a) * 60;
        return mix(mix(h, static_cast<uint64_t>(instant)), static_cast<uint64_t>(instant >> 64));
    }
    case Type::Word:
    case Type::SetWord:
    case Type::GetWord:
    case Type::LitWord:
    case Type::Refinement:
        return mix(h, reinterpret_cast<uintptr_t>(v.symbol->folded));
    case Type::Block:
    case Type::Paren: {
        int64_t n = rest_of(v);
        h = mix(h, static_cast<uint64_t>(n));
        if (depth >= hash_depth) return h;
        const Cell* cells = v.series->cells() + position_of(v);
        for (int64_t i = 0; i < n && i < hash_elements; i++)
            h = mix(h, hash_value(cells[i], depth + 1));
        return h;
    }
    case Type::None:
    case Type::Unset:
    case Type::Op:
    case Type::Vector:
    case Type::Port:
        return h;
    default:
        if (is_byte_series(v.type)) {
            return hash_bytes(h, v.series->bytes() + position_of(v), rest_of(v));
        }
        return mix(h, reinterpret_cast<uintptr_t>(v.ptr));
    }
}

// How membership is decided: find-style matching (datatypes match by type,
// chars and string!s fold case) or plain non-strict equality.
enum class Membership { Matching, Equality };

// The cells of one series, by index, with a hash index over those added.
// The series may grow while the set is in use (a result block); cells are
// always read through it.
class CellSet {
  public:
    CellSet(const Series* cells, Membership rule) : m_cells(cells), m_rule(rule) {
        m_slots.assign(16, Slot{});
    }

    void add(int64_t index) {
        const Cell& v = *m_cells->at(index);
        m_type_counts[code(v.type)]++;
        if ((m_used + 1) * 2 > static_cast<int64_t>(m_slots.size())) grow();
        place({index, hash_value(v, 0)});
        m_used++;
    }

    void add_all() {
        for (int64_t i = 0; i < m_cells->length; i++)
            add(i);
    }

    // Whether some member matches `x` (or equals it).
    bool contains(const Cell& x) const {
        if (m_rule == Membership::Matching && x.type == Type::Datatype) {
            return m_type_counts[code(x.as_datatype())] > 0;
        }
        uint64_t h = hash_value(x, 0);
        size_t mask = m_slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.index < 0) return false;
            if (slot.hash != h) continue;
            const Cell& member = *m_cells->at(slot.index);
            bool same = m_rule == Membership::Matching ? values_match(member, x, false)
                                                       : values_equal(member, x, false);
            if (same) return true;
        }
    }

  private:
    struct Slot {
        int64_t index = -1; // member index, -1 when free
        uint64_t hash = 0;
    };

    void place(const Slot& entry) {
        size_t mask = m_slots.size() - 1;
        size_t i = entry.hash & mask;
        while (m_slots[i].index >= 0)
            i = (i + 1) & mask;
        m_slots[i] = entry;
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(old.size() * 2, Slot{});
        for (const Slot& s : old) {
            if (s.index >= 0) place(s);
        }
    }

    const Series* m_cells;
    Membership m_rule;
    std::vector<Slot> m_slots;
    int64_t m_used = 0;
    int64_t m_type_counts[type_count] = {};
};

// A block being built, with a membership index over what it holds.
class ResultBlock {
  public:
    explicit ResultBlock(Membership rule, int64_t capacity)
        : m_block(make_block(capacity > 0 ? capacity : 1)), m_set(m_block.series, rule) {}

    // Appends `v` unless the result already holds it.
    void add_new(const Cell& v) {
        if (m_set.contains(v)) return;
        m_set.add(series_append_cell(m_block.series, v));
    }
    bool contains(const Cell& v) const { return m_set.contains(v); }
    const Cell& block() const { return m_block; }

  private:
    Cell m_block;
    CellSet m_set;
};

void unique(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (v.type != Type::Block) return;
    ResultBlock result(Membership::Equality, rest_of(v));
    for (int64_t i = position_of(v); i < v.series->length; i++)
        result.add_new(*v.series->at(i));
    out = result.block();
}

enum class SetOp { Union, Intersect, Difference, Exclude };

Cell bitset_op(const Cell& a, const Cell& b, SetOp op) {
    Cell result = make_bitset();
    uint8_t* r = result.series->bytes();
    for (int i = 0; i < bitset_bytes; i++) {
        uint8_t x = i < a.series->length ? a.series->bytes()[i] : 0;
        uint8_t y = i < b.series->length ? b.series->bytes()[i] : 0;
        switch (op) {
        case SetOp::Union:
            r[i] = x | y;
            break;
        case SetOp::Intersect:
            r[i] = x & y;
            break;
        case SetOp::Difference:
            r[i] = x ^ y;
            break;
        case SetOp::Exclude:
            r[i] = x & static_cast<uint8_t>(~y);
            break;
        }
    }
    return result;
}

// Blocks are used whole, from their heads; membership is case-folding
// matching. Repeated elements of set1 survive intersect and exclude.
Cell block_op(const Cell& a, const Cell& b, SetOp op) {
    const Series* s1 = a.series;
    const Series* s2 = b.series;
    switch (op) {
    case SetOp::Union: {
        ResultBlock result(Membership::Matching, s1->length + s2->length);
        for (int64_t i = 0; i < s1->length; i++)
            result.add_new(*s1->at(i));
        for (int64_t i = 0; i < s2->length; i++)
            result.add_new(*s2->at(i));
        return result.block();
    }
    case SetOp::Intersect:
    case SetOp::Exclude: {
        CellSet in2(s2, Membership::Matching);
        in2.add_all();
        bool keep_members = op == SetOp::Intersect;
        Cell result = make_block(s1->length > 0 ? s1->length : 1);
        for (int64_t i = 0; i < s1->length; i++) {
            const Cell& e = *s1->at(i);
            if (in2.contains(e) == keep_members) series_append_cell(result.series, e);
        }
        return result;
    }
    case SetOp::Difference: {
        CellSet in1(s1, Membership::Matching);
        CellSet in2(s2, Membership::Matching);
        in1.add_all();
        in2.add_all();
        ResultBlock result(Membership::Matching, s1->length + s2->length);
        for (int64_t i = 0; i < s1->length; i++) {
            if (!in2.contains(*s1->at(i))) result.add_new(*s1->at(i));
        }
        for (int64_t i = 0; i < s2->length; i++) {
            if (!in1.contains(*s2->at(i))) result.add_new(*s2->at(i));
        }
        return result.block();
    }
    }
    return a;
}

void set_op(Cell& out, Cell* args, int count, SetOp op) {
    const Cell& a = slot_arg(args, count, 0);
    const Cell& b = slot_arg(args, count, 1);
    out = a;
    if (a.type == Type::Bitset && b.type == Type::Bitset) {
        out = bitset_op(a, b, op);
    } else if (a.type == Type::Block && b.type == Type::Block) {
        out = block_op(a, b, op);
    }
}

void set_union(Cell& out, Cell* args, int count) { set_op(out, args, count, SetOp::Union); }
void set_intersect(Cell& out, Cell* args, int count) { set_op(out, args, count, SetOp::Intersect); }
void set_difference(Cell& out, Cell* args, int count) {
    set_op(out, args, count, SetOp::Difference);
}
void set_exclude(Cell& out, Cell* args, int count) { set_op(out, args, count, SetOp::Exclude); }

const NativeBinding bindings[] = {
    {"unique", unique},           {"union", set_union},
    {"intersect", set_intersect}, {"difference", set_difference},
    {"exclude", set_exclude},
};

} // namespace

NativeGroup set_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
