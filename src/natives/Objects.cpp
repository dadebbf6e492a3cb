// Objects: make object!, derivation from a prototype, construct, with, and
// the reflection natives words-of, values-of, body-of and spec-of. An
// object's context always starts with `self`, holding the object itself.
#include "natives/Objects.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Call.h"
#include "eval/Eval.h"
#include "eval/Lookup.h"
#include "eval/State.h"
#include "natives/Binding.h"
#include "natives/SeriesMap.h"

namespace tovan {

namespace {

Symbol* self_symbol() {
    static Symbol* const self = intern("self");
    return self;
}

// The field left out by reflection is the one named exactly "self".
bool is_self_field(const Symbol* name) { return std::strcmp(name->name, "self") == 0; }

// Contexts whose bound words a function body copy moves to new contexts.
struct Rebinding {
    Context* from[2];
    Context* to[2];
};

// Deep copies: strings, binaries, blocks and parens are copied at every
// nesting level from their heads, keeping each value's position; when
// rebinding (function bodies) paths are copied too and bindable words are
// moved. Each source series is copied once, so shared series stay shared
// and cycles stay closed; the walk keeps a work list instead of recursing.
class DeepCopier {
  public:
    explicit DeepCopier(const Rebinding* rebind) : m_rebind(rebind) {}

    Cell copy(const Cell& v) {
        Cell c = fix(v);
        finish();
        return c;
    }

    // The copy of the cell series `v` is `placed`, already holding its
    // cells; the rest as for copy.
    Cell copy_into(const Cell& v, Series* placed) {
        placed->flags = v.series->flags;
        m_copies.insert(v.series, placed);
        pend(placed);
        Cell c = v;
        c.series = placed;
        finish();
        return c;
    }

  private:
    void finish() {
        while (Series* s = next_pending()) {
            for (int64_t i = 0; i < s->length; i++)
                *s->at_mut(i) = fix(*s->at(i));
        }
    }

    bool copies(Type t) const {
        return t == Type::String || t == Type::Binary || is_any_block(t) ||
               (m_rebind && is_path_type(t));
    }

    Cell fix(const Cell& v) {
        Cell c = v;
        if (m_rebind && is_bindable_word(v.type)) {
            for (int k = 0; k < 2; k++) {
                if (m_rebind->from[k] && v.binding == m_rebind->from[k]) {
                    rebind_word(c, m_rebind->to[k]);
                    break;
                }
            }
        } else if (copies(v.type) && v.series) {
            c.series = series_for(v.series);
        }
        return c;
    }

    Series* series_for(const Series* s) {
        if (Series* done = m_copies.find(s)) return done;
        Series* out = series_copy_part(s, 0, s->length);
        out->flags = s->flags;
        m_copies.insert(s, out);
        if (out->kind == SeriesKind::Cells) pend(out);
        return out;
    }

    // A copy whose cells are still to be fixed: in the copier's own list
    // while it has room (no allocation for the usual small body).
    void pend(Series* s) {
        if (m_pending.empty() && m_small_pending < small_pending) {
            m_small[m_small_pending++] = s;
        } else {
            m_pending.push_back(s);
        }
    }

    Series* next_pending() {
        if (!m_pending.empty()) {
            Series* s = m_pending.back();
            m_pending.pop_back();
            return s;
        }
        return m_small_pending > 0 ? m_small[--m_small_pending] : nullptr;
    }

