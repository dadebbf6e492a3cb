// The native table in native-index order, and the start-up step that fills
// in its entry points from the natives' binding groups. Names and argument
// texts are constant; only the entry points are written, once, at start-up.
//
// Natives read their slots by position: the arguments, then for each
// refinement its flag slot followed by its arguments. Changing an argument
// text therefore changes what every native of that name reads.
//
// Argument lists chosen here, since nothing else in the system fixes them:
//   quit          "/return value"  (the value is ignored; a bare quit never
//                                  swallows the expression after it)
//   halt, input?, connected?, stats, recycle   ""
//   join "value rest", rejoin "block", reform "value" and
//   replace "target search replacement /all /case /tail": the same lists as
//                 the script functions that take over these names at start-up
//   random/seed   "value"
//   script?       "value"
//   trace "mode", secure "policy", protect "value", unprotect "value",
//   path "value selector", alias "word name", encloak "data key",
//   decloak "data key", read-io "port buffer length",
//   write-io "port buffer length", update "port", query "target",
//   access-os "field /set value", browse "url", set-browser-path "path",
//   do-browser "code", get-modes "target modes", set-modes "target modes",
//   create-link "source target"
//   open          "spec" followed by port refinements that the native ignores
//   read, write   the refinements after "/part size" (/with, /allow, /mode,
//                 /custom, /skip); everything up to /part size is fixed
//   save          the trailing "/png"
//   now           the trailing "/utc"
//   collect       "body /into output /only" (the order of its refinements)
//   get "word", set "word value", value? "word": evaluated, so a computed
//                 word works (get in object 'field, set first words value)
#include "boot/NativeTable.h"

#include <cassert>
#include <cstring>
#include <iterator>

#include "core/Symbol.h"

