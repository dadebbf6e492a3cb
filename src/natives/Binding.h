// Word binding: the walk that reaches every bindable word of a block, and
// the word natives get, set, unset, value?, in, bind, unbind and bound?.
#pragma once

#include <vector>

#include "natives/Native.h"
#include "natives/SeriesMap.h"

namespace tovan {

constexpr bool is_bindable_word(Type t) {
    return t == Type::Word || t == Type::SetWord || t == Type::GetWord;
}

// Calls `visit(Cell&)` for every word!, set-word! and get-word! in the whole
// series of `block` and in every block, paren and path nested in it. Each
// series is visited once (marked as it is reached), so shared and
// self-containing blocks are safe. `visit` must not start another walk.
template <class Visit> void for_each_bindable_word(const Cell& block, Visit visit) {
    if (!is_cell_series_type(block.type) || !block.series) return;
    uint64_t mark = series_new_walk_mark();
    // Nothing is allocated until a nested series turns up.
    std::vector<Series*, GcAllocator<Series*>> todo;
    Series* s = block.series;
    series_set_mark(s, mark);
    while (true) {
        for (int64_t i = 0; i < s->length; i++) {
            const Cell& v = *s->at(i);
            if (is_bindable_word(v.type)) {
                visit(*s->at_mut(i)); // (the visit may bind it)
            } else if (is_cell_series_type(v.type) && v.series && !series_marked(v.series, mark)) {
                series_set_mark(v.series, mark);
                todo.push_back(v.series);
            }
        }
        if (todo.empty()) return;
        s = todo.back();
        todo.pop_back();
    }
}

// Binds every bindable word of `block` (nested ones included) to `target`.
void bind_all_words(const Cell& block, Context* target);
// Binds the bindable words of `block` whose name `target` holds.
void bind_known_words(const Cell& block, Context* target);

// get set unset value? in bind unbind bound?
NativeGroup binding_natives();

} // namespace tovan
