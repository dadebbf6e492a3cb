// Word lookup, assignment and binding natives. Lookup starts at a word's
// binding (or the current context when it has none) and follows parents.
// None of these natives raises: unsuitable arguments give none!, false or
// the argument itself.
#include "natives/Binding.h"

#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Call.h"
#include "eval/Lookup.h"
#include "eval/State.h"

namespace tovan {

void bind_all_words(const Cell& block, Context* target) {
    for_each_bindable_word(block, [target](Cell& w) { rebind_word(w, target); });
}

void bind_known_words(const Cell& block, Context* target) {
    for_each_bindable_word(block, [target](Cell& w) {
        const int32_t e = context_find_index(target, w.symbol);
        if (e < 0) return;
        rebind_word(w, target);
        remember_entry(w, target, e); // the entry it was just found at, as a lookup would remember it
    });
}

namespace {

Cell* find_word(const Cell& w) {
    return context_find_chain(w.binding ? w.binding : g_eval.current, w.symbol);
}

// Overwrites the entry the lookup finds; otherwise the word is added to its
// binding context, or to the root context when it is unbound.
void set_word(const Cell& w, const Cell& value) {
    if (Cell* slot = find_word(w)) {
        *slot = value;
        context_note_store(w.symbol, value);
        return;
    }
    context_add(w.binding ? w.binding : g_eval.root, w.symbol, value);
}

// A word passed with an object (as apply can do) is looked up in that
// object alone.
void native_get(Cell& out, Cell* args, int count) {
    const Cell& w = args[0];
    if (count >= 2 && w.type == Type::Object && is_word_type(args[1].type)) {
        Cell* field = context_find(w.context, args[1].symbol);
        out = field ? *field : make_none();
        return;
    }
    Cell* slot = is_word_type(w.type) ? find_word(w) : nullptr;
    out = slot ? *slot : make_none();
}

// A block of words takes the values of a value block pair by pair, skipping
// pairs whose first is no word; with any other value nothing is set.
void native_set(Cell& out, Cell* args, int) {
    const Cell& target = args[0];
    const Cell value = args[1];
    if (is_word_type(target.type)) {
        set_word(target, value);
    } else if (target.type == Type::Block && value.type == Type::Block) {
        const Series* words = target.series;
        const Series* values = value.series;
        for (int64_t w = target.index, v = value.index;
             w >= 0 && v >= 0 && w < words->length && v < values->length; w++, v++) {
            const Cell word = *words->at(w);
            if (is_word_type(word.type)) set_word(word, *values->at(v));
        }
    }
    out = value;
}

void native_unset(Cell& out, Cell* args, int) {
    const Cell& w = args[0];
    if (is_word_type(w.type)) {
        if (Cell* slot = find_word(w)) *slot = make_unset();
    }
    out = make_unset();
}

void native_value_q(Cell& out, Cell* args, int) {
    const Cell& w = args[0];
    Cell* slot = is_word_type(w.type) ? find_word(w) : nullptr;
    out = make_logic(slot && slot->type != Type::Unset);
}

// The word is bound to the object whether or not the object has the field,
// so lookups through it fall back to the object's parents.
void native_in(Cell& out, Cell* args, int) {
    if (args[0].type == Type::Object && args[1].type == Type::Word) {
        out = make_word(Type::Word, args[1].symbol, args[0].context);
        return;
    }
    out = make_none();
}

// Binds the blocks, function bodies and nested objects held by an object's
// fields; each object is visited once (every object holds itself as self).
void bind_object_fields(Context* object, Context* target, std::vector<Context*, GcAllocator<Context*>>& visited) {
    for (Context* seen : visited) {
        if (seen == object) return;
    }
    visited.push_back(object);
    for (int32_t e = 0; e < object->count; e++) {
        const Cell& v = object->values[e];
        if (is_any_block(v.type)) {
            bind_all_words(v, target);
        } else if (v.type == Type::Function && v.func) {
            bind_all_words(function_body_reached(v.func), target);
        } else if (v.type == Type::Object && v.context) {
            bind_object_fields(v.context, target, visited);
        }
    }
}

void native_bind(Cell& out, Cell* args, int) {
    const Cell& words = args[0];
    const Cell& where = args[1];
    Context* target = where.type == Type::Object ? where.context
                      : where.type == Type::Word ? where.binding
                                                 : nullptr;
    if (target) {
        if (is_any_block(words.type)) {
            bind_all_words(words, target);
        } else if (words.type == Type::Object && words.context) {
            std::vector<Context*, GcAllocator<Context*>> visited;
            bind_object_fields(words.context, target, visited);
        }
    }
    out = words;
}

void native_unbind(Cell& out, Cell* args, int) { out = args[0]; }

void native_bound_q(Cell& out, Cell*, int) { out = make_logic(true); }

const NativeBinding bindings[] = {
    {"get", native_get},        {"set", native_set},        {"unset", native_unset},
    {"value?", native_value_q}, {"in", native_in},          {"bind", native_bind},
    {"unbind", native_unbind},  {"bound?", native_bound_q},
};

} // namespace

NativeGroup binding_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
