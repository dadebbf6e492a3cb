// Function values and calls: spec parsing, make function with in-place body
// binding, argument gathering (with the special forms of do and make) and
// dispatch. A function has one frame; each call saves the values it
// interrupts on the argument stack and puts them back afterwards.
#include "eval/Call.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/Context.h"
#include "core/Error.h"
#include "core/ExternalHooks.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/ArgStack.h"
#include "eval/Eval.h"
#include "eval/FunctionBody.h"
#include "eval/IntegerOperation.h"
#include "eval/KnownBody.h"
#include "eval/Lookup.h"
#include "eval/State.h"
#include "platform/Memory.h"
#include "platform/Stack.h"

namespace tovan {

namespace {

constexpr int max_args = 255;
constexpr int max_refinements = 64;
constexpr int max_refinement_args = 256;
constexpr int max_locals = 255;
constexpr int max_slots = 500;
constexpr int max_simple_args = 4; // gathered on the native stack, with no refinement bookkeeping

NativeTableAccess table{};
int do_index = -1;
int make_index = -1;
int if_index = -1;
int either_index = -1;
int unless_index = -1;

template <class T> T* copy_array(const std::vector<T>& v) {
    if (v.empty()) return nullptr;
    T* out = static_cast<T*>(mem_alloc(v.size() * sizeof(T)));
    std::memcpy(static_cast<void*>(out), v.data(), v.size() * sizeof(T));
    return out;
}

ArgKind kind_of(Type t) {
    if (t == Type::LitWord) return ArgKind::Quoted;
    if (t == Type::GetWord) return ArgKind::Literal;
    return ArgKind::Evaluated;
}

Context* first_binding(const Cell& v) {
    Context* found = nullptr;
    if (!is_descended(v.type) || !v.series) return nullptr;
    walk_nested(v, [&](const Cell& c) {
        if ((c.type == Type::Word || c.type == Type::SetWord || c.type == Type::GetWord) && c.binding) {
            found = c.binding;
            return false;
        }
        return true;
    });
    return found;
}

struct CallDepth {
    // `stack_checked`: the caller has just checked the native stack.
    explicit CallDepth(bool stack_checked) {
        if (++g_eval.call_depth > max_call_depth || (!stack_checked && stack_exhausted())) {
            g_eval.call_depth--;
            raise_error("stack-overflow");
        }
    }
    ~CallDepth() { g_eval.call_depth--; }
};

// A call's hold on shared state: the values and entry count of the
// function's one frame and the caller's current context. Whatever way the
// body is left (normal end, error, throw, break or return unwinding), the
// activation it interrupted gets its values back, so a trap further down a
// recursion never sees the frame of a call that failed.
class FrameGuard {
public:
    explicit FrameGuard(Context* frame) : m_frame(frame), m_context(g_eval.current), m_count(frame->count) {
        const Cell* values = frame->values;
        if (m_count <= inline_cells) {
            m_saved = m_local;
            copy_small(m_local, values, m_count);
        } else {
            m_saved = arg_stack_push_copy(m_count, values);
        }
    }
    ~FrameGuard() {
        if (m_frame->count > m_count) context_truncate(m_frame, m_count);
        Cell* values = m_frame->values;
        if (m_count <= inline_cells) {
            copy_small(values, m_local, m_count);
        } else {
            std::memcpy(static_cast<void*>(values), m_saved, m_count * sizeof(Cell));
            arg_stack_pop(m_saved, m_count);
        }
        g_eval.current = m_context;
    }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;

private:
    static constexpr int32_t inline_cells = 4;
    // Straight-line copies of up to inline_cells cells.
    static void copy_small(Cell* to, const Cell* from, int32_t n) {
        if (n == 1) { // a function of one argument and no locals, the commonest
            to[0] = from[0];
            return;
        }
        switch (n) {
        case 4: to[3] = from[3]; [[fallthrough]];
        case 3: to[2] = from[2]; [[fallthrough]];
        case 2: to[1] = from[1]; [[fallthrough]];
        case 1: to[0] = from[0]; [[fallthrough]];
        default: break;
        }
    }
    Context* m_frame;
    Context* m_context;
    int32_t m_count;
    Cell* m_saved;             // m_local, or cells on the argument stack
    Cell m_local[inline_cells]; // small frames: on the native stack (both are scanned by the collector)
};

// One evaluated argument, from position `i`; returns the position after it.
// When nothing after it can be an operator, a value that evaluates to
// itself, or a word holding a value that is not called, is the whole
// argument and is taken here; everything else goes through the expression
// evaluator.
[[gnu::always_inline]] inline int64_t gather_evaluated(Cell& slot, const Cell& block, int64_t i) {
    Series* s = block.series;
    if (i < s->length) {
        const Cell* at = s->at(i);
        if (nothing_infix_after(s, at, i)) {
            const Cell* value = nullptr;
            if (!evaluates(at->type)) {
                value = at;
            } else if (at->type == Type::Word) {
                const Cell* held = lookup_word_here(*at);
                if (held && !is_callable(held->type)) value = held;
            }
            if (value) {
                record_position(s, block.type, i);
                slot = *value;
                return i + 1;
            }
        } else if (i + 2 < s->length && nothing_infix_after(s, at + 2, i + 2)) {
            // an operator, then nothing that can be one (integer_operation_shape)
            if (int64_t after = integer_operation(slot, block, i); after >= 0) return after;
        }
    }
    return expression_at(slot, block, i);
}

// Stores a slot into the frame entry of `name`, when the frame has one.
inline void store_by_name(Context* frame, Symbol* name, const Cell& v) {
    int32_t e = context_find_index(frame, name);
    if (e < 0) return;
    frame->values[e] = v;
    if (v.type == Type::Native) context_note_store(name, v);
}

// Stores the slots into a frame whose layout is not known, entry by name.
void store_slots_by_name(const FuncRec* rec, Context* frame, const Cell* slots, int count) {
    const Cell none = make_none();
    auto slot = [&](int i) -> const Cell& { return i < count ? slots[i] : none; };
    for (int i = 0; i < rec->arg_count; i++) store_by_name(frame, rec->shape->args[i].name, slot(i));
    for (int r = 0; r < rec->shape->refinement_count; r++) {
        const RefinementSpec& ref = rec->shape->refinements[r];
        int flag = refinement_flag_slot(rec, r);
        store_by_name(frame, ref.name, slot(flag));
        for (int k = 0; k < ref.count; k++) {
            store_by_name(frame, rec->shape->refinement_args[ref.first + k].name, slot(flag + 1 + k));
        }
    }
}

void gather_one(Cell& slot, ArgKind kind, const Cell& block, int64_t& index) {
    Series* s = block.series;
    if (kind == ArgKind::Evaluated) {
        eval_expression(slot, block, index);
        return;
    }
    if (index >= s->length) {
        slot = make_unset();
        return;
    }
    Cell v = *s->at(index++);
    if (kind == ArgKind::Quoted) {
        if (v.type == Type::GetWord) {
            Cell* found = context_find_chain(v.binding ? v.binding : g_eval.current, v.symbol);
            slot = found ? *found : make_unset();
            return;
        }
        if (v.type == Type::Word || v.type == Type::SetWord || v.type == Type::LitWord) {
            v.type = Type::Word;
        }
    }
    slot = v;
}

int find_refinement(const FuncRec* rec, const Symbol* name) {
    for (int r = 0; r < rec->shape->refinement_count; r++) {
        if (rec->shape->refinements[r].name->folded == name->folded) return r;
    }
    return -1;
}

} // namespace

void install_native_table(const NativeTableAccess& access) {
    table = access;
    do_index = table.find("do");
    make_index = table.find("make");
    if_index = table.find("if");
    either_index = table.find("either");
    unless_index = table.find("unless");
}

int tie_native(FuncRec* rec, Symbol* name) {
    int index = table.find ? table.find(name->name) : -1;
    rec->native_index = static_cast<int16_t>(index);
    rec->fn = index >= 0 ? table.body(index) : nullptr;
    rec->name = name;
    rec->fast_op = FastOp::Unknown;
    decide_simple_args(rec);
    return index;
}

const char* native_table_name(const FuncRec* rec) {
    if (!rec->is_native || rec->native_index < 0 || !table.name || !rec->fn) return nullptr;
    return table.body(rec->native_index) == rec->fn ? table.name(rec->native_index) : nullptr;
}

FastOp classify_fast_op(FuncRec* rec) {
    static const struct {
        const char* name;
        FastOp op;
    } ops[] = {
        {"add", FastOp::Add},         {"subtract", FastOp::Subtract},
        {"multiply", FastOp::Multiply}, {"remainder", FastOp::Remainder},
        {"lesser?", FastOp::Lesser},  {"greater?", FastOp::Greater},
        {"lesser-or-equal?", FastOp::LesserOrEqual}, {"greater-or-equal?", FastOp::GreaterOrEqual},
        {"equal?", FastOp::Equal},    {"not-equal?", FastOp::NotEqual},
        {"strict-equal?", FastOp::Equal}, {"strict-not-equal?", FastOp::NotEqual},
    };
    // A record that is not infix is no operator at all: None, so the
    // integer paths that test the kind need not test the flag too.
    FastOp found = FastOp::None;
    if (rec->is_infix && rec->is_native && !rec->is_routine && rec->fn && rec->native_index >= 0 && table.name) {
        const char* name = table.name(rec->native_index);
        for (const auto& entry : ops) {
            if (std::strcmp(entry.name, name) == 0) found = entry.op;
        }
        // Only the table's own body is known to compute what the operator does.
        if (found != FastOp::None && table.body(rec->native_index) != rec->fn) found = FastOp::None;
    }
    rec->fast_op = found;
    return found;
}

void parse_spec(FuncRec* rec, const Cell& spec) {
    FuncShape* shape = gc_new<FuncShape>();
    shape->spec = spec;
    rec->shape = shape;
    rec->arg_count = 0;
    rec->passes_return = false;
    rec->slot_count = 0;
    rec->simple_args = false;
    if (spec.type != Type::Block) return;
    std::vector<ArgSpec> args, ref_args;
    std::vector<RefinementSpec> refs;
    std::vector<Symbol*> locals;
    Symbol* local = intern("local");
    Symbol* throw_attribute = intern("throw")->folded;
    bool local_mode = false;
    int current = -1;
    Series* s = spec.series;
    for (int64_t i = 0; i < s->length; i++) {
        const Cell& v = *s->at(i);
        if (v.type == Type::Refinement) {
            if (v.symbol->folded == local) {
                local_mode = true;
                continue;
            }
            local_mode = false;
            if (static_cast<int>(refs.size()) >= max_refinements) {
                raise_error("too-many-refines");
            }
            refs.push_back({v.symbol, static_cast<int32_t>(ref_args.size()), 0});
            current = static_cast<int>(refs.size()) - 1;
        } else if (v.type == Type::Block && args.empty() && refs.empty() && !local_mode) {
            // An attribute block ahead of the arguments: `throw` makes a
            // return or exit in the body leave the caller as well, which is
            // what loop and error-trap functions written in the language need.
            for (int64_t k = 0; k < v.series->length; k++) {
                const Cell& a = *v.series->at(k);
                if (a.type == Type::Word && a.symbol->folded == throw_attribute) rec->passes_return = true;
            }
        } else if (v.type == Type::Word || v.type == Type::LitWord || v.type == Type::GetWord) {
            if (local_mode) {
                if (static_cast<int>(locals.size()) < max_locals) locals.push_back(v.symbol);
            } else if (current < 0) {
                if (static_cast<int>(args.size()) < max_args) args.push_back({v.symbol, kind_of(v.type)});
            } else if (static_cast<int>(ref_args.size()) < max_refinement_args) {
                ref_args.push_back({v.symbol, kind_of(v.type)});
                refs[current].count++;
            }
        }
    }
    rec->arg_count = static_cast<int16_t>(args.size());
    shape->refinement_count = static_cast<int32_t>(refs.size());
    shape->refinement_arg_total = static_cast<int32_t>(ref_args.size());
    shape->local_count = static_cast<int32_t>(locals.size());
    shape->args = copy_array(args);
    shape->refinements = copy_array(refs);
    shape->refinement_args = copy_array(ref_args);
    shape->locals = copy_array(locals);
    int64_t slots = rec->arg_count + shape->refinement_count + shape->refinement_arg_total;
    rec->slot_count = static_cast<int16_t>(slots > max_slots ? max_slots : slots);
    decide_simple_args(rec);
}

void decide_simple_args(FuncRec* rec) {
    const FuncShape* shape = rec->shape;
    bool simple = shape && shape->refinement_count == 0 && rec->arg_count <= max_simple_args && !rec->is_routine &&
                  !(rec->is_native && (rec->native_index == do_index || rec->native_index == make_index));
    for (int i = 0; simple && i < rec->arg_count; i++) {
        if (shape->args[i].kind != ArgKind::Evaluated) simple = false;
    }
    // Only the table's own body is known to do what the conditional does.
    // A conditional takes a path of its own, before the simple one.
    rec->control = ControlOp::None;
    if (simple && rec->is_native && rec->native_index >= 0 && rec->fn && table.body &&
        table.body(rec->native_index) == rec->fn) {
        if (rec->native_index == if_index && rec->arg_count == 2) rec->control = ControlOp::If;
        if (rec->native_index == either_index && rec->arg_count == 3) rec->control = ControlOp::Either;
        if (rec->native_index == unless_index && rec->arg_count == 2) rec->control = ControlOp::Unless;
    }
    rec->simple_args = simple && rec->control == ControlOp::None;
}

FuncRec* make_function(const Cell& spec, const Cell& body) {
    FuncRec* rec = gc_new<FuncRec>();
    rec->native_index = -1;
    Context* defining = first_binding(body);
    if (!defining) defining = first_binding(spec);
    if (!defining) defining = g_eval.current;
    set_function_body(rec, body);
    parse_spec(rec, spec);

    Context* frame = context_new(defining, rec->arg_count + rec->shape->refinement_count + rec->shape->refinement_arg_total +
                                               rec->shape->local_count);
    Cell none = make_none();
    for (int i = 0; i < rec->arg_count; i++) context_add(frame, rec->shape->args[i].name, none);
    for (int r = 0; r < rec->shape->refinement_count; r++) {
        const RefinementSpec& ref = rec->shape->refinements[r];
        context_add(frame, ref.name, none);
        for (int k = 0; k < ref.count; k++) context_add(frame, rec->shape->refinement_args[ref.first + k].name, none);
    }
    for (int i = 0; i < rec->shape->local_count; i++) context_add(frame, rec->shape->locals[i], none);
    rec->frame = frame;
    // Entries are only ever appended to a frame (and dropped again after a
    // call), so these first ones keep the slot layout for good. A slot may be
    // stored by position when no later entry shares its name (a lookup finds
    // the newest entry of a name, and that is where storing by name goes).
    rec->frame_by_position = frame->count >= rec->slot_count;
    for (int i = 0; i < rec->slot_count && rec->frame_by_position; i++) {
        if (context_find_index(frame, frame->names[i]) != i) rec->frame_by_position = false;
    }

    if (is_descended(body.type) && body.series && frame->count > 0) {
        walk_nested(body, [&](Cell& c) {
            if ((c.type == Type::Word || c.type == Type::SetWord || c.type == Type::GetWord) &&
                context_find_index(frame, c.symbol) >= 0) {
                rebind_word(c, frame);
            }
            return true;
        });
    }
    return rec;
}

FuncRec* make_native_record(const Cell& spec) {
    FuncRec* rec = gc_new<FuncRec>();
    rec->is_native = true;
    rec->native_index = -1;
    parse_spec(rec, spec);
    return rec;
}

namespace {

template <ControlOp op>
[[gnu::always_inline]] inline void control_body_here(Cell& out, FuncRec* rec, const Cell& body);

// A function! call with its slots gathered: the frame is filled, the body
// run, and the frame put back whatever way the body is left. Written into
// the argument gathering of the usual call, so that a call to a function
// takes one native frame less. With `either_here`, a body that starts with
// `either` runs in the call's frame too.
template <bool either_here = false>
[[gnu::always_inline]] inline void run_function_here(Cell& out, FuncRec* rec, Cell* slots, int count,
                                                    bool stack_checked) {
    CallDepth depth(stack_checked);
    if (!rec->frame) rec->frame = context_new(g_eval.current);
    if (rec->known != KnownRoutine::None && run_known_body(out, rec, slots, count)) return;
    Context* frame = rec->frame;
    FrameGuard guard(frame);

    // Slots a caller did not supply (apply, do of a function) read as none.
    if (rec->frame_by_position && frame->count >= rec->slot_count) {
        Cell* values = frame->values;
        // Every slot given, as a simple call gives them, or the first ones.
        int n = count < rec->slot_count ? count : rec->slot_count;
        if (count == rec->slot_count) n = count;
#pragma GCC unroll 4
        for (int i = 0; i < n; i++) {
            values[i] = slots[i];
            if (slots[i].type == Type::Native) context_note_store(frame->names[i], slots[i]);
        }
        for (int i = n; i < rec->slot_count; i++) values[i] = make_none();
    } else {
        store_slots_by_name(rec, frame, slots, count);
    }

    // The body's values go straight to `out`, as a block's do: whatever
    // `out` is, it is overwritten by the call's result in the end.
    const Cell body = function_body(rec);
    if (const Cell* held = function_body_starts_control(out, body, frame)) {
        if (either_here && held->func->control == ControlOp::Either) {
            control_body_here<ControlOp::Either>(out, held->func, body);
        } else {
            call_control_body(out, held->func, body);
        }
    }
    if (g_eval.unwind == Unwind::Return) {
        if (!rec->passes_return) g_eval.unwind = Unwind::None;
        out = g_eval.return_slot;
    }
}

[[gnu::noinline]] void run_function(Cell& out, FuncRec* rec, Cell* slots, int count) {
    run_function_here(out, rec, slots, count, false);
}

// A native's body with host-side allocation failures turned into no-memory.
inline void call_native(Cell& out, NativeFn fn, Cell* slots, int count) {
    try {
        fn(out, slots, count);
    } catch (const std::bad_alloc&) {
        raise_error("no-memory");
    }
}

} // namespace

void dispatch(Cell& out, FuncRec* rec, Cell* slots, int count) {
    if (rec->is_routine) {
        if (!external_hooks().call_routine) raise_error("native-not-implemented", "routine");
        external_hooks().call_routine(out, rec, slots, count);
        return;
    }
    if (rec->is_native) {
        if (rec->native_index < 0 || !rec->fn) {
            raise_error("native-not-implemented", rec->name ? rec->name->name : "?");
        }
        try {
            if (count < rec->slot_count) {
                // Natives read their slots by position: missing ones read as none.
                ArgFrame padded(rec->slot_count);
                for (int i = 0; i < count; i++) padded.cells()[i] = slots[i];
                rec->fn(out, padded.cells(), rec->slot_count);
            } else {
                rec->fn(out, slots, count);
            }
        } catch (const std::bad_alloc&) {
            // Host-side buffers (texts, lists) that cannot grow fail the
            // native the way collected memory does.
            raise_error("no-memory");
        }
        return;
    }
    run_function(out, rec, slots, count);
}

namespace {

// A conditional whose branches are not all blocks written out: they are
// gathered as any arguments and the native runs as it would.
[[gnu::noinline]] int64_t run_control_gathered(Cell& out, FuncRec* rec, const Cell& block, int64_t index,
                                               const Cell& condition) {
    Cell args[3];
    args[0] = condition;
    const int n = rec->arg_count;
    for (int i = 1; i < n; i++) index = gather_evaluated(args[i], block, index);
    call_native(out, rec->fn, args, n);
    return index;
}

// A branch block written out, evaluated in place. The commonest short
// branches are taken here, as their evaluation would take them: one value
// (`[n]`, `[0]`), or one integer assignment (`[hits: hits + 1]`).
[[gnu::always_inline]] inline void run_branch(Cell& out, const Cell& branch) {
    Series* s = branch.series;
    if (!s) {
        out = branch;
        return;
    }
    if (branch.index == 0 && s->length == 1) {
        const Cell* only = s->at(0);
        const Cell* value = nullptr;
        if (!evaluates(only->type)) {
            value = only;
        } else if (only->type == Type::Word) {
            value = remembered_cell(*only);
            if (value && is_callable(value->type)) value = nullptr;
        }
        if (value) {
            record_position(s, branch.type, 0);
            out = *value;
            return;
        }
    } else if (branch.index == 0 && s->length == 4 && s->at(0)->type == Type::SetWord) {
        // (the assignment leaves the position where evaluating it would)
        if (integer_assignment<true>(out, *s->at(0), branch, 1) >= 0) return;
    }
    // Up to here nothing ran that could move the cell `branch` is in; the
    // branch's own evaluation may, so it runs from a copy.
    const Cell copy = branch;
    do_branch(out, copy);
}

// A conditional of the table (if, either, unless) called from a block: the
// condition is gathered as any argument; a branch that is a block written
// out with nothing after it that can be an operator evaluates to itself, so
// it is taken where it stands, and only the chosen one is copied. A branch
// of any other shape is gathered as usual and the native runs as it would.
// There is one for each conditional, which tests its own branches only.
template <ControlOp op>
[[gnu::always_inline]] inline int64_t control_at(Cell& out, FuncRec* rec, const Cell& block, int64_t index) {
    constexpr int branches = op == ControlOp::Either ? 2 : 1;
    Cell condition;
    index = gather_evaluated(condition, block, index);
    const int64_t first = index;
    const int64_t end = first + branches; // after the branches
    Series* s = block.series;
    if (end > s->length) return run_control_gathered(out, rec, block, index, condition);
#pragma GCC unroll 2
    for (int64_t i = first; i < end; i++) {
        const Cell* at = s->at(i);
        if (at->type != Type::Block || !nothing_infix_after(s, at, i)) {
            return run_control_gathered(out, rec, block, index, condition);
        }
    }
    // What gathering the branches would have left as the position.
    record_position(s, block.type, end - 1);
    const bool truth = condition.type == Type::Logic ? condition.c != 0
                                                     : condition.type != Type::None && condition.type != Type::Unset;
    // A branch taken on the condition rather than a position computed from
    // it: the processor starts on the likelier branch without waiting for
    // the condition's value.
    if (truth) {
        if (op == ControlOp::Unless) {
            out = make_none();
            return end;
        }
        run_branch(out, *s->at(first));
        return end;
    }
    if (op == ControlOp::If) {
        out = make_none();
        return end;
    }
    run_branch(out, *s->at(op == ControlOp::Either ? first + 1 : first));
    return end;
}

template <ControlOp op> [[gnu::noinline]] int64_t run_control(Cell& out, FuncRec* rec, const Cell& block, int64_t index) {
    return control_at<op>(out, rec, block, index);
}

// A function body that starts with a conditional (and has more after its
// word): the conditional, then what the body evaluation does after a first
// statement. One native frame for both.
template <ControlOp op>
[[gnu::always_inline]] inline void control_body_here(Cell& out, FuncRec* rec, const Cell& body) {
    g_eval.pending_count = 0; // path refinements name nothing a conditional has
    const int64_t i = control_at<op>(out, rec, body, 1);
    // (the rest as a loop pass runs it: the same evaluation, in a frame of its own)
    if (i < body.series->length) do_loop_pass_after(out, body, i);
}

template <ControlOp op> [[gnu::noinline]] void run_control_body(Cell& out, FuncRec* rec, const Cell& body) {
    control_body_here<op>(out, rec, body);
}

// The conditional's own path (see run_control), by its kind.
int64_t run_control(Cell& out, FuncRec* rec, const Cell& block, int64_t index) {
    if (rec->control == ControlOp::Either) return run_control<ControlOp::Either>(out, rec, block, index);
    if (rec->control == ControlOp::If) return run_control<ControlOp::If>(out, rec, block, index);
    return run_control<ControlOp::Unless>(out, rec, block, index);
}

int64_t call_gathering(Cell& out, FuncRec* rec, const Cell& block, int64_t index);
int64_t finish_call(Cell& out, FuncRec* rec, const Cell& block, int64_t index, Cell* slots, int n,
                    const Symbol* const* pending, int pending_count);

constexpr int known_slots = 8;

// A library function the evaluator runs natively (see KnownBody), called
// with no refinement from a path: its arguments are gathered here, and with
// no refinement after them either, its native form runs at the depth its
// call has. Otherwise the call goes on as any other.
[[gnu::noinline]] int64_t call_known(Cell& out, FuncRec* rec, const Cell& block, int64_t index) {
    const int n = rec->slot_count;
    Cell slots[known_slots];
    if (rec->known == KnownRoutine::Append) {
        // As recognised: two evaluated arguments, then /only.
        index = gather_evaluated(slots[0], block, index);
        index = gather_evaluated(slots[1], block, index);
    } else {
        for (int i = 0; i < rec->arg_count; i++) {
            if (rec->shape->args[i].kind == ArgKind::Evaluated) {
                index = gather_evaluated(slots[i], block, index);
            } else {
                gather_one(slots[i], rec->shape->args[i].kind, block, index);
            }
        }
    }
    Series* s = block.series;
    if (index < s->length && s->at(index)->type == Type::Refinement) {
        return finish_call(out, rec, block, index, slots, n, nullptr, 0);
    }
    if (rec->known == KnownRoutine::Append) {
        slots[2] = make_none();
    } else {
        for (int i = rec->arg_count; i < n; i++) slots[i] = make_none();
    }
    {
        CallDepth depth(false);
        if (run_known_body(out, rec, slots, n)) return index;
    }
    dispatch(out, rec, slots, n);
    return index;
}

// A call whose arguments are all evaluated, with no refinements: gathered
// on the native stack, where the collector sees them. Path refinements name
// nothing such a callee has, so they are simply dropped.
// One for each argument count, so that each runs straight through.
template <int n> [[gnu::noinline]] int64_t call_simple(Cell& out, FuncRec* rec, const Cell& block, int64_t index) {
    g_eval.pending_count = 0;
    Cell args[n > 0 ? n : 1];
#pragma GCC unroll 4
    for (int i = 0; i < n; i++) index = gather_evaluated(args[i], block, index);
    if (!rec->is_native) {
        run_function_here<n == 1>(out, rec, args, n, true); // checked on entry
    } else if (rec->fn) {
        call_native(out, rec->fn, args, n); // no refinements: every slot is here
    } else {
        dispatch(out, rec, args, n);
    }
    return index;
}

} // namespace

void call_control_body(Cell& out, FuncRec* rec, const Cell& body) {
    if (rec->control == ControlOp::Either) return run_control_body<ControlOp::Either>(out, rec, body);
    if (rec->control == ControlOp::If) return run_control_body<ControlOp::If>(out, rec, body);
    return run_control_body<ControlOp::Unless>(out, rec, body);
}

int64_t call_control_at(Cell& out, FuncRec* rec, const Cell& block, int64_t index) {
    g_eval.pending_count = 0; // path refinements name nothing a conditional has
    return run_control(out, rec, block, index);
}

// Each kind of call has a function of its own, reached by a jump: none
// pays for the frame of another.
int64_t call_function_at(Cell& out, FuncRec* rec, const Cell& block, int64_t index) {
    // Chains of native calls nest here without passing a block evaluation.
    if (stack_exhausted()) raise_error("stack-overflow");
    return call_function_checked(out, rec, block, index);
}

int64_t call_function_checked(Cell& out, FuncRec* rec, const Cell& block, int64_t index) {
    if (rec->simple_args) {
        static_assert(max_simple_args == 4, "a call_simple for each count");
        if (rec->arg_count == 1) return call_simple<1>(out, rec, block, index);
        switch (rec->arg_count) {
        case 0: return call_simple<0>(out, rec, block, index);
        case 2: return call_simple<2>(out, rec, block, index);
        case 3: return call_simple<3>(out, rec, block, index);
        default: return call_simple<4>(out, rec, block, index);
        }
    }
    if (rec->control != ControlOp::None) {
        // Path refinements name nothing a conditional has.
        g_eval.pending_count = 0;
        return run_control(out, rec, block, index);
    }
    if (rec->known != KnownRoutine::None && g_eval.pending_count == 0 && !rec->is_native && rec->frame &&
        rec->slot_count <= known_slots) {
        return call_known(out, rec, block, index);
    }
    return call_gathering(out, rec, block, index);
}

namespace {

// Every other call: the special forms of do and make, other argument kinds,
// refinements, routines. Its buffers stay out of the usual call's frame.
[[gnu::noinline]] int64_t call_gathering(Cell& out, FuncRec* rec, const Cell& block, int64_t index) {
    const int pending_count = g_eval.pending_count;
    Symbol* pending[max_pending_refinements];
    for (int p = 0; p < pending_count; p++) pending[p] = g_eval.pending[p];
    g_eval.pending_count = 0;

    if (rec->is_native && rec->native_index >= 0) {
        if (rec->native_index == do_index) {
            Cell arg;
            eval_expression(arg, block, index);
            if (arg.type == Type::Function || arg.type == Type::Native) {
                return call_function_at(out, arg.func, block, index);
            }
            dispatch(out, rec, &arg, 1);
            return index;
        }
        if (rec->native_index == make_index) {
            Cell args[4];
            int n = 2;
            eval_expression(args[0], block, index);
            Series* s = block.series;
            if (args[0].type == Type::Datatype) {
                Type t = args[0].as_datatype();
                if (t == Type::Function) {
                    eval_expression(args[1], block, index);
                    eval_expression(args[2], block, index);
                    n = 3;
                    if (index < s->length) {
                        const Cell& next = *s->at(index);
                        if (next.type == Type::Paren ||
                            (next.type == Type::Word && next.symbol->folded == intern("make"))) {
                            eval_expression(args[3], block, index);
                            n = 4;
                        }
                    }
                } else if (t == Type::Routine) {
                    for (int i = 1; i < 4; i++) eval_expression(args[i], block, index);
                    n = 4;
                } else if (t == Type::Struct) {
                    eval_expression(args[1], block, index);
                    if (index < s->length) eval_expression(args[2], block, index);
                    else args[2] = make_none();
                    n = 3;
                } else {
                    eval_expression(args[1], block, index);
                }
            } else {
                eval_expression(args[1], block, index);
            }
            dispatch(out, rec, args, n);
            return index;
        }
    }

    // Slots start as none; a few live on the native stack, more on the
    // argument stack (both are scanned by the collector).
    int n = rec->slot_count;
    constexpr int local_slots = 8;
    Cell local[local_slots];
    struct Release {
        Cell* base = nullptr;
        int64_t count = 0;
        Release() = default;
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        ~Release() {
            if (base) arg_stack_pop(base, count);
        }
    } release;
    // Every slot is written below: the arguments as they are gathered, each
    // refinement's flag and arguments as it is used or not.
    Cell* slots = local;
    if (n > local_slots) {
        slots = arg_stack_push(n);
        release.base = slots;
        release.count = n;
    }
    for (int i = 0; i < rec->arg_count; i++) {
        if (i >= n) break;
        if (rec->shape->args[i].kind == ArgKind::Evaluated) {
            index = gather_evaluated(slots[i], block, index);
        } else {
            gather_one(slots[i], rec->shape->args[i].kind, block, index);
        }
    }
    Series* s = block.series;
    if (pending_count == 0 && (index >= s->length || s->at(index)->type != Type::Refinement)) {
        // No refinement given, by the path or after the arguments: every
        // flag and refinement argument reads none.
        for (int i = rec->arg_count; i < n; i++) slots[i] = make_none();
        dispatch(out, rec, slots, n);
        return index;
    }
    return finish_call(out, rec, block, index, slots, n, pending, pending_count);
}

// The refinements of a call whose arguments are in `slots` (of `n`), given
// by the path (`pending`) or after the arguments, then the dispatch.
[[gnu::noinline]] int64_t finish_call(Cell& out, FuncRec* rec, const Cell& block, int64_t index, Cell* slots, int n,
                                      const Symbol* const* pending, int pending_count) {
    Series* s = block.series;
    static_assert(max_refinements <= 64, "one bit per refinement");
    uint64_t used = 0; // bit r: refinement r was given
    auto given = [&used](int r) { return (used >> r) & 1u; };
    for (int p = 0; p < pending_count; p++) {
        int r = find_refinement(rec, pending[p]);
        if (r < 0 || given(r)) continue;
        used |= uint64_t(1) << r;
        int flag = refinement_flag_slot(rec, r);
        for (int k = 0; k < rec->shape->refinements[r].count; k++) {
            Cell v;
            eval_expression(v, block, index);
            if (flag + 1 + k < n) slots[flag + 1 + k] = v;
        }
    }
    while (rec->shape->refinement_count > 0 && index < s->length && s->at(index)->type == Type::Refinement) {
        int r = find_refinement(rec, s->at(index)->symbol);
        if (r < 0 || given(r)) break;
        index++;
        used |= uint64_t(1) << r;
        int flag = refinement_flag_slot(rec, r);
        const RefinementSpec& ref = rec->shape->refinements[r];
        for (int k = 0; k < ref.count; k++) {
            Cell v;
            gather_one(v, rec->shape->refinement_args[ref.first + k].kind, block, index);
            if (flag + 1 + k < n) slots[flag + 1 + k] = v;
        }
    }
    for (int r = 0; r < rec->shape->refinement_count; r++) {
        int flag = refinement_flag_slot(rec, r);
        if (flag >= n) break;
        if (given(r)) {
            slots[flag] = make_logic(true);
        } else {
            slots[flag] = make_none();
            const int last = std::min(flag + rec->shape->refinements[r].count, n - 1);
            for (int k = flag + 1; k <= last; k++) slots[k] = make_none();
        }
    }
    dispatch(out, rec, slots, n);
    return index;
}

} // namespace

} // namespace tovan
