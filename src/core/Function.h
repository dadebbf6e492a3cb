// The function record behind function!, native! and routine! values.
#pragma once

#include <cstdint>

#include "core/Cell.h"
#include "platform/Memory.h"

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

// The table's own conditional natives, which the call path runs itself when
// their branches are blocks written out (decided whenever the record's
// table entry changes).
enum class ControlOp : uint8_t { None = 0, If, Either, Unless };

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
    union {
        Context* frame;       // function!: arguments, refinements and locals;
                              // its parent is the context the function was made in
        NativeFn fn;          // native!: the table entry's body, once tied to one
    };
    const FuncShape* shape;   // the parsed spec
    // The body (shared, not copied), read and written through function_body
    // and set_function_body: a plain block or paren as its series and
    // position, any other value (or a position past 32 bits) in a cell of its own.
    union {
        Series* body_series;
        Cell* body_cell;
    };
    int32_t body_index;
    int16_t native_index;     // entry in the native table, -1 when not tied to one
    int16_t arg_count;        // from the spec; kept here for the call path
    int16_t slot_count;       // arguments + per refinement one flag and its arguments
    Type body_type;           // block! or paren! when the body is kept as series and position
    FastOp fast_op;           // Unknown until first asked
    KnownRoutine known;       // a library function recognised at start-up
    ControlOp control;        // a conditional the call path runs itself
    bool body_in_cell : 1;    // the body is *body_cell
    bool is_native : 1;
    bool is_infix : 1;
    bool is_routine : 1;
    bool passes_return : 1;   // [throw] attribute: a return or exit inside also leaves the caller
    bool simple_args : 1;     // at most 4 arguments, all evaluated, no refinements, and
                              // neither a routine nor the table's do or make
    bool frame_by_position : 1; // the frame's first entries follow the slot layout
};

// 48 bytes: a method carried into each of a million objects, with its frame
// and body, fills whole granules of the collector's heap.
static_assert(sizeof(FuncRec) <= 48, "function records stay small: a method per object");

// The body of a function record as a value.
inline Cell function_body(const FuncRec* rec) {
    if (rec->body_in_cell) return *rec->body_cell;
    Cell body = cell_of(rec->body_type);
    body.series = rec->body_series;
    body.index = rec->body_index;
    return body;
}

inline void set_function_body(FuncRec* rec, const Cell& body) {
    if ((body.type == Type::Block || body.type == Type::Paren) && !body.flags && !body.count && !body.spare &&
        !body.aux && !body.a && body.index == static_cast<int32_t>(body.index)) {
        rec->body_in_cell = false;
        rec->body_type = body.type;
        rec->body_series = body.series;
        rec->body_index = static_cast<int32_t>(body.index);
        return;
    }
    rec->body_in_cell = true;
    rec->body_type = body.type;
    rec->body_cell = gc_new<Cell>(body);
}

inline Cell make_function_cell(Type t, FuncRec* rec) {
    Cell v = cell_of(t);
    v.func = rec;
    return v;
}

} // namespace tovan
