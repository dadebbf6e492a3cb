// The boot sequence: root context, datatype words, constants, charsets and
// the first system object.
#include "boot/Boot.h"

#include <cstring>

#include "boot/EmbeddedTexts.h"
#include "boot/NativeGroups.h"
#include "boot/TopLevel.h"
#include "boot/NativeTable.h"
#include "core/Context.h"
#include "core/Function.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Call.h"
#include "eval/Errors.h"
#include "eval/Eval.h"
#include "eval/KnownBody.h"
#include "core/Error.h"
#include "eval/State.h"
#include "gfx/Image.h"
#include "io/External.h"
#include "io/Load.h"
#include "io/Ports.h"
#include "io/Wait.h"
#include "platform/Memory.h"
#include "platform/FileSystem.h"
#include "text/Molder.h"
#include "text/Scanner.h"
#include "view/Windows.h"

#include <cstdio>
#include <cstdlib>

namespace tovan {

namespace {

// Builds the interpreter's global state in g_eval: runtime hooks first, then a root context filled
// with natives, operators, datatype words, constants and a small system object, then the embedded
// library texts evaluated on top. Later steps look up what earlier ones stored in the root, so the
// order of calls in boot matters. Declarations remembers documented native records while the texts
// run, which lets register_by_name put natives back over library functions of the same name.
// run_module is the trap around code whose failure must not stop start-up.
void set_root(const char* name, const Cell& value) {
    context_set(g_eval.root, intern(name), value);
}

// The datatype words, in the order start-up binds them.
const char* const datatype_binding_order[] = {
    "none!",     "logic!",     "integer!",  "decimal!",  "char!",     "tuple!",    "pair!",
    "string!",   "binary!",    "block!",    "paren!",    "word!",     "set-word!", "get-word!",
    "lit-word!", "refinement!", "path!",    "file!",     "url!",      "email!",    "issue!",
    "tag!",      "object!",    "function!", "native!",   "datatype!", "error!",    "time!",
    "date!",     "money!",     "image!",    "series!",   "number!",   "any-type!", "bitset!",
    "event!",    "port!",      "struct!",   "library!",  "any-string!", "hash!",   "list!",
    "map!",      "symbol!",    "typeset!",  "lit-path!", "set-path!", "get-path!", "action!",
    "routine!",  "vector!",    "end!",      "unset!",    "op!",       "date!",     "any-block!",
    "any-function!",
};

// Plain function adapters over the native table, passed together to install_native_table by
// register_natives.
int table_find(const char* name) { return find_native_index(name); }
NativeFn table_body(int index) { return native_entry(index).fn; }
const char* table_name(int index) { return native_entry(index).name; }

// A fresh native value for a table entry, its spec scanned from the
// argument text.
Cell native_value(int index) {
    const NativeEntry& entry = native_entry(index);
    Cell spec = load_block(entry.args, std::strlen(entry.args));
    FuncRec* rec = make_native_record(spec);
    rec->name = intern(entry.name);
    rec->native_index = static_cast<int16_t>(find_native_index(entry.name));
    rec->fn = native_entry(rec->native_index).fn;
    decide_simple_args(rec);
    return make_function_cell(Type::Native, rec);
}

// Groups are attached first because native_value copies each entry's function pointer into its
// record; a record built earlier would keep the pointer from before the attach.
void register_natives() {
    attach_all_native_groups();
    install_native_table({table_find, table_body, table_name});
    for (int i = 0; i < native_table_total(); i++) set_root(native_entry(i).name, native_value(i));
}

// The documented declaration of each table entry: the native record the
// boot text or a module last assigned to the entry's name, with its
// description and argument types. The texts later define functions under
// some of these names; putting a native back must not lose its help.
class Declarations {
  public:
    // Every slot is filled with none up front, so note and value can address a slot directly by
    // table index.
    Declarations() : m_records(make_block(native_table_total())) {
        for (int i = 0; i < native_table_total(); i++) series_append_cell(m_records.series, make_none());
    }

