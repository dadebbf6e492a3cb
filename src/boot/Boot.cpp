// The boot sequence: root context, datatype words, constants, charsets and
// the first system object.
#include "boot/Boot.h"

#include <cstring>

#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "platform/Memory.h"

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
    g_eval.root = context_new(nullptr);
    g_eval.current = g_eval.root;
    bind_datatype_words();
    bind_constants();
    build_first_system();
}

} // namespace tovan
