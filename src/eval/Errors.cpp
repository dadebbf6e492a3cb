// try, attempt, catch, throw, disarm, error, break, return and exit, the
// error! value and the error trace. Traps are C++ handlers, so every exit
// of a trap or catch restores what it saved.
#include "eval/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Context.h"
#include "core/ErrorValue.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Eval.h"
#include "eval/State.h"
#include "platform/Interrupt.h"
#include "platform/Memory.h"
#include "text/DiagnosticText.h"
#include "text/Molder.h"

namespace tovan {

namespace {

// Allocates one byte more than the text and writes the terminator by hand, since memcpy copies
// only size() bytes. The copy doesn't depend on the std::string it came from. Empty text gives a
// pointer to "", not null, so an empty argument still counts as present.
const char* copy_text(const std::string& s) {
    char* out = static_cast<char*>(mem_alloc_atomic(s.size() + 1));
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = 0;
    return out;
}

// Writes to stderr only when position recording is on and the recorded position lies in a
// non-empty block; otherwise it returns without output.
void trace_error(std::string_view id, std::string_view arg1, std::string_view arg2) {
    if (!g_eval.positions_recorded) return;
    Series* s = g_eval.position_series;
    if (g_eval.position_type != Type::Block || !s || s->length == 0) return;
    // Pushes out the script's buffered output first, so the trace follows it when both streams
    // share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "** error '%s %s %s' near:", std::string(id).c_str(),
                 mask_credentials(std::string(arg1)).c_str(), mask_credentials(std::string(arg2)).c_str());
    int64_t n = g_eval.position_index;
    // The window runs from six cells before the recorded index to five after, clipped to the
    // series: index 10 shows cells 4 to 15, index 2 shows 0 to 7.
    for (int64_t p = n - 6 < 0 ? 0 : n - 6; p <= n + 5 && p < s->length; p++) {
        std::string text = diagnostic_mold(*s->at(p));
        std::fprintf(stderr, " %s", text.empty() ? "?" : text.c_str());
    }
    std::fputc('\n', stderr);
}

// Captures the current context on construction, so it must be declared before the try block.
// Restoring is an explicit call made in the handlers; a block that ends normally goes through no
// restore.
struct SavedContext {
    Context* context = g_eval.current;
    void restore() const { g_eval.current = context; }
};

// Stops ScriptError alone; ThrowSignal and InterruptSignal pass through. break, return and exit
// set g_eval.unwind and return normally, so the handler doesn't run for them.
void native_try(Cell& out, Cell* args, int) {
    SavedContext saved;
    try {
        do_block(out, args[0]);
    } catch (const ScriptError& e) {
        saved.restore();
        out = make_error_value(e, args[0]);
        // Must come after make_error_value, which reads this list for expect-arg. Left filled, it
        // could be attached to a later expect-arg error.
        g_eval.expected_types.clear();
    }
}

// Traps the same errors as try but drops the details, so a script can't tell a failure from a
// block whose result is none.
void native_attempt(Cell& out, Cell* args, int) {
    SavedContext saved;
    try {
        do_block(out, args[0]);
    } catch (const ScriptError&) {
        saved.restore();
        out = make_none();
    }
}

// Counts the catches now running. The destructor lowers the count however the catch is left,
// including by a script error or interrupt passing through, so throw never sees a stale depth.
struct CatchDepth {
    CatchDepth() { g_eval.catch_depth++; }
    ~CatchDepth() { g_eval.catch_depth--; }
};

void native_catch(Cell& out, Cell* args, int) {
    SavedContext saved;
    CatchDepth depth;
    try {
        do_block(out, args[0]);
    } catch (const ThrowSignal&) {
        saved.restore();
        out = g_eval.thrown;
        // The value now belongs to the result; clearing the slot keeps g_eval from holding on to
        // it.
        g_eval.thrown = make_none();
    }
}

// ThrowSignal is empty, so the value has to be stored before the C++ throw. Outside any catch a
// script error is raised instead, which try and attempt can trap.
void native_throw(Cell&, Cell* args, int) {
    if (g_eval.catch_depth == 0) raise_error("no-catch");
    g_eval.thrown = args[0];
    throw ThrowSignal{};
}

// Unwinds by flag rather than by C++ exception; the none result is just a filler.
void native_break(Cell& out, Cell*, int) {
    g_eval.unwind = Unwind::Break;
    out = make_none();
}

// The value travels in return_slot, while the native's own result is none.
void native_return(Cell& out, Cell* args, int) {
    g_eval.return_slot = args[0];
    g_eval.unwind = Unwind::Return;
    out = make_none();
}

void native_exit(Cell& out, Cell*, int) {
    // Overwrites the slot so that a value left by an earlier return isn't taken as the result.
    g_eval.return_slot = make_none();
    g_eval.unwind = Unwind::Return;
    out = make_none();
}

void native_error(Cell& out, Cell*, int) {
    out = cell_of(Type::Error);
    out.error = gc_new<ErrorRec>();
}

Cell word_of(const char* name, Type t = Type::Word) { return make_word(t, intern(name)); }

// An argument of a disarmed error as the kind recorded for it.
Cell disarmed_arg(const char* text, ErrorArgKind kind) {
    if (!text || kind == ErrorArgKind::None) return make_none();
    switch (kind) {
    case ErrorArgKind::LitWord: return word_of(text, Type::LitWord);
    case ErrorArgKind::Word: return word_of(text);
    case ErrorArgKind::Datatypes: {
        Cell block = make_block(4);
        const char* p = text;
        // Splits the text at spaces and turns each name into a datatype: "series! any-string!"
        // gives a block of two, block and string.
        while (*p) {
            while (*p == ' ') p++;
            const char* start = p;
            while (*p && *p != ' ') p++;
            size_t n = static_cast<size_t>(p - start);
            // Reached when only trailing spaces were left.
            if (n == 0) break;
            char name[128];
            // Leaves room for the terminator. p is already past the whole name, so the cut-off
            // tail isn't read as another name.
            if (n > 127) n = 127;
            std::memcpy(name, start, n);
            name[n] = 0;
            Type t;
            // These two names stand for groups of types, so one member represents each.
            if (names_equal_folded(name, "any-string!")) t = Type::String;
            else if (names_equal_folded(name, "series!")) t = Type::Block;
            else {
                bool found = false;
                for (int c = 0; c <= code(Type::LitPath) && !found; c++) {
                    if (names_equal_folded(name, type_name(static_cast<Type>(c)))) {
                        t = static_cast<Type>(c);
                        found = true;
                    }
                }
                // An unknown name is left out of the block; p has already moved on, so the loop
                // still advances.
                if (!found) continue;
            }
            series_append_cell(block.series, make_datatype(t));
        }
        return block;
    }
    default: return make_string(text);
    }
}

// A value that isn't an error passes through unchanged. An error with no record still gives a full
// object: code 0, type user, id error and none for the arguments.
void native_disarm(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (v.type != Type::Error) {
        out = v;
        return;
    }
    const ErrorRec* e = v.error;
    Context* ctx = context_new(g_eval.root);
    context_add(ctx, intern("code"), make_integer(e ? e->code : 0));
    context_add(ctx, intern("type"), word_of(e && e->category ? e->category : "user"));
    context_add(ctx, intern("id"), word_of(e && e->id ? e->id : "error"));
    static const char* const arg_names[3] = {"arg1", "arg2", "arg3"};
    for (int i = 0; i < 3; i++) {
        context_add(ctx, intern(arg_names[i]), e ? disarmed_arg(e->args[i], e->kinds[i]) : make_none());
    }
    // The record keeps just the series, so near comes back as a block even if try was given
    // another block type.
    context_add(ctx, intern("near"), e && e->near ? make_series_cell(Type::Block, e->near) : make_none());
    context_add(ctx, intern("where"), make_none());
    out = make_object(ctx);
}

// The object a field of an object holds, or null.
Context* object_field(Context* ctx, const char* name) {
    const Cell* v = context_find(ctx, intern(name));
    return v && v->type == Type::Object ? v->context : nullptr;
}

// An argument of cause-error as the text and kind an error! keeps.
void error_arg(ErrorRec* r, int i, const Cell& v) {
    // The slot stays null, which cause-error later reads as a missing argument.
    if (v.type == Type::None) return;
    r->args[i] = copy_text(mold_text(v, MoldMode::Form));
    // Only words and lit-words keep their kind; an integer, for instance, comes back from disarm
    // as a string.
    r->kinds[i] = v.type == Type::Word ? ErrorArgKind::Word
                  : v.type == Type::LitWord ? ErrorArgKind::LitWord
                                            : ErrorArgKind::String;
}

// cause-error category id args: raises the error the script names. The code
// comes from the error catalogue (system/error): the category's base code
// plus the id's position among the category's messages; a category the
// catalogue lacks counts as a user error. args is one value or a block of
// up to three.
void native_cause_error(Cell&, Cell* args, int) {
    std::string category = mold_text(args[0], MoldMode::Form);
    std::string id = mold_text(args[1], MoldMode::Form);
    ErrorRec* r = gc_new<ErrorRec>();
    // Code 800 and category user stand unless the catalogue has the category.
    r->code = 800;
    r->category = copy_text("user");
    Context* system = nullptr;
    if (const Cell* v = context_find(g_eval.root, intern("system")); v && v->type == Type::Object) system = v->context;
    Context* group = object_field(object_field(system, "error"), category.c_str());
    if (group) {
        r->category = copy_text(category);
        const Cell* base = context_find(group, intern("code"));
        r->code = base && base->type == Type::Integer ? static_cast<int32_t>(base->c) : 0;
        int32_t type_entry = context_find_index(group, intern("type"));
        int32_t id_entry = context_find_index(group, intern(id.c_str()));
        // Messages are counted from the entry after type. With type at index 1 and the id at index
        // 3, 3 - 1 - 1 adds 1, so base 300 gives 301. An id not found after type leaves the base
        // code.
        if (type_entry >= 0 && id_entry > type_entry) r->code += id_entry - type_entry - 1;
    }
    r->id = copy_text(id);
    const Cell& given = args[2];
    if (given.type == Type::Block) {
        // Starts at the block's own index, not its head; values past the third are ignored.
        for (int i = 0; i < 3 && given.index + i < given.series->length; i++) {
            error_arg(r, i, *given.series->at(given.index + i));
        }
    } else {
        error_arg(r, 0, given);
    }
    ScriptError e;
    e.id = id;
    e.has_arg1 = r->args[0] != nullptr;
    e.has_arg2 = r->args[1] != nullptr;
    if (e.has_arg1) e.arg1 = r->args[0];
    if (e.has_arg2) e.arg2 = r->args[1];
    // The finished record travels with the error, so make_error_value keeps its code, argument
    // kinds and third argument instead of working them out from the id.
    e.value = r;
    raise_script_error(e);
}

const NativeBinding bindings[] = {
    {"try", native_try},       {"attempt", native_attempt}, {"catch", native_catch},
    {"throw", native_throw},   {"break", native_break},     {"return", native_return},
    {"exit", native_exit},     {"error", native_error},     {"disarm", native_disarm},
    {"cause-error", native_cause_error},
};

} // namespace

