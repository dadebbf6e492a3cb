// Modification natives: insert, append, change, remove, copy, reverse and
// the line-marker natives. Every edit goes through one bulk splice, so a
// repeated insertion costs one move of the tail, and data taken from the
// series being edited is copied before the edit begins.
#include "natives/SeriesModify.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/Context.h"
#include "natives/SeriesArgs.h"
#include "platform/Memory.h"
#include "platform/Stack.h"

namespace tovan {

namespace {

// Slots shared by insert and change: series value /part range /only /dup count.
constexpr int part_flag = 2;
constexpr int part_range = 3;
constexpr int only_flag = 4;
constexpr int dup_flag = 5;
constexpr int dup_count = 6;

// The /dup repeat count: the integer given with /dup (negative counts as
// 0), else 1.
int64_t repeat_count(const Cell* args, int count) {
    if (!refinement_used(args, count, dup_flag)) return 1;
    const Cell& n = slot_arg(args, count, dup_count);
    if (n.type != Type::Integer) return 1;
    return n.c < 0 ? 0 : n.c;
}

// The cells one insertion into a block puts in: a block value's elements
// from its position (unless `only`), or the value itself. Elements of the
// target's own series are copied first, so the insertion uses what the
// block held before it began.
class InsertUnit {
  public:
    InsertUnit(const Cell& value, bool only, const Series* target) {
        if (value.type != Type::Block || only) {
            m_single = value;
            m_cells = &m_single;
            m_count = 1;
            return;
        }
        m_count = rest_of(value);
        m_cells = value.series->cells() + position_of(value);
        if (value.series == target && m_count > 0) {
            size_t bytes = static_cast<size_t>(m_count) * sizeof(Cell);
            Cell* copy = static_cast<Cell*>(mem_alloc(bytes));
            std::memcpy(static_cast<void*>(copy), m_cells, bytes);
            m_cells = copy;
        }
    }
    InsertUnit(const InsertUnit&) = delete;
    InsertUnit& operator=(const InsertUnit&) = delete;

    const Cell* cells() const { return m_cells; }
    int64_t count() const { return m_count; }

