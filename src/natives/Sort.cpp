// The sort native: sorts a block or paren in place from its position, by
// elements or by fixed-size records, with the built-in comparison or a
// script comparator. The sort is a stable merge sort over record indexes on
// a snapshot of the range, written back at the end: a comparator that
// raises an error, breaks out or edits the series cannot leave the series
// half-sorted or make the sort read outside it.
#include "natives/Sort.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/Equality.h"
#include "core/Symbol.h"
#include "eval/Eval.h"
#include "eval/State.h"
#include "natives/SeriesArgs.h"
#include "platform/Memory.h"

namespace tovan {

namespace {

// Slots: series /case /skip size /compare comparator /part length /all /reverse
constexpr int case_flag = 1;
constexpr int skip_flag = 2;
constexpr int skip_size = 3;
constexpr int compare_flag = 4;
constexpr int compare_arg = 5;
constexpr int part_flag = 6;
constexpr int part_length = 7;
constexpr int all_flag = 8;
constexpr int reverse_flag = 9;

constexpr int64_t insertion_run = 8; // runs sorted by insertion before merging

// The settings of one sort call, passed down rather than kept globally, so
// a comparator that sorts something else does not disturb this call.
struct SortSettings {
    bool case_sensitive = false;
    bool all = false;
    bool reverse = false;
    FuncRec* comparator = nullptr; // a function or native given with /compare
};

// Raised inside the sort when a comparator leaves a break or return pending;
// the sort then stops and the pending unwind carries on outward.
struct SortAbandoned {};

template <class T> int sign_of(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Text and binary values of one type: bytes from the positions, folded A-Z
// unless case-sensitive; on a common prefix the shorter sorts first.
int compare_bytes(const Cell& a, const Cell& b, bool case_sensitive) {
    const uint8_t* p = a.series->bytes() + position_of(a);
    const uint8_t* q = b.series->bytes() + position_of(b);
    int64_t na = rest_of(a);
    int64_t nb = rest_of(b);
    int64_t n = na < nb ? na : nb;
    for (int64_t i = 0; i < n; i++) {
        uint8_t x = p[i], y = q[i];
        if (!case_sensitive) {
            x = static_cast<uint8_t>(fold_char(static_cast<char>(x)));
            y = static_cast<uint8_t>(fold_char(static_cast<char>(y)));
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return sign_of(na, nb);
}

int call_comparator(FuncRec* comparator, const Cell& a, const Cell& b) {
    Cell slots[2] = {a, b};
    Cell result = make_none();
    dispatch(result, comparator, slots, 2);
    if (g_eval.unwind != Unwind::None) throw SortAbandoned{};
    switch (result.type) {
    case Type::Integer:
        return sign_of<int64_t>(result.c, 0);
    case Type::Decimal:
        return sign_of(result.dec, 0.0);
    case Type::Logic:
        return result.c ? -1 : 1;
    default:
        return 0;
    }
}

// Negative when a sorts before b, positive when after, 0 when either order
// will do.
int compare_for_sort(const Cell& a, const Cell& b, const SortSettings& st) {
    if (st.comparator) return call_comparator(st.comparator, a, b);
    if (a.type == b.type && is_byte_series(a.type)) return compare_bytes(a, b, st.case_sensitive);
    if (st.all && a.type != b.type) return sign_of(code(a.type), code(b.type));
    return compare_values(a, b);
}

// Sorts record numbers stably: insertion sort on short runs, then bottom-up
// merges that skip pairs of runs already in order.
class RecordSorter {
  public:
    RecordSorter(const Cell* cells, int64_t size, int64_t key, const SortSettings& st)
        : m_cells(cells), m_size(size), m_key(key), m_st(st) {}

    void sort(std::vector<int64_t>& order) {
        int64_t n = static_cast<int64_t>(order.size());
        for (int64_t start = 0; start < n; start += insertion_run) {
            insertion_sort(order, start, start + insertion_run < n ? start + insertion_run : n);
        }
        std::vector<int64_t> buffer(order.size());
        for (int64_t width = insertion_run; width < n; width *= 2) {
            for (int64_t lo = 0; lo < n - width; lo += 2 * width) {
                int64_t mid = lo + width;
                int64_t hi = mid + width < n ? mid + width : n;
                if (!after(order[mid - 1], order[mid])) continue;
                merge(order, buffer, lo, mid, hi);
            }
        }
    }

  private:
    // Whether record x must come after record y.
    bool after(int64_t x, int64_t y) const {
        int c = compare_for_sort(m_cells[x * m_size + m_key], m_cells[y * m_size + m_key], m_st);
        return m_st.reverse ? c < 0 : c > 0;
    }

    void insertion_sort(std::vector<int64_t>& order, int64_t lo, int64_t hi) const {
        for (int64_t i = lo + 1; i < hi; i++) {
            int64_t record = order[i];
            int64_t j = i;
            while (j > lo && after(order[j - 1], record)) {
                order[j] = order[j - 1];
                j--;
            }
            order[j] = record;
        }
    }

    void merge(std::vector<int64_t>& order, std::vector<int64_t>& buffer, int64_t lo, int64_t mid,
               int64_t hi) const {
        std::copy(order.begin() + lo, order.begin() + mid, buffer.begin() + lo);
        int64_t i = lo, j = mid, k = lo;
        while (i < mid && j < hi) {
            // The right run's record goes first only when the left one must
            // come after it, which keeps equal records in their order.
            order[k++] = after(buffer[i], order[j]) ? order[j++] : buffer[i++];
        }
        while (i < mid)
            order[k++] = buffer[i++];
    }

    const Cell* m_cells;
    int64_t m_size;
    int64_t m_key;
    const SortSettings& m_st;
};

// A range of integers alone, with the built-in order: the numbers are
// sorted directly (equal integers cannot be told apart, so stability needs
// no record numbers). False, touching nothing, when any element is not an
// integer.
bool sort_integers(Cell* cells, int64_t n, bool reverse) {
    for (int64_t i = 0; i < n; i++) {
        if (cells[i].type != Type::Integer) return false;
    }
    std::vector<int64_t> numbers(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++) numbers[i] = cells[i].c;
    if (reverse) std::sort(numbers.begin(), numbers.end(), std::greater<int64_t>());
    else std::sort(numbers.begin(), numbers.end());
    for (int64_t i = 0; i < n; i++) cells[i] = make_integer(numbers[i]);
    return true;
}

void sort(Cell& out, Cell* args, int count) {
    const Cell& v = slot_arg(args, count, 0);
    out = v;
    if (!is_any_block(v.type)) return;

    int64_t start = position_of(v);
    int64_t n = rest_of(v);
    if (refinement_used(args, count, part_flag)) {
        int64_t length = range_count(v, slot_arg(args, count, part_length), 0);
        if (length > 0 && length < n) n = length;
    }
    int64_t size = 1;
    if (refinement_used(args, count, skip_flag)) {
        int64_t s = offset_arg(slot_arg(args, count, skip_size), 1);
        if (s > 1) size = s;
    }

    SortSettings st;
    st.case_sensitive = refinement_used(args, count, case_flag);
    st.all = refinement_used(args, count, all_flag);
    st.reverse = refinement_used(args, count, reverse_flag);
    int64_t key = 0;
    if (refinement_used(args, count, compare_flag)) {
        const Cell& comparator = slot_arg(args, count, compare_arg);
        if (comparator.type == Type::Function || comparator.type == Type::Native) {
            st.comparator = comparator.func;
        } else if (comparator.type == Type::Integer && size > 1) {
            // Records compare by their n-th element; out-of-record numbers
            // are brought to the first or last element.
            key = comparator.c <= 1 ? 0 : (comparator.c > size ? size - 1 : comparator.c - 1);
        }
    }

    // Whole records only; elements after the last full record stay put.
    int64_t records = n / size;
    if (records < 2) return;
    if (size == 1 && !st.comparator && sort_integers(v.series->cells_mut() + start, records, st.reverse)) return;
    size_t bytes = static_cast<size_t>(records * size) * sizeof(Cell);
    Cell* snapshot = static_cast<Cell*>(mem_alloc(bytes));
    std::memcpy(static_cast<void*>(snapshot), v.series->cells() + start, bytes);

    std::vector<int64_t> order(static_cast<size_t>(records));
    for (int64_t r = 0; r < records; r++)
        order[r] = r;
    try {
        RecordSorter(snapshot, size, key, st).sort(order);
    } catch (const SortAbandoned&) {
        return;
    }

    // A comparator may have shortened the series: write only what still fits.
    Series* s = v.series;
    for (int64_t r = 0; r < records; r++) {
        for (int64_t e = 0; e < size; e++) {
            int64_t dest = start + r * size + e;
            if (dest >= s->length) return;
            *s->at_mut(dest) = snapshot[order[r] * size + e];
        }
    }
}

const NativeBinding bindings[] = {
    {"sort", sort},
};

} // namespace

NativeGroup sort_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
