// The boot sequence: root context, datatype words, constants, charsets and
// the first system object.
#include "boot/Boot.h"

#include <cstring>

#include "boot/NativeGroups.h"
#include "boot/NativeTable.h"
#include "core/Context.h"
#include "core/Function.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Call.h"
#include "eval/Errors.h"
#include "eval/State.h"
#include "io/Load.h"
#include "platform/Memory.h"
#include "text/Scanner.h"

namespace tovan {

namespace {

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

int table_find(const char* name) { return find_native_index(name); }
NativeFn table_body(int index) { return native_entry(index).fn; }
const char* table_name(int index) { return native_entry(index).name; }

// One native value per table entry, its spec scanned from the argument text.
void register_natives() {
    attach_all_native_groups();
    install_native_table({table_find, table_body, table_name});
    for (int i = 0; i < native_table_size(); i++) {
        const NativeEntry& entry = native_entry(i);
        Cell spec = load_block(entry.args, std::strlen(entry.args));
        FuncRec* rec = make_native_record(spec);
        Symbol* name = intern(entry.name);
        rec->name = name;
        rec->native_index = find_native_index(entry.name);
        rec->fn = native_entry(rec->native_index).fn;
        set_root(entry.name, make_function_cell(Type::Native, rec));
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
        if (copy.type == Type::Native && copy.func) copy.func->is_infix = true;
    }
    Context* root = g_eval.root;
    for (int32_t e = 0; e < root->count; e++) context_note_store(root->names[e], root->values[e]);
}

bool holds_infix_native(const Cell& v) { return v.func && v.func->is_infix; }

void bind_datatype_words() {
    int count;
    const DatatypeWord* table = datatype_words(&count);
    for (const char* name : datatype_binding_order) {
        for (int i = 0; i < count; i++) {
            if (std::strcmp(table[i].word, name) == 0) {
                set_root(name, make_datatype(table[i].type));
                break;
            }
        }
    }
    Cell all = make_block(41);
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

void build_first_system() {
    Context* sys = context_new(nullptr);
    context_set(sys, intern("version"), make_tuple(2, 7, 8, 255));
    context_set(sys, intern("product"), make_word(Type::Word, intern("core")));
    context_set(sys, intern("platform"), make_tuple(0, 3, 1, 255));
    context_set(sys, intern("options"), make_none());
    context_set(sys, intern("standard"), make_none());
    set_root("system", make_object(sys));
}

} // namespace

void boot() {
    memory_init();
    context_set_infix_test(holds_infix_native);
    install_error_trace();
    install_script_reader();
    g_eval.root = context_new(nullptr);
    g_eval.current = g_eval.root;
    register_natives();
    bind_infix_aliases();
    bind_datatype_words();
    bind_constants();
    build_first_system();
}

} // namespace tovan