  private:
    Cell m_single{};
    const Cell* m_cells;
    int64_t m_count;
};

PortInsert g_port_insert = nullptr;

void insert(Cell& out, Cell* args, int count) {
    const Cell& target = slot_arg(args, count, 0);
    const Cell& value = slot_arg(args, count, 1);
    if (target.type == Type::Object && g_port_insert && g_port_insert(out, target, value)) return;
    out = target;
    int64_t times = repeat_count(args, count);
    const bool only = refinement_used(args, count, only_flag);
    // A string's form is its characters: they go in straight from it.
    if (int64_t after = insert_simple(target, value, only, times); after >= 0) {
        out = cell_with_b(target, after);
    } else if (is_any_block(target.type)) {
        InsertUnit unit(value, only, target.series);
        int64_t at =
            series_splice(target.series, position_of(target), 0, unit.cells(), unit.count(), times);
        out = cell_with_b(target, at + unit.count() * times);
    } else if (is_text_type(target.type)) {
        Series* text = scratch_text();
        append_insert_text(text, value);
        int64_t at =
            series_splice(target.series, position_of(target), 0, text->data, text->length, times);
        out = cell_with_b(target, at + text->length * times);
    } else if (target.type == Type::Binary) {
        // Binaries stay at the starting position.
        Series* bytes = scratch_text();
        append_binary_bytes(bytes, value);
        series_splice(target.series, position_of(target), 0, bytes->data, bytes->length, times);
    }
}

// The native append: the form of the value at the end of a string, the
// insertion bytes at the end of a binary, a block's elements (or the value
// itself) at the end of a block. The result is the target as given.
void append(Cell& out, Cell* args, int count) {
    const Cell& target = slot_arg(args, count, 0);
    const Cell& value = slot_arg(args, count, 1);
    out = target;
    if (is_text_type(target.type) || target.type == Type::Binary) {
        Series* text = scratch_text();
        if (target.type == Type::Binary) {
            append_binary_bytes(text, value);
        } else {
            append_form_text(text, value);
        }
        series_splice(target.series, target.series->length, 0, text->data, text->length);
    } else if (target.type == Type::Block) {
        InsertUnit unit(value, false, target.series);
        series_splice(target.series, target.series->length, 0, unit.cells(), unit.count());
    }
}

// Each repetition removes up to k elements at the current position and puts
// the unit there; since the removals run through the original elements in
// order, that is one removal of min(times * k, rest) and one insertion of
// the unit `times` over.
void change(Cell& out, Cell* args, int count) {
    const Cell& target = slot_arg(args, count, 0);
    const Cell& value = slot_arg(args, count, 1);
    out = target;
    int64_t k = refinement_used(args, count, part_flag)
                    ? range_count(target, slot_arg(args, count, part_range), 1)
                    : 1;
    if (is_any_block(target.type)) {
        int64_t times = repeat_count(args, count);
        if (times <= 0) return;
        InsertUnit unit(value, refinement_used(args, count, only_flag), target.series);
        int64_t at = series_splice(target.series, position_of(target), multiply_counts(times, k),
                                   unit.cells(), unit.count(), times);
        out = cell_with_b(target, at + unit.count() * times);
    } else if (is_text_type(target.type)) {
        Series* text = scratch_text();
        append_insert_text(text, value);
        int64_t at = series_splice(target.series, position_of(target), k, text->data, text->length);
        out = cell_with_b(target, at + text->length);
    }
}

void remove(Cell& out, Cell* args, int count) {
    const Cell& target = slot_arg(args, count, 0);
    out = target;
    if (!is_byte_series(target.type) && target.type != Type::Block) return;
    int64_t k =
        refinement_used(args, count, 1) ? range_count(target, slot_arg(args, count, 2), 1) : 1;
    series_remove(target.series, position_of(target), std::min(k, rest_of(target)));
}

Cell copy_object(const Cell& v) {
    Context* source = v.context;
    if (!source) return v;
    Context* ctx = context_new(source->parent);
    Cell object = make_object(ctx);
    for (int32_t e = 0; e < source->count; e++) {
        Symbol* name = source->names[e];
        // `self` names the object it sits in, so the copy's names the copy.
        bool is_self = std::strcmp(name->name, "self") == 0 &&
                       source->values[e].type == Type::Object &&
                       source->values[e].context == source;
        context_add(ctx, name, is_self ? object : source->values[e]);
    }
    return object;
}

// A block or paren being deep-copied, with the copy made for it. A nested
// value that refers to one of these (same series, same position) is a cycle
// and is pointed at the copy instead of being copied again.
struct CopyKey {
    const Series* source;
    int64_t index;
    bool operator==(const CopyKey& o) const { return source == o.source && index == o.index; }
};

struct CopyKeyHash {
    size_t operator()(const CopyKey& k) const {
        return std::hash<const void*>()(k.source) ^ (static_cast<size_t>(k.index) * 0x9E3779B97F4A7C15ull);
    }
};

// The blocks copy/deep is inside, outermost first, with their copies: a
// block met again inside itself becomes a reference to its copy, so cycles
// stay cycles. Deep paths are also hashed, so the lookup stays constant-time.
class CopyPath {
public:
    void push(const CopyKey& key, Series* copy) {
        if (m_frames.size() >= direct_levels) m_deep.emplace(key, copy);
        m_frames.push_back({key, copy});
    }
    void pop() {
        if (m_frames.size() > direct_levels) m_deep.erase(m_frames.back().key);
        m_frames.pop_back();
    }
    Series* find(const CopyKey& key) const {
        size_t direct = m_frames.size() < direct_levels ? m_frames.size() : direct_levels;
        for (size_t i = 0; i < direct; i++) {
            if (m_frames[i].key == key) return m_frames[i].copy;
        }
        if (m_frames.size() <= direct_levels) return nullptr;
        auto found = m_deep.find(key);
        return found == m_deep.end() ? nullptr : found->second;
    }

private:
    struct Frame {
        CopyKey key;
        Series* copy;
    };
    static constexpr size_t direct_levels = 16;
    std::vector<Frame, GcAllocator<Frame>> m_frames;
    std::unordered_map<CopyKey, Series*, CopyKeyHash, std::equal_to<CopyKey>,
                       GcAllocator<std::pair<const CopyKey, Series*>>>
        m_deep;
};

Cell copy_cells(const Cell& v, int64_t n, CopyPath* path);

// A nested element as copy/deep copies it: text, binaries, blocks and parens
// from their positions, objects as copy copies them; others unchanged.
Cell copy_nested(const Cell& e, CopyPath* path) {
    if (is_byte_series(e.type)) {
        return make_series_cell(e.type, series_copy_part(e.series, position_of(e), rest_of(e)));
    }
    if (e.type == Type::Object) return copy_object(e);
    if (!is_any_block(e.type)) return e;
    int64_t index = position_of(e);
    if (Series* copy = path->find({e.series, index})) return make_series_cell(e.type, copy);
    return copy_cells(e, rest_of(e), path);
}

// A new block or paren of `n` cells from the value's position; with a path
// (copy/deep) every nested value is copied as well.
Cell copy_cells(const Cell& v, int64_t n, CopyPath* path) {
    if (path && stack_exhausted()) raise_error("stack-overflow");
    Series* copy = series_copy_part(v.series, position_of(v), n);
    Cell result = make_series_cell(v.type, copy);
    if (!path) return result;
    path->push({v.series, position_of(v)}, copy);
    for (int64_t i = 0; i < copy->length; i++) {
        Cell nested = copy_nested(*copy->at(i), path);
        *copy->at_mut(i) = nested;
    }
    path->pop();
    return result;
}

void copy(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (v.type == Type::Object) {
        out = copy_object(v);
        return;
    }
    if (!is_byte_series(v.type) && !is_any_block(v.type)) return;
    int64_t n = rest_of(v);
    if (refinement_used(args, count, 1))
        n = std::min(n, range_count(v, slot_arg(args, count, 2), 0));
    if (is_byte_series(v.type)) {
        out = make_series_cell(v.type, series_copy_part(v.series, position_of(v), n));
        return;
    }
    if (refinement_used(args, count, 3)) {
        CopyPath path;
        out = copy_cells(v, n, &path);
    } else {
        out = copy_cells(v, n, nullptr);
    }
}

void reverse(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (v.type == Type::Pair) {
        out = make_pair(v.c, v.b);
        return;
    }
    if (!is_byte_series(v.type) && v.type != Type::Block) return;
    int64_t start = position_of(v);
    int64_t end = v.series->length;
    if (refinement_used(args, count, 1)) {
        const Cell& range = slot_arg(args, count, 2);
        if (range.type == Type::Integer || range.type == Type::Decimal) {
            int64_t n = offset_arg(range, 0);
            end = n <= 0 ? start : std::min(end, add_counts(start, n));
        } else if (has_series(range.type) && range.type != Type::Bitset) {
            end = std::min(end, std::max<int64_t>(range.index, 0));
        }
    }
    if (end <= start) return;
    if (v.series->kind == SeriesKind::Cells) {
        std::reverse(v.series->cells_mut() + start, v.series->cells_mut() + end);
    } else {
        std::reverse(v.series->bytes() + start, v.series->bytes() + end);
    }
}

// Blocks keep no line markers, so new-line records nothing.
void new_line(Cell& out, Cell* args, int count) { out = slot_arg(args, count, 0); }

void new_line_q(Cell& out, Cell*, int) { out = make_logic(false); }

const NativeBinding bindings[] = {
    {"insert", insert}, {"append", append},   {"change", change},     {"remove", remove},
    {"copy", copy},     {"reverse", reverse}, {"new-line", new_line}, {"new-line?", new_line_q},
};

} // namespace

void install_port_insert(PortInsert hook) { g_port_insert = hook; }

NativeGroup series_modify_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
