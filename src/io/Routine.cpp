// Shared libraries and routine! values: opening and freeing libraries,
// binding exported functions from a typed spec, and calling them with the
// argument and result conversions of their declared types.
#include <cstring>
#include <vector>

#include "core/Context.h"
#include "core/ExternalHooks.h"
#include "core/Function.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Path.h"
#include "io/External.h"
#include "io/Files.h"
#include "platform/DynamicLibrary.h"
#include "platform/ForeignCall.h"
#include "platform/Memory.h"
#include "text/Molder.h"

namespace tovan {

namespace {

// Sizes both the type list built at binding and the argument words built at each call, so the two
// loops must keep to the same limit.
constexpr int max_routine_args = 16;

const char* copy_name(const std::string& text) {
    char* out = static_cast<char*>(mem_alloc_atomic(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

bool passes_text(Type t) {
    return t == Type::String || t == Type::File || t == Type::Url || t == Type::Email || t == Type::Issue ||
           t == Type::Tag;
}

// Arguments travel as pointers or as 64-bit integer words. A decimal also maps to Int64 here, but
// call_routine_hook raises an error for it before the function is called.
ForeignType argument_type(ExternalType t) {
    return t == ExternalType::String || t == ExternalType::Struct ? ForeignType::Pointer : ForeignType::Int64;
}

// An unknown type name reaches this as None and so means no result. Among the integers, a wide one
// is read as 64 bits and the others as 32.
ForeignType result_type(ExternalTypeName t) {
    switch (t.type) {
    case ExternalType::None: return ForeignType::Void;
    case ExternalType::Char: return ForeignType::UInt8;
    case ExternalType::String:
    case ExternalType::Struct: return ForeignType::Pointer;
    case ExternalType::Decimal: return ForeignType::Double;
    case ExternalType::Integer: return t.wide ? ForeignType::Int64 : ForeignType::Int32;
    default: return ForeignType::Int32;
    }
}

[[noreturn]] void raise_not_open(const LibraryRec* lib) {
    raise_error("not-open-lib", lib && lib->name ? lib->name : "?");
}

// The bound is 2^63, which a double holds exactly while INT64_MAX it cannot. Casting NaN or a
// value out of range is undefined in C++, so those cases are settled before the cast: 2.9 gives 2,
// -2.9 gives -2, 1e30 gives INT64_MAX.
int64_t truncated(double d) {
    if (d != d) return 0;
    if (d >= 9.2233720368547758e18) return INT64_MAX;
    if (d <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(d);
}

// The machine word of an integer, logic or char argument.
int64_t integer_word(const Cell& v) {
    switch (v.type) {
    case Type::Integer: return v.c;
    case Type::Decimal: return truncated(v.dec);
    case Type::Char:
    case Type::Logic: return v.c;
    default: return 0;
    }
}

// Resolves the symbol first, so a missing function fails at binding and not at the first call. It
// then reads the spec into a RoutineRec, prepares the call signature from it, and wraps the record
// in a function value whose shape carries it to call_routine_hook.
Cell make_routine_hook(const Cell& spec, const Cell& library, const Cell& name) {
    if (library.type != Type::Library || !library.library) raise_error("invalid-arg", "library!");
    if (spec.type != Type::Block) raise_error("invalid-arg", "routine!");
    LibraryRec* lib = library.library;
    if (!lib->handle) raise_not_open(lib);
    std::string fn_name = name.type == Type::String || name.type == Type::File ? text_from_index(name)
                                                                               : mold_text(name, MoldMode::Form);
    void* entry = library_symbol(lib->handle, fn_name);
    if (!entry) raise_error("cannot-open", fn_name);

    RoutineRec* rec = gc_new<RoutineRec>();
    rec->library = lib;
    rec->entry = entry;
    rec->name = copy_name(fn_name);
    std::vector<ArgSpec> args;
    Series* s = spec.series;
    for (int64_t i = spec.index; i + 1 < s->length; i++) {
        const Cell& word = *s->at(i);
        const Cell& type = *s->at(i + 1);
        if (type.type != Type::Block) continue;
        // An argument is a word followed by a type block, and the extra i++ steps over that block.
        // In [a [integer!] return: [string!]], i goes from 0 to 2 and meets return: next. A cell
        // that starts no such pair is passed over alone.
        if (word.type == Type::Word || word.type == Type::LitWord) {
            i++;
            // Arguments past the sixteenth are stepped over with their blocks, which keeps
            // arg_types, types and words within bounds.
            if (rec->arg_count >= max_routine_args) continue;
            rec->arg_types[rec->arg_count++] = external_type_of(type).type;
            args.push_back({word.symbol, ArgKind::Evaluated});
        } else if (word.type == Type::SetWord && names_equal_folded(word.symbol->name, "return")) {
            i++;
            rec->result = external_type_of(type);
            // A later return: replaces an earlier one, so the prototype of the earlier one must go
            // too.
            rec->prototype = nullptr;
            // A struct result needs its layout, given as a block after the type name, as in
            // return: [struct! [x [integer!]]]. Without that layout call_routine_hook gives none.
            if (rec->result.type == ExternalType::Struct && type.index + 1 < type.series->length &&
                type.series->at(type.index + 1)->type == Type::Block) {
                rec->prototype = struct_from_spec(*type.series->at(type.index + 1));
            }
        }
    }
    ForeignType types[max_routine_args];
    for (int i = 0; i < rec->arg_count; i++) types[i] = argument_type(rec->arg_types[i]);
    rec->signature = foreign_prepare(types, rec->arg_count, result_type(rec->result));
    if (!rec->signature) raise_error("invalid-arg", "routine!");

    FuncRec* fn = gc_new<FuncRec>();
    fn->is_routine = true;
    fn->native_index = -1;
    FuncShape* shape = gc_new<FuncShape>();
    shape->spec = spec;
    shape->args = static_cast<ArgSpec*>(mem_alloc(sizeof(ArgSpec) * (args.size() + 1)));
    if (!args.empty()) std::memcpy(static_cast<void*>(shape->args), args.data(), sizeof(ArgSpec) * args.size());
    fn->shape = shape;
    // The body is an empty block, since the work is done by call_routine_hook from routine_data.
    set_function_body(fn, make_block(1));
    shape->routine_data = rec;
    // Both counts are equal because a routine has no local words: its slots are its arguments, in
    // spec order.
    fn->arg_count = static_cast<int16_t>(rec->arg_count);
    fn->slot_count = static_cast<int16_t>(rec->arg_count);
    return make_function_cell(Type::Routine, fn);
}

void call_routine_hook(Cell& out, FuncRec* fn, Cell* slots, int count) {
    auto* rec = static_cast<RoutineRec*>(fn->shape->routine_data);
    if (!rec) raise_error("native-not-implemented", "routine");
    // Checked at each call, not just at binding, because native_free may have closed the library
    // since. The routine shares the LibraryRec, so it sees the cleared handle here instead of
    // jumping into unloaded code.
    if (!rec->library || !rec->library->handle) raise_not_open(rec->library);
    static char empty_text[1] = {0};
    ForeignValue words[max_routine_args];
    std::vector<std::string> formed; // texts that live until the call returns
    // The reserve matters: words keeps pointers into these strings, and a reallocation would move
    // them, along with the characters a short string stores inside itself. One text per argument
    // at most means 16 places are enough.
    formed.reserve(max_routine_args);
    const Cell none = make_none();
    for (int i = 0; i < rec->arg_count; i++) {
        // A missing argument counts as none: 0 for an integer, logic or char, an empty text for a
        // string, null for a struct.
        const Cell& v = slots && i < count ? slots[i] : none;
        words[i].i = 0;
        switch (rec->arg_types[i]) {
        case ExternalType::Integer:
        case ExternalType::Logic:
        case ExternalType::Char: words[i].i = integer_word(v); break;
        case ExternalType::String:
            if (passes_text(v.type)) {
                // The function gets the series' own buffer, not a copy, so what it writes there
                // changes the script's value. The pointer starts at the value's index: "hello" at
                // index 2 passes "llo". An index past the end is pulled back to the terminator.
                char* text = series_terminated(v.series);
                int64_t at = v.index < v.series->length ? v.index : v.series->length;
                words[i].p = text + at;
            } else if (v.type == Type::None) {
                // None passes a pointer to an empty text, so the function gets a valid address and
                // not null.
                words[i].p = empty_text;
            } else {
                formed.push_back(mold_text(v, MoldMode::Form));
                words[i].p = formed.back().data();
            }
            break;
        case ExternalType::Struct:
            words[i].p = v.type == Type::Struct && v.structure ? v.structure->data : nullptr;
            break;
        // Binding accepts a decimal argument; the refusal comes here, while the words are still
        // being filled and before the foreign call.
        case ExternalType::Decimal: raise_error("invalid-arg", "decimal!");
        case ExternalType::Pair:
        case ExternalType::None:
        default: break;
        }
    }
    ForeignValue r = foreign_call(rec->signature, rec->entry, words);
    switch (rec->result.type) {
    case ExternalType::None: out = make_unset(); return;
    case ExternalType::Char: out = make_char(static_cast<uint8_t>(r.i)); return;
    // The result was declared as Int32, so the low 32 bits alone decide; any nonzero value is
    // true.
    case ExternalType::Logic: out = make_logic(static_cast<int32_t>(r.i) != 0); return;
    case ExternalType::String: out = r.p ? make_string(static_cast<const char*>(r.p)) : make_none(); return;
    case ExternalType::Struct:
        if (rec->prototype && r.p) {
            // Copies as many bytes as the prototype is long, so the returned address must have
            // that many readable. The value refers to the prototype itself, which the next call
            // fills again.
            struct_copy_in(rec->prototype, static_cast<const uint8_t*>(r.p), rec->prototype->length);
            out = make_struct_value(rec->prototype);
        } else {
            out = make_none();
        }
        return;
    case ExternalType::Decimal: out = make_decimal(r.d); return;
    default: out = make_integer(r.i); return;
    }
}

// Reads a field by word. A value without a record or a selector of another type returns false,
// while a word that names no field is an error.
bool struct_field_hook(Cell& out, const Cell& structure, const Cell& selector) {
    if (!structure.structure || selector.type != Type::Word) return false;
    int k = struct_field_index(structure.structure, selector.symbol);
    if (k < 0) raise_error("no-field", selector.symbol->name);
    out = struct_get(structure.structure, k);
    return true;
}

bool struct_store_hook(const Cell& structure, const Cell& selector, const Cell& value) {
    if (!structure.structure || selector.type != Type::Word) return false;
    int k = struct_field_index(structure.structure, selector.symbol);
    if (k < 0) raise_error("no-field", selector.symbol->name);
    struct_set(structure.structure, k, value);
    return true;
}

// free value: closes a library; every other value is left alone.
void native_free(Cell& out, Cell* args, int count) {
    out = make_none();
    if (count < 1 || args[0].type != Type::Library || !args[0].library) return;
    // Other values and routines may share this record, so the handle is cleared in the record
    // itself after closing. A second free through another value then finds no handle and closes
    // nothing.
    LibraryRec* lib = args[0].library;
    if (lib->handle) library_close(lib->handle);
    lib->handle = nullptr;
    args[0].library = nullptr;
}

const NativeBinding bindings[] = {{"free", native_free}};

} // namespace

Cell open_library(const std::string& name) {
    LibraryRec* lib = gc_new<LibraryRec>();
    lib->name = copy_name(name);
    lib->handle = library_open(name);
    // A second try with ".so" is made when the name holds no dot: "libm" is tried as "libm" and
    // then "libm.so", but "libm.so.6" once. Errors and the record keep the name as it was given.
    if (!lib->handle && name.find('.') == std::string::npos) lib->handle = library_open(name + ".so");
    if (!lib->handle) raise_error("cannot-open", name);
    Cell v = cell_of(Type::Library);
    v.library = lib;
    return v;
}

// Joins the two halves of the external layer: the struct functions come from the external_
// wrappers, the routine and field access functions from the unnamed namespace above.
void install_external() {
    ExternalHooks hooks{};
    hooks.struct_text = external_struct_text;
    hooks.struct_ordinal = external_struct_ordinal;
    hooks.make_struct = external_make_struct;
    hooks.make_routine = make_routine_hook;
    hooks.call_routine = call_routine_hook;
    install_external_hooks(hooks);
    install_struct_path_hooks(struct_field_hook, struct_store_hook);
}

NativeGroup external_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
