// help: usage of a native, the kind of any other value, or the help text.
#include "boot/Help.h"

#include <cstdio>
#include <string>

#include "core/Context.h"
#include "core/Function.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "text/Molder.h"

namespace tovan {

namespace {

// Prints help to standard output, choosing the text by the kind of argument. native_help searches
// for a word from the current context outwards and passes a native's record to print_native_usage,
// which lists arguments and refinements from the record's shape. Other values are shown in molded
// form, apart from functions, which are only named. The name printed is the word the user asked
// about, so an alias appears under its own name.
void print_native_usage(const char* name, const FuncRec* rec) {
    std::printf("USAGE:\n\t%s", name);
    for (int i = 0; i < rec->arg_count; i++) std::printf(" %s", rec->shape->args[i].name->name);
    for (int r = 0; r < rec->shape->refinement_count; r++) {
        const RefinementSpec& ref = rec->shape->refinements[r];
        std::printf(" /%s", ref.name->name);
        // All refinements share one flat argument array, and each owns a run of it: with first 2
        // and count 1, only element 2 is printed.
        for (int k = 0; k < ref.count; k++) std::printf(" %s", rec->shape->refinement_args[ref.first + k].name->name);
    }
    std::printf("\nDESCRIPTION:\n\t%s is a native value.\n", name);
}

void native_help(Cell& out, Cell* args, int) {
    out = make_none();
    const Cell& v = args[0];
    // Type codes below 2 select the general message; the console likewise prints no result for
    // such values.
    if (code(v.type) < 2) {
        std::printf("TOVAN 2 clone -- help\n  help word        show information about a word\n"
                    "  help             this message\n  Type  help print  to try it.\n");
    } else if (v.type == Type::Word) {
        const char* name = v.symbol->name;
        Cell* found = context_find_chain(g_eval.current, v.symbol);
        if (!found) {
            std::printf("%s: undefined\n", name);
        } else if (found->type == Type::Native && found->func) {
            // A native cell without a record does not get here; it falls through to the general
            // description below.
            print_native_usage(name, found->func);
        } else if (found->type == Type::Function) {
            std::printf("%s is a function value.\n", name);
        } else {
            std::printf("%s is a %s value: %s\n", name, value_type_name(*found), mold_text(*found).c_str());
        }
    } else {
        std::printf("%s\n", mold_text(v).c_str());
    }
    std::fflush(stdout);
}

const NativeBinding bindings[] = {{"help", native_help}};

} // namespace

// The count must match the number of entries in bindings.
NativeGroup help_natives() { return {bindings, 1}; }

} // namespace tovan