Cell make_error_value(const ScriptError& e, const Cell& near) {
    if (e.value) {
        // Works on a copy, so setting near doesn't alter the record that was raised.
        ErrorRec* named = gc_new<ErrorRec>(*e.value);
        named->near = is_any_block(near.type) ? near.series : nullptr;
        Cell v = cell_of(Type::Error);
        v.error = named;
        return v;
    }
    ErrorRec* r = gc_new<ErrorRec>();
    const char* a1 = e.has_arg1 ? copy_text(e.arg1) : nullptr;
    const char* a2 = e.has_arg2 ? copy_text(e.arg2) : nullptr;
    // Stores the pointers as given, so callers pass literals or text from copy_text.
    auto set = [&](int code, const char* category, const char* id) {
        r->code = code;
        r->category = category;
        r->id = id;
    };
    // Keeps text and kind in step: missing text always gets kind None.
    auto arg = [&](int i, const char* text, ErrorArgKind kind) {
        r->args[i] = text;
        r->kinds[i] = text ? kind : ErrorArgKind::None;
    };
    const std::string& id = e.id;
    const char* raised = copy_text(id);
    // Puts the raised id first and shifts the error's own two arguments to second and third place.
    auto standard_args = [&]() {
        arg(0, raised, ErrorArgKind::String);
        arg(1, a1, ErrorArgKind::String);
        arg(2, a2, ErrorArgKind::String);
    };
    if (id == "divide-by-zero") {
        set(400, "math", "zero-divide");
    } else if (id == "not-defined") {
        set(300, "script", "no-value");
        // The id becomes no-value here, so the raised name is kept as the first argument.
        arg(0, "not-defined", ErrorArgKind::String);
        arg(1, a1, ErrorArgKind::String);
        arg(2, a2, ErrorArgKind::String);
    } else if (id == "cannot-use") {
        set(312, "script", "cannot-use");
        arg(0, a1, ErrorArgKind::Word);
        arg(1, a2, ErrorArgKind::Word);
    } else if (id == "past-end") {
        set(315, "script", "past-end");
    } else if (id == "invalid-arg") {
        set(305, "script", "invalid-arg");
        arg(0, a1, ErrorArgKind::Word);
    } else if (id == "expect-arg") {
        set(303, "script", "expect-arg");
        arg(0, a1, ErrorArgKind::Word);
        arg(1, a2, ErrorArgKind::Word);
        if (!g_eval.expected_types.empty()) {
            arg(2, copy_text(g_eval.expected_types), ErrorArgKind::Datatypes);
        }
    } else if (id == "no-arg") {
        set(302, "script", "no-arg");
        standard_args();
    } else if (id == "out-of-range") {
        set(300, "script", "out-of-range");
        standard_args();
    } else if (id == "no-field") {
        set(305, "script", "no-field");
        standard_args();
    } else if (id == "cannot-open") {
        set(500, "access", "cannot-open");
        arg(0, a1, ErrorArgKind::String);
    } else if (id == "not-open-lib") {
        set(500, "access", "not-open-lib");
        arg(0, a1, ErrorArgKind::String);
    } else {
        set(800, "user", raised);
        // Ids not listed above end here: no-catch from throw becomes user error 800 with no-catch
        // as both id and first argument.
        standard_args();
    }
    r->near = is_any_block(near.type) ? near.series : nullptr;
    Cell v = cell_of(Type::Error);
    v.error = r;
    return v;
}

void install_error_trace() {
    // Only the variable's presence counts, so a value of 0 also turns the trace on.
    g_eval.positions_recorded = std::getenv("TV2_TRACE") != nullptr; // read once, as the process starts
    set_raise_hook(trace_error);
}

void stop_if_interrupted() {
    if (!interrupt_pending()) return;
    // Cleared before the throw, so the same interrupt isn't raised again at the next check.
    interrupt_clear();
    throw InterruptSignal{};
}

NativeGroup error_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