namespace tovan {

namespace {

NativeEntry g_natives[] = {
    // 0
    {"print", "value", nullptr},
    {"prin", "value", nullptr},
    {"probe", "value", nullptr},
    {"add", "value1 value2", nullptr},
    {"subtract", "value1 value2", nullptr},
    {"multiply", "value1 value2", nullptr},
    {"divide", "value1 value2", nullptr},
    {"remainder", "value1 value2", nullptr},
    {"power", "value1 value2", nullptr},
    {"negate", "value", nullptr},
    // 10
    {"absolute", "value", nullptr},
    {"minimum", "value1 value2", nullptr},
    {"maximum", "value1 value2", nullptr},
    {"round", "n /even /down /half-down /floor /ceiling /half-ceiling /to scale", nullptr},
    {"square-root", "value", nullptr},
    {"exp", "value", nullptr},
    {"log-e", "value", nullptr},
    {"log-10", "value", nullptr},
    {"log-2", "value", nullptr},
    {"sine", "value /radians", nullptr},
    // 20
    {"cosine", "value /radians", nullptr},
    {"tangent", "value /radians", nullptr},
    {"random", "value /seed /secure /only", nullptr},
    {"random/seed", "value", nullptr},
    {"even?", "value", nullptr},
    {"odd?", "value", nullptr},
    {"zero?", "value", nullptr},
    {"positive?", "value", nullptr},
    {"negative?", "value", nullptr},
    {"equal?", "value1 value2", nullptr},
    // 30
    {"not-equal?", "value1 value2", nullptr},
    {"lesser?", "value1 value2", nullptr},
    {"greater?", "value1 value2", nullptr},
    {"lesser-or-equal?", "value1 value2", nullptr},
    {"greater-or-equal?", "value1 value2", nullptr},
    {"same?", "value1 value2", nullptr},
    {"strict-equal?", "value1 value2", nullptr},
    {"strict-not-equal?", "value1 value2", nullptr},
    {"not", "value", nullptr},
    {"and~", "value1 value2", nullptr},
    // 40
    {"or~", "value1 value2", nullptr},
    {"xor~", "value1 value2", nullptr},
    {"first", "value", nullptr},
    {"second", "value", nullptr},
    {"third", "value", nullptr},
    {"fourth", "value", nullptr},
    {"fifth", "value", nullptr},
    {"last", "value", nullptr},
    {"length?", "series", nullptr},
    {"pick", "series index", nullptr},
    // 50
    {"poke", "value index data", nullptr},
    {"head", "series", nullptr},
    {"tail", "series", nullptr},
    {"next", "series", nullptr},
    {"back", "series", nullptr},
    {"skip", "series offset", nullptr},
    {"at", "series index", nullptr},
    {"index?", "series /xy", nullptr},
    {"head?", "series", nullptr},
    {"tail?", "series", nullptr},
    // 60
    {"append", "series value", nullptr},
    {"insert", "series value /part range /only /dup count", nullptr},
    {"remove", "series /part range", nullptr},
    {"clear", "series", nullptr},
    {"copy", "value /part range /deep", nullptr},
    {"reverse", "value /part range", nullptr},
    {"find",
     "series value /part range /only /case /any /with wild /skip size /match /tail /last /reverse",
     nullptr},
    {"select", "series value /part range /only /case /any /with wild /skip size", nullptr},
    {"sort", "series /case /skip size /compare comparator /part length /all /reverse", nullptr},
    {"unique", "set /case /skip size", nullptr},
    // 70
    {"uppercase", "string /part range", nullptr},
    {"lowercase", "string /part range", nullptr},
    {"empty?", "series", nullptr},
    {"trim", "series /head /tail /auto /lines /all /with str", nullptr},
    {"split", "series delimiter", nullptr},
    {"join", "value rest", nullptr},
    {"replace", "target search replacement /all /case /tail", nullptr},
    {"enbase", "value /base base-value", nullptr},
    {"debase", "value /base base-value", nullptr},
    {"to-integer", "value", nullptr},
    // 80
    {"to-decimal", "value", nullptr},
    {"to-string", "value", nullptr},
    {"to-block", "value", nullptr},
    {"to-binary", "value", nullptr},
    {"to-char", "value", nullptr},
    {"to-logic", "value", nullptr},
    {"to-word", "value", nullptr},
    {"to-lit-word", "value", nullptr},
    {"to-set-word", "value", nullptr},
    {"to-get-word", "value", nullptr},
    // 90
    {"to-refinement", "value", nullptr},
    {"to-file", "value", nullptr},
    {"to-tuple", "value", nullptr},
    {"to-pair", "value", nullptr},
    {"to-hex", "value", nullptr},
    {"size-text", "face", nullptr},
    {"draw", "image commands", nullptr},
    {"local-request-file", "parms", nullptr},
    {"request-file", "/title title-line /file name /filter filt /keep /only /path /save", nullptr},
    {"to-hash", "value", nullptr},
    // 100
    {"to-list", "value", nullptr},
    {"to-map", "value", nullptr},
    {"to-typeset", "value", nullptr},
    {"to-path", "value", nullptr},
    {"to-set-path", "value", nullptr},
    {"to-get-path", "value", nullptr},
    {"to-lit-path", "value", nullptr},
    {"to-datatype", "value", nullptr},
    {"to-date", "value", nullptr},
    {"to-time", "value", nullptr},
    // 110
    {"to-money", "value", nullptr},
    {"to-email", "value", nullptr},
    {"to-url", "value", nullptr},
    {"to-tag", "value", nullptr},
    {"to-issue", "value", nullptr},
    {"to-object", "value", nullptr},
    {"to-paren", "value", nullptr},
    {"to-bitset", "value", nullptr},
    {"type?", "value /word", nullptr},
    {"integer?", "value", nullptr},
    // 120
    {"decimal?", "value", nullptr},
    {"number?", "value", nullptr},
    {"string?", "value", nullptr},
    {"block?", "value", nullptr},
    {"word?", "value", nullptr},
    {"object?", "value", nullptr},
    {"function?", "value", nullptr},
    {"none?", "value", nullptr},
    {"logic?", "value", nullptr},
    {"char?", "value", nullptr},
    // 130
    {"pair?", "value", nullptr},
    {"tuple?", "value", nullptr},
    {"binary?", "value", nullptr},
    {"file?", "value", nullptr},
    {"error?", "value", nullptr},
    {"datatype?", "value", nullptr},
    {"native?", "value", nullptr},
    {"op?", "value", nullptr},
    {"any-string?", "value", nullptr},
    {"any-block?", "value", nullptr},
    // 140
    {"any-function?", "value", nullptr},
    {"series?", "value", nullptr},
    {"image?", "value", nullptr},
    {"set-word?", "value", nullptr},
    {"get-word?", "value", nullptr},
    {"lit-word?", "value", nullptr},
    {"refinement?", "value", nullptr},
    {"url?", "value", nullptr},
    {"email?", "value", nullptr},
    {"path?", "value", nullptr},
    // 150
    {"set-path?", "value", nullptr},
    {"get-path?", "value", nullptr},
    {"lit-path?", "value", nullptr},
    {"issue?", "value", nullptr},
    {"tag?", "value", nullptr},
    {"time?", "value", nullptr},
    {"date?", "value", nullptr},
    {"money?", "value", nullptr},
    {"vector?", "value", nullptr},
    {"bitset?", "value", nullptr},
    // 160
    {"unset?", "value", nullptr},
    {"hash?", "value", nullptr},
    {"list?", "value", nullptr},
    {"symbol?", "value", nullptr},
    {"any-word?", "value", nullptr},
    {"any-path?", "value", nullptr},
    {"event?", "value", nullptr},
    {"port?", "value", nullptr},
    {"value?", "word", nullptr},
    {"any", "block", nullptr},
    // 170
    {"all", "block", nullptr},
    {"do", "value", nullptr},
    {"if", "condition block", nullptr},
    {"either", "condition true-block false-block", nullptr},
    {"unless", "condition block", nullptr},
    {"while", "cond-block body-block", nullptr},
    {"until", "block", nullptr},
    {"loop", "count block", nullptr},
    {"repeat", "'word value block", nullptr},
    {"foreach", "'word data body", nullptr},
    // 180
    {"forall", "'word body", nullptr},
    {"forskip", "'word skip-num body", nullptr},
    {"for", "'word start end bump body", nullptr},
    {"forever", "block", nullptr},
    {"reduce", "block", nullptr},
    {"compose", "block", nullptr},
    {"attempt", "block", nullptr},
    {"try", "block", nullptr},
    {"disarm", "error", nullptr},
    {"comment", "block", nullptr},
    // 190
    {"quit", "/return value", nullptr},
    {"halt", "", nullptr},
    {"func", "spec body", nullptr},
    {"native", "spec", nullptr},
    {"action", "spec", nullptr},
    {"op", "spec", nullptr},
    {"routine", "spec", nullptr},
    {"does", "body", nullptr},
    {"make", "type spec", nullptr},
    {"get", "word", nullptr},
    // 200
    {"set", "word value", nullptr},
    {"in", "object word", nullptr},
    {"bind", "words context", nullptr},
    {"load", "value /header /all /type kind /trap /library", nullptr},
    {"mold", "value /only", nullptr},
    {"form", "value", nullptr},
    {"save", "file value /png", nullptr},
    {"read",
     "source /binary /string /direct /no-wait /lines /part size /with end-of-line /mode args "
     "/custom params /skip length",
     nullptr},
    {"write",
     "destination value /binary /string /direct /append /no-wait /lines /part size /with "
     "end-of-line /allow access /mode args /custom params",
     nullptr},
    {"exists?", "file", nullptr},
    // 210
    {"size?", "target", nullptr},
    {"dir?", "target", nullptr},
    {"make-dir", "path /deep", nullptr},
    {"clean-path", "target", nullptr},
    {"split-path", "target", nullptr},
    {"dirize", "path", nullptr},
    {"suffix?", "path", nullptr},
    {"apply", "func block /only", nullptr},
    {"rename", "old new", nullptr},
    {"delete", "target", nullptr},
    // 220
    {"now", "/year /month /day /time /zone /date /weekday /yearday /precise /utc", nullptr},
    {"reform", "value", nullptr},
    {"rejoin", "block", nullptr},
    {"throw", "value", nullptr},
    {"error", "value", nullptr},
    {"stats", "", nullptr},
    {"recycle", "", nullptr},
    {"wait", "value", nullptr},
    {"view", "spec /no-wait", nullptr},
    {"unview", "", nullptr},
    // 230
    {"do-events", "", nullptr},
    {"get-face", "face", nullptr},
    {"set-face", "face value", nullptr},
    {"alert", "message", nullptr},
    {"help", "'word", nullptr},
    {"layout", "spec", nullptr},
    {"stylize", "spec", nullptr},
    {"sixth", "value", nullptr},
    {"seventh", "value", nullptr},
    {"eighth", "value", nullptr},
    // 240
    {"ninth", "value", nullptr},
    {"tenth", "value", nullptr},
    {"complement", "value", nullptr},
    {"change", "series value /part range /only /dup count", nullptr},
    {"as-string", "string", nullptr},
    {"as-binary", "string", nullptr},
    {"unbind", "words", nullptr},
    {"bound?", "word", nullptr},
    {"dehex", "value", nullptr},
    {"union", "set1 set2 /case /skip size", nullptr},
    // 250
    {"intersect", "set1 set2 /case /skip size", nullptr},
    {"difference", "set1 set2 /case /skip size", nullptr},
    {"exclude", "set1 set2 /case /skip size", nullptr},
    {"minimum-of", "series /skip size /case", nullptr},
    {"maximum-of", "series /skip size /case", nullptr},
    {"new-line", "block value /all /skip size", nullptr},
    {"new-line?", "block", nullptr},
    {"shift", "data bits /left /logical /part length", nullptr},
    {"arccosine", "value /radians", nullptr},
    {"arcsine", "value /radians", nullptr},
    // 260
    {"arctangent", "value /radians", nullptr},
    {"entab", "string /size number", nullptr},
    {"detab", "string /size number", nullptr},
    {"to-local-file", "path", nullptr},
    {"to-tovan-file", "path", nullptr},
    {"script?", "value", nullptr},
    {"input?", "", nullptr},
    {"connected?", "", nullptr},
    {"get-env", "name", nullptr},
    {"set-env", "name value", nullptr},
    // 270
    {"list-env", "", nullptr},
    {"checksum", "data /tcp /secure /hash size /method word /key key-value", nullptr},
    {"break", "", nullptr},
    {"return", "value", nullptr},
    {"exit", "", nullptr},
    {"catch", "block", nullptr},
    {"case", "block /all", nullptr},
    {"switch", "value cases /default default-case", nullptr},
    {"else", "value", nullptr},
    {"remove-each", "'word data body", nullptr},
    // 280
    {"use", "vars body", nullptr},
    {"unset", "word", nullptr},
    {"charset", "chars", nullptr},
    {"bitset?", "value", nullptr},
    {"parse", "input rules /all /case", nullptr},
    {"infix", "op 'function", nullptr},
    {"to", "type spec", nullptr},
    {"construct", "spec", nullptr},
    {"with", "prototype spec", nullptr},
    {"compress", "data", nullptr},
    // 290
    {"decompress", "data", nullptr},
    {"path", "value selector", nullptr},
    {"alias", "word name", nullptr},
    {"secure", "policy", nullptr},
    {"protect", "value", nullptr},
    {"unprotect", "value", nullptr},
    {"free", "value", nullptr},
    {"trace", "mode", nullptr},
    {"open",
     "spec /binary /string /direct /new /read /write /no-wait /lines /with end-of-line /allow "
     "access /mode args /custom params /skip length",
     nullptr},
    {"close", "port", nullptr},
    // 300
    {"read-io", "port buffer length", nullptr},
    {"write-io", "port buffer length", nullptr},
    {"update", "port", nullptr},
    {"query", "target", nullptr},
    {"access-os", "field /set value", nullptr},
    {"browse", "url", nullptr},
    {"launch", "value /reboot /uninstall /link url /quit /secure-cmd /as-is /install", nullptr},
    {"run", "file /as suffix", nullptr},
    {"set-browser-path", "path", nullptr},
    {"do-browser", "code", nullptr},
    // 310
    {"get-modes", "target modes", nullptr},
    {"set-modes", "target modes", nullptr},
    {"create-link", "source target", nullptr},
    {"encloak", "data key", nullptr},
    {"decloak", "data key", nullptr},
    {"collect", "body /into output /only", nullptr},
    {"keep", "value /only", nullptr},
    {"init-view-system", "", nullptr},
    {"show", "face", nullptr},
    {"hide", "face /show", nullptr},
    // 320
    {"textinfo", "face line-info line", nullptr},
    {"caret-to-offset", "face offset", nullptr},
    {"offset-to-caret", "face offset", nullptr},
    {"rgb-to-hsv", "rgb", nullptr},
    {"hsv-to-rgb", "hsv", nullptr},
    {"words-of", "value", nullptr},
    {"values-of", "value", nullptr},
    {"body-of", "value", nullptr},
    {"spec-of", "value", nullptr},
    // Host services the library texts build on, after the language's own
    // entries so no native index moves.
    {"modified?", "target", nullptr},
    {"cause-error", "err-type err-id args", nullptr},
    {"delete-dir", "dir", nullptr},
};

constexpr int native_count = 329;
constexpr int total_count = static_cast<int>(std::size(g_natives));
static_assert(total_count >= native_count, "the native table has 329 entries");
static_assert(total_count <= INT16_MAX, "a native index fits the records' 16 bits");

} // namespace

int native_table_size() { return native_count; }
int native_table_total() { return total_count; }

const NativeEntry& native_entry(int index) {
    assert(index >= 0 && index < total_count);
    return g_natives[index];
}

// Names are interned once; each symbol remembers the first entry of its
// exact name, so look-ups and attaching cost no string comparisons.
static Symbol* g_symbols[total_count];

static void index_names() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int i = 0; i < total_count; i++) {
        Symbol* sym = intern(g_natives[i].name);
        g_symbols[i] = sym;
        if (sym->native_index < 0) sym->native_index = static_cast<int16_t>(i);
    }
}

int find_native_index(const char* name) {
    index_names();
    return intern(name)->native_index;
}

// Every entry with the binding's name is filled, not only the first, so a
// name listed twice dispatches to the same function from either position.
int native_table_attach(NativeGroup group) {
    index_names();
    int unknown = 0;
    for (int b = 0; b < group.count; b++) {
        const NativeBinding& binding = group.entries[b];
        Symbol* sym = intern(binding.name);
        if (sym->native_index < 0) {
            unknown++;
            continue;
        }
        for (int i = sym->native_index; i < total_count; i++) {
            if (g_symbols[i] == sym) g_natives[i].fn = binding.fn;
        }
    }
    return unknown;
}

} // namespace tovan