    // Records every root word that holds a native tied to its own table entry
    // and whose spec starts with a description.
    void note() {
        for (int i = 0; i < native_table_total(); i++) {
            const Cell* v = context_find(g_eval.root, intern(native_entry(i).name));
            if (!v || v->type != Type::Native || !v->func || v->func->native_index != i) continue;
            const Cell& spec = v->func->shape->spec;
            if (spec.type != Type::Block || spec.series->length <= spec.index) continue;
            if (spec.series->at(spec.index)->type != Type::String) continue;
            *m_records.series->at_mut(i) = *v;
        }
    }

    // The declared native of a table entry, or a fresh one from the table's
    // argument text when no text declared it.
    Cell value(int index) const {
        // The index must be a valid table index; register_by_name checks this before calling.
        const Cell& declared = *m_records.series->at(index);
        return declared.type == Type::Native ? declared : native_value(index);
    }

  private:
    Cell m_records; // one slot per table entry; a block, so the collector sees the records
};

// Puts natives back over same-named functions the library texts defined,
// each with its documented declaration; calls still go to the table's entry.
void register_by_name(const Declarations& declared, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        int index = find_native_index(name);
        // A name that is not in the native table is skipped and its word keeps the current value.
        if (index >= 0) set_root(name, declared.value(index));
    }
}

// Operator words share the record of their native, whose infix flag makes
// every word holding it usable between two values.
void bind_infix_aliases() {
    static const char* const aliases[][2] = {
        {"+", "add"},       {"-", "subtract"},        {"*", "multiply"},
        {"/", "divide"},    {"**", "power"},          {"//", "remainder"},
        {"=", "equal?"},    {"<>", "not-equal?"},     {"<", "lesser?"},
        {">", "greater?"},  {"<=", "lesser-or-equal?"}, {">=", "greater-or-equal?"},
        {"and", "and~"},    {"or", "or~"},            {"xor", "xor~"},
        {"==", "strict-equal?"}, {"!=", "not-equal?"}, {"!==", "strict-not-equal?"},
        {"=?", "same?"},
    };
    for (const auto& pair : aliases) {
        Cell* target = context_find(g_eval.root, intern(pair[1]));
        if (!target) continue;
        Cell copy = *target;
        set_root(pair[0], copy);
        if (copy.type == Type::Native && copy.func) {
            copy.func->is_infix = true;
            copy.func->fast_op = FastOp::Unknown; // decided again, now as an operator
        }
    }
    Context* root = g_eval.root;
    for (int32_t e = 0; e < root->count; e++) context_note_store(root->names[e], root->values[e]);
}

// Installed by boot before the root context is created, so the test is in place for the first
// store.
bool holds_infix_native(const Cell& v) { return v.func && v.func->is_infix; }

void bind_datatype_words() {
    int count;
    const DatatypeWord* table = datatype_words(&count);
    // The outer loop follows the binding order, not the table's order. A name without a table
    // entry stays unbound, and a repeated name such as date! is bound to the same datatype again.
    for (const char* name : datatype_binding_order) {
        for (int i = 0; i < count; i++) {
            if (std::strcmp(table[i].word, name) == 0) {
                set_root(name, make_datatype(table[i].type));
                break;
            }
        }
    }
    Cell all = make_block(41);
    // The block holds one datatype for each type code from 0 up to and including Type::Struct, in
    // code order; types with higher codes are left out.
    for (int c = 0; c <= code(Type::Struct); c++) {
        series_append_cell(all.series, make_datatype(static_cast<Type>(c)));
    }
    set_root("datatypes", all);
}

void bind_constants() {
    set_root("true", make_logic(true));
    set_root("false", make_logic(false));
    set_root("none", make_none());
    set_root("newline", make_char(10));
    set_root("tab", make_char(9));
    set_root("crlf", make_string("\r\n"));
    set_root("space", make_char(32));

    // The sets list ASCII characters only, so an accented letter is in neither alpha nor letter.
    set_root("digit", make_charset("0123456789"));
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    set_root("alpha", make_charset(letters));
    set_root("letter", make_charset(letters));
    set_root("upper", make_charset("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    set_root("lower", make_charset("abcdefghijklmnopqrstuvwxyz"));
    set_root("hex", make_charset("0123456789ABCDEFabcdef"));
    set_root("whitespace", make_charset(" \t\r\n"));
    set_root("punct", make_charset("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"));
    set_root("crlf-chars", make_charset("\r\n"));
}

// A minimal object for the boot text to work on. While standard is none, object_field gives null
// for it, and the later steps treat that as absent. The version, product and options set here are
// replaced after the boot text has run.
void build_first_system() {
    Context* sys = context_new(nullptr);
    context_set(sys, intern("version"), make_tuple(2, 7, 8, 255));
    context_set(sys, intern("product"), make_word(Type::Word, intern("core")));
    context_set(sys, intern("platform"), make_tuple(0, 3, 1, 255));
    context_set(sys, intern("options"), make_none());
    context_set(sys, intern("standard"), make_none());
    set_root("system", make_object(sys));
}

Cell* root_field(const char* name) { return context_find(g_eval.root, intern(name)); }

// Null in gives null out, so lookups can be chained, as in system to view to screen-face, with one
// check at the end. A missing word and a value that is not an object both give null.
Context* object_field(Context* ctx, const char* name) {
    Cell* v = ctx ? context_find(ctx, intern(name)) : nullptr;
    return v && v->type == Type::Object ? v->context : nullptr;
}

// Looks the word up on each call, because a library text may have assigned a different object to
// system since the last one.
Context* system_context() {
    Cell* sys = root_field("system");
    return sys && sys->type == Type::Object ? sys->context : nullptr;
}

// Copies the words and their cells only; nothing here duplicates a series or object that a cell
// refers to.
Context* copy_context(Context* from, Context* parent) {
    Context* ctx = context_new(parent);
    for (int32_t e = 0; e < from->count; e++) context_add(ctx, from->names[e], from->values[e]);
    return ctx;
}

Cell load_embedded(const EmbeddedText& t) { return load_block(t.text, t.length); }

// Loads the boot text and evaluates it, then its first four blocks, in the
// root context with no trap, noting the native declarations after each
// block. Returns false when it does not give a block.
bool run_boot_text(Declarations& declared) {
    Cell outer;
    // The text's own result is a block of blocks; evaluating the text only produces them, and the
    // loop below runs them.
    eval_block(outer, load_embedded(boot_text), 0, g_eval.root);
    if (outer.type != Type::Block) return false;
    Series* s = outer.series;
    // The limit counts positions, not blocks: with index 0 it looks at positions 0 to 3, and a
    // value there that is not a block still uses up one of the four.
    for (int64_t i = outer.index; i < s->length && i - outer.index < 4; i++) {
        Cell part = *s->at(i);
        if (part.type != Type::Block) continue;
        Cell ignored;
        eval_block(ignored, part, 0, g_eval.root);
        // Noted after each block, because the next one may define a function under the same name.
        declared.note();
    }
    return true;
}

void build_script_and_options(Context* sys) {
    // This object wraps the root context itself, not a copy, so words added to the root later are
    // visible through system/words.
    context_set(sys, intern("words"), make_object(g_eval.root));
    Context* script = context_new(g_eval.root);
    context_add(script, intern("path"), make_string("./", 2, Type::File));
    context_add(script, intern("args"), make_block(1));
    context_add(script, intern("title"), make_string("Untitled"));
    Context* standard = object_field(sys, "standard");
    Context* standard_script = object_field(standard, "script");
    // The header starts as a copy of the standard one, so setting its fields leaves the template
    // unchanged. If either standard or its script object is absent, the header is none.
    context_add(script, intern("header"),
                standard_script ? make_object(copy_context(standard_script, standard_script->parent)) : make_none());
    context_add(script, intern("parent"), make_none());
    context_set(sys, intern("script"), make_object(script));

    Context* options = context_new(g_eval.root);
    context_add(options, intern("boot"), make_none());
    context_add(options, intern("home"), make_string("./"));
    context_add(options, intern("args"), make_block(1));
    context_add(options, intern("script"), make_none());
    context_add(options, intern("quiet"), make_logic(false));
    context_set(sys, intern("options"), make_object(options));
    // The molder receives the same context that system/options holds, not a snapshot.
    molder_set_options(options);
}

void set_version_fields(Context* sys) {
    static const char* const texts[][2] = {
        {"version", "2.7.8.3.1"}, {"core", "2.7.8"}, {"build", "1-Jan-2011/16:39:07-8:00"}};
    for (const auto& pair : texts) {
        // The text is scanned as source, so the field gets a language value instead of a string.
        // If the scan gives nothing, the field keeps its earlier value.
        Cell b = load_block(pair[1], std::strlen(pair[1]));
        if (b.series->length > 0) context_set(sys, intern(pair[0]), *b.series->at(0));
    }
    context_set(sys, intern("product"), make_word(Type::Word, intern("Dezo")));
}

// Runs before build_face_prototypes, which then replaces face and feel; the other words keep the
// values from system/standard.
void copy_standard_words(Context* sys) {
    Context* standard = object_field(sys, "standard");
    if (!standard) return;
    for (const char* name : {"face", "feel", "error", "port", "para", "font", "sound"}) {
        Cell* v = context_find(standard, intern(name));
        if (v) set_root(name, *v);
    }
}

// A null system is accepted: the root words are still set and only the copies in system/standard
// are left out.
void build_face_prototypes(Context* sys) {
    Context* feel = context_new(g_eval.root);
    for (const char* name : {"detect", "over", "engage", "redo"}) context_add(feel, intern(name), make_none());
    Context* face = context_new(g_eval.root);
    context_add(face, intern("pane"), make_block(1));
    // One feel context is shared by this field, the root word feel and system/standard/feel, so a
    // change made through one shows in all of them.
    context_add(face, intern("feel"), make_object(feel));
    context_add(face, intern("offset"), make_pair(0, 0));
    context_add(face, intern("size"), make_pair(100, 100));
    context_add(face, intern("text"), make_string(""));
    context_add(face, intern("color"), make_tuple(0, 0, 0, 255));
    for (const char* name : {"image", "draw", "effect", "font", "para", "edge", "data", "rate", "actors"}) {
        context_add(face, intern(name), make_none());
    }
    // Each of these fields gets a block of its own, since make_block is called once per name.
    for (const char* name : {"options", "flags", "state"}) context_add(face, intern(name), make_block(1));
    for (const char* name : {"edge", "parent", "action", "alt-action"}) context_add(face, intern(name), make_none());
    set_root("face", make_object(face));
    set_root("feel", make_object(feel));
    Context* standard = sys ? object_field(sys, "standard") : nullptr;
    if (standard) {
        context_set(standard, intern("face"), make_object(face));
        context_set(standard, intern("feel"), make_object(feel));
    }
}

// The window layer lends `wait` its event loops and its clock.
void install_view_event_loop() {
    EventLoop loop;
    loop.pump_pending = pump_once;
    loop.popup_open = popup_open;
    loop.run_popup = run_popup;
    loop.run_until_closed = run_until_closed;
    loop.now_ms = view_now_ms;
    loop.sleep_ms = view_sleep_ms;
    install_event_loop(loop);
}

void set_screen_size(Context* sys) {
    Context* view = object_field(sys, "view");
    Context* screen = object_field(view, "screen-face");
    if (!screen) return;
    // Starting from zero means that a query which reports nothing ends in the default size below.
    int64_t width = 0, height = 0;
    view_screen_size(&width, &height);
    // Each axis is judged separately: 300x200 becomes 1024x768, while 300x900 becomes 1024x900.
    context_set(screen, intern("size"), make_pair(width < 320 ? 1024 : width, height < 240 ? 768 : height));
}

} // namespace

int run_module(const Cell& block, const std::string& name) {
    // An error can leave the evaluator inside an inner context, so the caller's context is kept
    // and put back on both paths.
    Context* saved = g_eval.current;
    int ok = 1;
    try {
        Cell ignored;
        eval_block(ignored, block, 0, g_eval.current);
    } catch (const ScriptError& e) {
        // Output already printed is flushed first, so the message appears after it when both
        // streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "** module %s stopped: %s %s %s\n", name.c_str(), e.id.c_str(), e.arg1.c_str(),
                     e.arg2.c_str());
        std::fflush(stderr);
        ok = 0;
    }
    // An unwind still pending when the block ends stops here instead of carrying on into the
    // caller; the module still counts as successful.
    g_eval.unwind = Unwind::None;
    g_eval.current = saved;
    return ok;
}

void boot() {
    memory_init();
    // Nearly everything start-up builds stays live, so collecting during it
    // is wasted work; collection resumes before any user code runs.
    mem_pause_collection();
    // Resumes collection once only, whether through the explicit call near the end or through the
    // destructor when boot returns early or an error passes through.
    struct Resume {
        bool done = false;
        void now() {
            if (!done) mem_resume_collection();
            done = true;
        }
        ~Resume() { now(); }
    } resume;
    context_set_infix_test(holds_infix_native);
    eval_prepare();
    install_error_trace();
    // Running out of memory is raised as an ordinary script error.
    mem_set_out_of_memory_handler([](size_t) { raise_error("no-memory"); });
    install_script_reader();
    install_ports();
    install_view_event_loop();
    install_external();
    install_images();
    install_image_decoder(decode_image_hook);
    install_image_encoder([](const Cell& image, ImageFileFormat format, std::string* bytes) {
        // Every format other than BMP is encoded as PNG.
        return format == ImageFileFormat::Bmp ? encode_bmp_hook(image, bytes) : encode_png_hook(image, bytes);
    });
    g_eval.root = context_new(nullptr);
    // Evaluation starts in the root itself, so the two pointers must be set before anything is
    // registered or evaluated.
    g_eval.current = g_eval.root;
    register_natives();
    bind_infix_aliases();
    bind_datatype_words();
    bind_constants();
    build_first_system();
    Declarations declared;
    // Without a boot block the remaining steps are skipped and booted is not set here.
    if (!run_boot_text(declared)) return;

    // Put back before the modules load, so they start with the native versions. The same three
    // names appear again in the later call, because a module may redefine them.
    register_by_name(declared, {"forall", "forskip", "round"});
    Context* sys = system_context();
    if (sys) {
        build_script_and_options(sys);
        set_version_fields(sys);
        copy_standard_words(sys);
    }
    build_face_prototypes(sys);
    // These modules run without a trap, so an error in one leaves boot. The desktop module below
    // goes through run_module, where an error is only reported and start-up continues.
    for (const EmbeddedText* module : {&mezzanine_module, &protocol_module, &graphics_module, &draw_module, &dezo_module}) {
        Cell ignored;
        eval_block(ignored, load_embedded(*module), 0, g_eval.root);
        declared.note();
    }
    // The variable only has to exist: even an empty value skips the desktop. TV2_EXTRA_MODULE, by
    // contrast, must not be empty to take effect.
    if (!std::getenv("TV2_SKIP_VIEW")) {
        Cell desktop = load_embedded(desktop_module);
        run_module(desktop, "Dezo Desktop");
        register_by_name(declared, {"alert", "request-file"});
    }
    // Looked up again because the modules may have replaced the system object. The screen size
    // waits until now because the first system object has no view field.
    sys = system_context();
    if (sys) set_screen_size(sys);
    register_by_name(declared, {"round", "forall", "forskip", "exists?", "rename", "delete", "with", "size?", "dir?",
                      "make-dir", "clean-path", "split-path", "dirize", "suffix?", "apply"});
    // Comes after the last texts and replacements, so it works on the definitions that user code
    // will see.
    recognise_known_bodies();
    resume.now();
    g_eval.booted = true;
    const char* extra = std::getenv("TV2_EXTRA_MODULE");
    if (extra && *extra) {
        // Reading happens outside run_module's trap, so a file that cannot be read raises an error
        // out of boot, while an error inside the module is only reported.
        LoadResult loaded = read_script_file(extra);
        run_module(loaded.block, extra);
    }
}

} // namespace tovan
