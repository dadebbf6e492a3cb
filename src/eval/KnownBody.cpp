// Library functions run natively while they are as written. Today that is
// `append`, which nearly every script calls in its loops: its body
//     head either only [insert/only tail series :value] [insert tail series :value]
// is the natives tail, insert and head called in turn, and running them
// directly skips the frame, the branch and three gatherings per call.
#include "eval/KnownBody.h"

#include <cstring>
#include <vector>

#include "core/Context.h"
#include "core/Function.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Call.h"
#include "eval/Errors.h"
#include "eval/Lookup.h"
#include "eval/State.h"
#include "natives/SeriesArgs.h"
#include "platform/Interrupt.h"
#include "platform/Memory.h"
#include "text/Molder.h"

namespace tovan {

namespace {

// A word of the body, the native it named and where that native was found:
// the entry stays the one the word finds while no entry of its name has
// been added or dropped anywhere (the name's version), so checking the word
// is reading that entry again.
struct NativeWord {
    const Cell* word;
    const Symbol* symbol; // the word's, read on every check
    FuncRec* native;
    Context* holder;
    const Cell* slot; // holder's values + entry: stays put while no name's entries change
    int32_t entry;
    uint32_t version;
};

// A body's cells can only change once a script holds the body block; every
// native that hands it out (or rebinds it in place) clears the function's
// `known` mark first, so while the mark stands the cells are as recognised.
// What can still change is what the body's words name.
struct Guard {
    Cell body;
    Context* frame;
    std::vector<NativeWord, GcAllocator<NativeWord>> words;
    uint64_t name_changes = ~uint64_t(0); // g_name_changes when every word's version was last read
};

// Slots of the insert native: series value /part range /only /dup count.
constexpr int insert_slots = 7;
constexpr int insert_only_flag = 4;

struct AppendForm {
    Guard guard;
    NativeFn head = nullptr;
    NativeFn tail = nullptr;
    NativeFn insert = nullptr;
    Series* only_branch = nullptr;  // the branch each form ends in: the
    Series* plain_branch = nullptr; // evaluator's position is left there
};

AppendForm* g_append = nullptr; // collected memory, reached from here

// The context holding `slot`, searched from the word's binding or `frame`
// outwards, or null.
Context* holder_of(const Cell& word, const Cell* slot, Context* frame) {
    for (Context* ctx = word.binding ? word.binding : frame; ctx; ctx = ctx->parent) {
        if (slot >= ctx->values && slot < ctx->values + ctx->count) return ctx;
    }
    return nullptr;
}

// Notes where the word's value `slot` is; false when no context on its
// way holds it.
bool note_slot(NativeWord& w, const Cell* slot, Context* frame) {
    Context* holder = holder_of(*w.word, slot, frame);
    if (!holder) return false;
    w.holder = holder;
    w.slot = slot;
    w.entry = static_cast<int32_t>(slot - holder->values);
    w.symbol = w.word->symbol;
    w.version = w.symbol->version;
    return true;
}

// Looks the word up afresh (from the frame, as the body would) and notes
// where its value is; false when it no longer names the native it did.
bool refresh(NativeWord& w, Context* frame) {
    CurrentContext scope(frame);
    const Cell* slot = lookup_word(*w.word);
    if (!slot || slot->type != Type::Native || slot->func != w.native) return false;
    return note_slot(w, slot, frame);
}

bool holds(Guard& g, const FuncRec* rec) {
    if (rec->body_in_cell || rec->body_series != g.body.series || rec->body_index != g.body.index ||
        rec->body_type != g.body.type || rec->frame != g.frame) {
        return false;
    }
    if (g.name_changes == g_name_changes) {
        // No name's entries came or went since, and a context's values move
        // only when it gains one: each word's slot is the one noted, and
        // only what it holds can have changed.
        for (const NativeWord& w : g.words) {
            if (w.slot->type != Type::Native || w.slot->func != w.native) return false;
        }
        return true;
    }
    for (NativeWord& w : g.words) {
        if (w.version == w.symbol->version) {
            w.slot = w.holder->values + w.entry;
            if (w.slot->type == Type::Native && w.slot->func == w.native) continue;
            return false;
        }
        if (!refresh(w, g.frame)) return false;
    }
    g.name_changes = g_name_changes;
    return true;
}

// Notes each word of the body (nested blocks and paths included) that
// names a native now, looked up from `frame`; false when a word names
// something else callable, which the native form would not call.
bool take_guard(Guard& g, const Cell& body, Context* frame) {
    g.body = body;
    g.frame = frame;
    CurrentContext scope(frame);
    bool usable = true;
    walk_nested(body, [&](const Cell& v) {
        if (v.type != Type::Word) return true;
        for (const NativeWord& w : g.words) {
            // a name with the same binding names the same thing
            if (w.word->symbol == v.symbol && w.word->binding == v.binding) return true;
        }
        const Cell* slot = lookup_word(v);
        if (slot && slot->type == Type::Native) {
            NativeWord w{&v, v.symbol, slot->func, nullptr, nullptr, 0, 0};
            if (!note_slot(w, slot, frame)) usable = false;
            g.words.push_back(w);
        } else if (slot && is_callable(slot->type)) {
            usable = false;
        }
        return usable;
    });
    return usable;
}

// The table's body of the native a guarded word names, when that is the
// table entry `name`.
NativeFn native_named(const Guard& g, const char* name) {
    for (const NativeWord& w : g.words) {
        if (std::strcmp(w.word->symbol->name, name) == 0 && w.native->fn && w.native->native_index >= 0 &&
            !w.native->is_routine && native_table_name(w.native) &&
            std::strcmp(native_table_name(w.native), name) == 0) {
            return w.native->fn;
        }
    }
    return nullptr;
}

void recognise_append() {
    const Cell* value = context_find(g_eval.root, intern("append"));
    if (!value || value->type != Type::Function) return;
    FuncRec* rec = value->func;
    const Cell body = function_body(rec);
    if (body.type != Type::Block || !body.series || body.index != 0) return;
    if (mold_text(body) != "[head either only [insert/only tail series :value] [insert tail series :value]]") return;
    if (rec->arg_count != 2 || rec->slot_count != 3 || rec->shape->refinement_count != 1 ||
        rec->shape->refinements[0].count != 0 || rec->shape->local_count != 0 || rec->passes_return) {
        return;
    }
    for (int i = 0; i < 2; i++) {
        if (rec->shape->args[i].kind != ArgKind::Evaluated) return;
    }
    AppendForm* form = gc_new<AppendForm>();
    if (!rec->frame || !take_guard(form->guard, body, rec->frame)) return;
    form->head = native_named(form->guard, "head");
    form->tail = native_named(form->guard, "tail");
    form->insert = native_named(form->guard, "insert");
    if (!form->head || !form->tail || !form->insert || !native_named(form->guard, "either")) return;
    form->only_branch = body.series->at(3)->series;
    form->plain_branch = body.series->at(4)->series;
    g_append = form;
    rec->known = KnownRoutine::Append;
}

// tail, insert (with /only when asked) and head, called as the body calls
// them (the tail of a plain series is its end, said without the call).
[[gnu::noinline]] void append_by_natives(Cell& out, const Cell& target, const Cell& value, bool with_only,
                                         bool plain_series, Series* branch) {
    Cell args[insert_slots];
    if (plain_series) {
        args[0] = cell_with_b(target, target.series->length);
    } else {
        Cell position = target;
        g_append->tail(args[0], &position, 1);
    }
    args[1] = value;
    for (int i = 2; i < insert_slots; i++) args[i] = make_none();
    if (with_only) args[insert_only_flag] = make_logic(true);
    record_position(branch, Type::Block, 3);
    Cell inserted;
    g_append->insert(inserted, args, insert_slots);
    if (is_positional_series(inserted.type)) {
        out = cell_with_b(inserted, 0); // its head, as head gives it
    } else {
        g_append->head(out, &inserted, 1);
    }
}

// The body's work done natively. A port target is left to the body:
// inserting into one runs its handler.
bool run_append(Cell& out, FuncRec* rec, const Cell* slots, int count) {
    if (count < 3 || !g_append) return false;
    const Cell& target = slots[0];
    const Cell& only = slots[2];
    if (target.type == Type::Object || (only.type != Type::None && only.type != Type::Logic)) return false;
    if (!holds(g_append->guard, rec)) return false;
    if (interrupt_pending()) stop_if_interrupted();
    const bool with_only = only.type == Type::Logic && only.c != 0;
    const Cell& value = slots[1];
    // Where the body's evaluation stands when insert runs (and after): the
    // start of `:value` in the branch taken.
    Series* branch = with_only ? g_append->only_branch : g_append->plain_branch;
    const bool plain_series = is_any_block(target.type) || is_text_type(target.type) || target.type == Type::Binary;
    if (plain_series) {
        const Cell tail = cell_with_b(target, target.series->length);
        // The commonest inserts at the tail of a plain series, made as the
        // table's insert (the only one native_named takes) makes them. The
        // result is the head of the target.
        record_position(branch, Type::Block, 3);
        if (insert_simple(tail, value, with_only, 1) >= 0) {
            out = cell_with_b(target, 0);
            return true;
        }
    }
    append_by_natives(out, target, value, with_only, plain_series, branch);
    return true;
}

} // namespace

void recognise_known_bodies() { recognise_append(); }

bool run_known_body(Cell& out, FuncRec* rec, const Cell* slots, int count) {
    switch (rec->known) {
    case KnownRoutine::Append: return run_append(out, rec, slots, count);
    default: return false;
    }
}

} // namespace tovan