    // The work list: a few entries in the copier itself (on the native
    // stack, where the collector sees them), the rest in collected memory.
    static constexpr int small_pending = 16;
    Series* m_small[small_pending];
    int m_small_pending = 0;
    const Rebinding* m_rebind;
    SeriesMap m_copies;
    std::vector<Series*, GcAllocator<Series*>> m_pending;
};

// A method carried into a derived object: a new record over a new frame
// (holding copies of the old frame's entries) whose parent is the new
// object, and a body copy whose words bound to the old frame or to the
// prototype now refer to the new frame and the new object.
//
// A million objects made from one prototype carry a million methods, so
// the usual method is one block: the record, the frame with its values
// and, where the collector keeps memory, the body's top series with its
// cells. Each part is reached by pointers into the block, which keep all
// of it; a frame or body that grows moves its cells to a block of their own.
Cell clone_function(const Cell& f, Context* prototype, Context* object) {
    const FuncRec* old = f.func;
    const FuncShape* shape = old->shape;
    int32_t made = old->arg_count + shape->refinement_count + shape->refinement_arg_total + shape->local_count;
    const Cell old_body = function_body(old);
    const Series* body = old_body.series;
    FuncRec* rec;
    Context* frame;
    Series* placed_body = nullptr; // the body's top series, made in the record's block
    if (old->frame && old->frame->count == made) {
        // Only the entries the function was made with: those names never
        // change, so the new frame reads them from the old frame's array.
        const bool body_inside = mem_collected && is_any_block(old_body.type) && body && body->kind == SeriesKind::Cells;
        const size_t frame_at = sizeof(FuncRec);
        const size_t values_at = frame_at + sizeof(Context);
        const size_t series_at = values_at + static_cast<size_t>(old->frame->count) * sizeof(Cell);
        const size_t cells_at = series_at + sizeof(Series);
        const size_t body_cells = body_inside ? static_cast<size_t>(std::max<int64_t>(body->length, 1)) : 0;
        // Everything that uses the block holds the record, the frame or the
        // body's series, all at or inside its start, so it takes no byte
        // past its end.
        auto* base = static_cast<unsigned char*>(body_inside ? mem_alloc_whole(cells_at + body_cells * sizeof(Cell))
                                                             : mem_alloc(series_at));
        rec = new (base) FuncRec(*old);
        frame = context_place_sharing_names(base + frame_at, reinterpret_cast<Cell*>(base + values_at), object,
                                            old->frame);
        for (int32_t e = 0; e < frame->count; e++) {
            frame->values[e] = old->frame->values[e];
            context_note_store(frame->names[e], frame->values[e]);
        }
        if (body_inside) placed_body = series_place_copy(base + series_at, reinterpret_cast<Cell*>(base + cells_at), body);
    } else if (old->frame) {
        // Entries added while a call runs are dropped when it ends and their
        // places reused, so a frame that has them is copied.
        rec = gc_new<FuncRec>(*old);
        frame = context_new(object, old->frame->count);
        for (int32_t e = 0; e < old->frame->count; e++) {
            context_add(frame, old->frame->names[e], old->frame->values[e]);
        }
    } else {
        rec = gc_new<FuncRec>(*old);
        frame = context_new(object, 1);
    }
    rec->frame = frame;
    Rebinding rebind{{old->frame, prototype}, {frame, object}};
    DeepCopier copier(&rebind);
    set_function_body(rec, placed_body ? copier.copy_into(old_body, placed_body) : copier.copy(old_body));
    rec->known = KnownRoutine::None; // a copy of the body, bound elsewhere
    return make_function_cell(Type::Function, rec);
}

// A new object whose parent is the current context, holding a copy of every
// field of `prototype` in order, with `self` set to the new object.
Cell copy_object(Context* prototype, int32_t extra) {
    // The names stay shared with the prototype until the new object gets a
    // field of its own (`extra` only sizes a context made the other way).
    (void)extra;
    Context* ctx = context_new_sharing_names(g_eval.current, prototype);
    Cell object = make_object(ctx);
    DeepCopier fields(nullptr);
    int32_t count = prototype->count;
    for (int32_t e = 0; e < count; e++) ctx->values[e] = make_none();
    for (int32_t e = 0; e < count; e++) {
        Cell v = prototype->values[e];
        v = v.type == Type::Function && v.func ? clone_function(v, prototype, ctx) : fields.copy(v);
        ctx->values[e] = v;
        context_note_store(ctx->names[e], v);
    }
    context_set(ctx, self_symbol(), object);
    return object;
}

// The spec's top-level set-words, in order.
std::vector<Symbol*> collect_set_words(const Cell& spec) {
    std::vector<Symbol*> names;
    const Series* s = spec.series;
    for (int64_t i = 0; i < s->length; i++) {
        if (s->at(i)->type == Type::SetWord) names.push_back(s->at(i)->symbol);
    }
    return names;
}

// Stores a field the way an assignment would, so a native record made in a
// spec is tied to its name and a function learns its name.
void store_field(Context* ctx, Symbol* name, const Cell& value) {
    if (value.type == Type::Native && value.func && value.func->native_index < 0) {
        tie_native(value.func, name);
    } else if (value.type == Type::Function && value.func && !value.func->name) {
        value.func->name = name;
    }
    context_set(ctx, name, value);
}

// Adds the spec's set-words as fields (none! when new; nothing to add with
// `fields_present`), binds the spec's words that name fields, then
// evaluates the spec from its head in the object: a set-word stores the
// value of the expression after it, any other expression is evaluated for
// its effect.
void run_object_spec(Context* ctx, const Cell& spec, bool fields_present = false) {
    const Series* words = spec.series;
    for (int64_t k = 0; k < words->length && !fields_present; k++) {
        const Cell& v = *words->at(k);
        if (v.type == Type::SetWord && context_find_index(ctx, v.symbol) < 0) context_add(ctx, v.symbol, make_none());
    }
    bind_known_words(spec, ctx);
    Cell head = spec;
    head.index = 0;
    const Series* s = spec.series;
    CurrentContext scope(ctx);
    int64_t i = 0;
    while (i < s->length && g_eval.unwind == Unwind::None) {
        const Cell v = *s->at(i);
        Cell value;
        if (v.type == Type::SetWord) {
            i++;
            eval_expression(value, head, i);
            // The entry the set-word was bound to, while no entry of its
            // name has come or gone since (see bind_known_words).
            const int32_t e = v.binding == ctx ? remembered_entry(v, ctx) : -1;
            if (e >= 0 && !is_callable(value.type)) {
                ctx->values[e] = value;
            } else {
                store_field(ctx, v.symbol, value);
            }
        } else {
            eval_expression(value, head, i);
        }
    }
}

void native_construct(Cell& out, Cell* args, int) { out = make_object_from_spec(args[0]); }

// A copy of the prototype set from a spec of set-words (evaluated), words
// followed by a literal value (a paren evaluated), and ignored other values.
void native_with(Cell& out, Cell* args, int) {
    const Cell& prototype = args[0];
    const Cell& spec = args[1];
    if (prototype.type != Type::Object || spec.type != Type::Block) {
        out = prototype;
        return;
    }
    Cell object = copy_object(prototype.context, 1);
    Context* ctx = object.context;
    std::vector<Symbol*> names = collect_set_words(spec);
    for_each_bindable_word(spec, [&](Cell& w) {
        bool known = context_find_index(ctx, w.symbol) >= 0;
        for (size_t k = 0; k < names.size() && !known; k++)
            known = names[k]->folded == w.symbol->folded;
        if (known) rebind_word(w, ctx);
    });
    Cell head = spec;
    head.index = 0;
    const Series* s = spec.series;
    CurrentContext scope(ctx);
    int64_t i = 0;
    while (i < s->length && g_eval.unwind == Unwind::None) {
        const Cell v = *s->at(i++);
        if (v.type == Type::SetWord) {
            Cell value;
            eval_expression(value, head, i);
            store_field(ctx, v.symbol, value);
        } else if (v.type == Type::Word && i < s->length) {
            Cell value = *s->at(i++);
            if (value.type == Type::Paren) {
                Cell paren = value;
                do_block(value, paren);
            }
            store_field(ctx, v.symbol, value);
        }
    }
    out = object;
}

// The fields other than self, as words, values or set-word/value pairs.
enum class FieldView { Words, Values, Pairs };

Cell object_fields(const Context* ctx, FieldView view) {
    Cell block = make_block(ctx->count > 0 ? ctx->count * (view == FieldView::Pairs ? 2 : 1) : 1);
    for (int32_t e = 0; e < ctx->count; e++) {
        Symbol* name = ctx->names[e];
        if (is_self_field(name)) continue;
        if (view != FieldView::Values) {
            series_append_cell(
                block.series,
                make_word(view == FieldView::Words ? Type::Word : Type::SetWord, name));
        }
        if (view != FieldView::Words) series_append_cell(block.series, ctx->values[e]);
    }
    return block;
}

void native_words_of(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (v.type == Type::Object)
        out = object_fields(v.context, FieldView::Words);
    else if (v.type == Type::Function && v.func)
        out = v.func->shape->spec;
    else
        out = make_block(1);
}

void native_values_of(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    out = v.type == Type::Object ? object_fields(v.context, FieldView::Values) : make_block(1);
}

void native_body_of(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (v.type == Type::Function && v.func)
        out = function_body_reached(v.func);
    else if (v.type == Type::Object)
        out = object_fields(v.context, FieldView::Pairs);
    else
        out = make_block(1);
}

void native_spec_of(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    out = v.type == Type::Function && v.func ? v.func->shape->spec : make_block(1);
}

const NativeBinding bindings[] = {
    {"construct", native_construct}, {"with", native_with},       {"words-of", native_words_of},
    {"values-of", native_values_of}, {"body-of", native_body_of}, {"spec-of", native_spec_of},
};

// The names of the objects a spec block makes: self, then the spec's
// top-level set-words in order, each name once in its first spelling
// (letter case ignored). Objects made from one spec share the array: it is
// never written again (a context over it is full, so a field of its own
// moves it to a copy). A few recent specs are remembered by their series;
// each use checks the spec still gives those names, since a spec can change.
struct SpecNames {
    const Series* spec;
    Symbol** names;
    int32_t count;
};
constexpr int spec_names_slots = 8;
SpecNames g_spec_names[spec_names_slots]; // static storage, scanned by the collector

// The names the spec gives: self, then each top-level set-word whose name
// (letter case ignored) is not among those before it, in its spelling there.
// With `check`, whether `names` (`n` of them) are exactly those; without, it
// writes them to `names` (room for one more than the spec has set-words).
// Returns how many, or -1 when the check fails.
template <bool check> int32_t spec_name_walk(const Series* s, Symbol** names, int32_t n) {
    if (check ? n < 1 || names[0] != self_symbol() : false) return -1;
    if (!check) names[0] = self_symbol();
    int32_t k = 1;
    for (int64_t i = 0; i < s->length; i++) {
        const Cell& v = *s->at(i);
        if (v.type != Type::SetWord) continue;
        bool known = false;
        for (int32_t j = 0; j < k && !known; j++) known = names[j]->folded == v.symbol->folded;
        if (known) continue;
        if (check && (k >= n || names[k] != v.symbol)) return -1;
        if (!check) names[k] = v.symbol;
        k++;
    }
    return check && k != n ? -1 : k;
}

// The names array for objects of `spec` (a block), and their count: the
// remembered array while the spec still gives exactly those names.
Symbol** spec_names(const Series* spec, int32_t* count) {
    SpecNames& slot = g_spec_names[(reinterpret_cast<uintptr_t>(spec) >> 4) % spec_names_slots];
    if (slot.spec == spec && spec_name_walk<true>(spec, slot.names, slot.count) >= 0) {
        *count = slot.count;
        return slot.names;
    }
    int64_t set_words = 0;
    for (int64_t i = 0; i < spec->length; i++) set_words += spec->at(i)->type == Type::SetWord;
    std::vector<Symbol*> seen(static_cast<size_t>(set_words) + 1);
    const int32_t n = spec_name_walk<false>(spec, seen.data(), 0);
    Symbol** names = context_names_new(n);
    std::memcpy(names, seen.data(), static_cast<size_t>(n) * sizeof(Symbol*));
    context_names_seal(names, n);
    slot = SpecNames{spec, names, n};
    *count = n;
    return names;
}

} // namespace

Cell make_object_from_spec(const Cell& spec) {
    if (spec.type != Type::Block) {
        Context* ctx = context_new(g_eval.current, 1);
        Cell object = make_object(ctx);
        context_add(ctx, self_symbol(), object);
        return object;
    }
    int32_t count = 0;
    Symbol** names = spec_names(spec.series, &count);
    Context* ctx = context_new_with_names(g_eval.current, names, count);
    Cell object = make_object(ctx);
    ctx->values[0] = object; // self
    run_object_spec(ctx, spec, true); // made with a field for each of the spec's set-words
    return object;
}

Cell derive_object(Context* prototype, const Cell& spec) {
    // room for the fields the spec adds, so small objects stay exactly sized
    int32_t extra = 0;
    if (spec.type == Type::Block) {
        for (int64_t i = 0; i < spec.series->length; i++) {
            const Cell& v = *spec.series->at(i);
            if (v.type == Type::SetWord && context_find_index(prototype, v.symbol) < 0) extra++;
        }
    }
    Cell object = copy_object(prototype, extra);
    if (spec.type == Type::Block) run_object_spec(object.context, spec);
    return object;
}

NativeGroup object_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
