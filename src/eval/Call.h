// Function records: spec parsing, making functions, argument gathering and
// dispatch with the one-frame-per-function save and restore.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/Cell.h"
#include "core/Function.h"
#include "core/Series.h"
#include "platform/Memory.h"

namespace tovan {

struct Context;
struct Symbol;

// Series a body's words are found in: blocks, parens and paths.
inline bool is_descended(Type t) { return t == Type::Block || t == Type::Paren || is_path_type(t); }

// Walks every value nested in `root` (blocks, parens, paths), visiting each
// series once (marked as it is reached); `visit` returns false to stop and
// must not start another walk. A visit that takes a `Cell&` may change the
// cell (the series it is in is then written).
template <class Visit> void walk_nested(const Cell& root, Visit visit) {
    constexpr bool writes = std::is_invocable_v<Visit, Cell&> && !std::is_invocable_v<Visit, const Cell&>;
    uint64_t mark = series_new_walk_mark();
    std::vector<Series*, GcAllocator<Series*>> todo{root.series};
    series_set_mark(root.series, mark);
    while (!todo.empty()) {
        Series* s = todo.back();
        todo.pop_back();
        for (int64_t i = 0; i < s->length; i++) {
            const Cell* v = s->at(i);
            if constexpr (writes) {
                if (!visit(*s->at_mut(i))) return;
            } else {
                if (!visit(*v)) return;
            }
            if (is_descended(v->type) && v->series && !series_marked(v->series, mark)) {
                series_set_mark(v->series, mark);
                todo.push_back(v->series);
            }
        }
    }
}

// Fills the argument, refinement and local tables from a spec block.
void parse_spec(FuncRec* rec, const Cell& spec);
// A function! record over spec and body; the body is bound in place to the
// new frame context.
FuncRec* make_function(const Cell& spec, const Cell& body);
// A native record (native flag set, not tied to a table entry) from a spec.
FuncRec* make_native_record(const Cell& spec);
// Gathers the callee's arguments from `block` at `index`, then dispatches.
// Returns the position after the last argument.
int64_t call_function_at(Cell& out, FuncRec* rec, const Cell& block, int64_t index);
// The same for a record whose `control` is set (a conditional of the table).
int64_t call_control_at(Cell& out, FuncRec* rec, const Cell& block, int64_t index);
// A function body (its frame current) whose first word holds such a
// record, with more after that word, from the conditional to the body's end.
void call_control_body(Cell& out, FuncRec* rec, const Cell& body);
// The same for a caller that has just checked the native stack itself.
int64_t call_function_checked(Cell& out, FuncRec* rec, const Cell& block, int64_t index);
inline void call_function_rec(Cell& out, FuncRec* rec, const Cell& block, int64_t& index) {
    index = call_function_at(out, rec, block, index);
}
inline void call_function(Cell& out, const Cell& callee, const Cell& block, int64_t& index) {
    index = call_function_at(out, callee.func, block, index);
}
// Decides and records what the infix loop may compute itself for two
// integers (see FastOp).
FastOp classify_fast_op(FuncRec* rec);
// Sets the refinement's flag slot position of refinement r.
inline int32_t refinement_flag_slot(const FuncRec* rec, int r) {
    return rec->arg_count + r + rec->shape->refinements[r].first;
}

// How the evaluator reaches the native table (installed by start-up).
struct NativeTableAccess {
    int (*find)(const char* name); // first entry with exactly this name, or -1
    NativeFn (*body)(int index);   // the entry's body, or null when not built
    const char* (*name)(int index);
};
void install_native_table(const NativeTableAccess& access);
// The body block of a function, for natives that hand it to a script or
// change it in place: from then on the function always runs its body.
inline Cell function_body_reached(FuncRec* rec) {
    rec->known = KnownRoutine::None;
    return function_body(rec);
}
// The table name of the entry whose body the record calls, or null.
const char* native_table_name(const FuncRec* rec);
// Ties a native record to the table entry of `name` (exact match); returns
// the index or -1.
int tie_native(FuncRec* rec, Symbol* name);
// Decides whether calls of the record gather on the native stack (see
// FuncRec::simple_args); run again whenever its table entry changes.
void decide_simple_args(FuncRec* rec);

} // namespace tovan
