// func, does, native/action/op/routine, apply and infix.
#include "eval/FunctionNatives.h"

#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/ArgStack.h"
#include "eval/Call.h"
#include "eval/Eval.h"
#include "eval/State.h"

namespace tovan {

namespace {

constexpr int max_apply_values = 64;

void native_func(Cell& out, Cell* args, int) {
    out = make_function_cell(Type::Function, make_function(args[0], args[1]));
}

void native_does(Cell& out, Cell* args, int) {
    out = make_function_cell(Type::Function, make_function(make_block(1), args[0]));
}

// native, action, op and routine share one body: a native record that is
// tied to the native table when first assigned through a set-word.
void native_native(Cell& out, Cell* args, int) {
    out = make_function_cell(Type::Native, make_native_record(args[0]));
}

void native_apply(Cell& out, Cell* args, int) {
    const Cell& f = args[0];
    const Cell& block = args[1];
    if ((f.type != Type::Function && f.type != Type::Native) || block.type != Type::Block) {
        out = make_none();
        return;
    }
    Series* s = block.series;
    int64_t n = s->length - block.index;
    if (n < 0) n = 0;
    if (n > max_apply_values) n = max_apply_values;
    ArgFrame slots(n);
    for (int64_t i = 0; i < n; i++) slots.cells()[i] = *s->at(block.index + i);
    dispatch(out, f.func, slots.cells(), static_cast<int>(n));
}

void native_infix(Cell& out, Cell* args, int) {
    out = make_none();
    Cell value = args[1];
    if (value.type == Type::Word) {
        Cell* found = context_find_chain(g_eval.current, value.symbol);
        if (!found) return;
        value = *found;
    }
    const Cell& op = args[0];
    if (op.type != Type::String) return;
    if (value.type != Type::Function && value.type != Type::Native) return;
    if (value.type == Type::Native && !value.func->is_infix) {
        value.func->is_infix = true;
        value.func->fast_op = FastOp::Unknown; // decided again, now as an operator
        // Global words holding the record are marked now. Start-up knows
        // that is all of them; after it, words in other contexts may hold
        // the record too, and only the wider check finds those.
        Context* root = g_eval.root;
        for (int32_t e = 0; e < root->count; e++) context_note_store(root->names[e], root->values[e]);
        if (g_eval.booted) context_note_late_infix();
    }
    int64_t n = op.series->length - op.index;
    Symbol* name = intern(op.series->chars() + op.index, static_cast<size_t>(n > 0 ? n : 0));
    context_set(g_eval.current, name, value);
}

const NativeBinding bindings[] = {
    {"func", native_func},     {"does", native_does}, {"native", native_native},
    {"action", native_native}, {"op", native_native}, {"routine", native_native},
    {"apply", native_apply},   {"infix", native_infix},
};

} // namespace

NativeGroup function_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
