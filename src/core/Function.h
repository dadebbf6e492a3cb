// The function record behind function!, native! and routine! values.
#pragma once

#include <cstdint>

#include "core/Cell.h"

namespace tovan {

struct Symbol;
struct Context;

// The one shape of every native body: result cell, argument slots, slot count.
using NativeFn = void (*)(Cell& out, Cell* args, int count);

enum class ArgKind : uint8_t { Evaluated = 0, Quoted = 1, Literal = 2 };

struct ArgSpec {
    Symbol* name;
    ArgKind kind;
};

struct RefinementSpec {
    Symbol* name;     // without the slash
    int32_t first;    // index of its first argument in FuncRec::refinement_args
    int32_t count;    // number of its arguments
};

// Operators the infix loop computes itself when both values are integers;
// decided once per record from the table entry it is tied to.
enum class FastOp : uint8_t {
    Unknown = 0, None, Add, Subtract, Multiply, Remainder,
    Lesser, Greater, LesserOrEqual, GreaterOrEqual, Equal, NotEqual,
};

// Library functions the evaluator may run natively while they are as
// written (see eval/KnownBody).
enum class KnownRoutine : uint8_t { None = 0, Append };

// What a spec says, parsed once: shared by a function and its copies (the
// methods of objects made from a prototype), never changed afterwards.
struct FuncShape {
    Cell spec;                // the spec block as given
    ArgSpec* args;
    RefinementSpec* refinements;
    ArgSpec* refinement_args;
    Symbol** locals;
    int32_t refinement_count;
    int32_t refinement_arg_total;
    int32_t local_count;
    void* routine_data;       // external-call description of a routine
};

struct FuncRec {
    Symbol* name;             // set at the first assignment or at registration
    Context* frame;           // arguments, refinements and locals (function! only);
                              // its parent is the context the function was made in
    Cell body;                // the body block (shared, not copied)
    const FuncShape* shape;   // the parsed spec
    NativeFn fn;              // the table entry's body, once tied to one
    int32_t native_index;     // entry in the native table, -1 when not tied to one
    int16_t arg_count;        // from the spec; kept here for the call path
    int16_t slot_count;       // arguments + per refinement one flag and its arguments
    bool is_native;
    bool is_infix;
    bool is_routine;
    bool passes_return;       // [throw] attribute: a return or exit inside also leaves the caller
    bool simple_args;         // at most 4 arguments, all evaluated, no refinements, and
                              // neither a routine nor the table's do or make
    bool frame_by_position;   // the frame's first entries follow the slot layout
    FastOp fast_op;           // Unknown until first asked
    KnownRoutine known;       // a library function recognised at start-up
};

static_assert(sizeof(FuncRec) <= 80, "function records stay small: a method per object");

inline Cell make_function_cell(Type t, FuncRec* rec) {
    Cell v = cell_of(t);
    v.func = rec;
    return v;
}

} // namespace tovan
