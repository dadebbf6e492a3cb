// The `make` native. A datatype first argument selects a constructor; an
// object is a prototype to derive from; a block, paren, string or binary
// stands for a new empty series of its own type; any other first argument,
// and a datatype with no constructor, comes back unchanged. Argument
// gathering hands `make` two slots, or up to four for function!, routine!
// and struct!, and `make` reads the extra ones only when the count allows.
#include "natives/Construct.h"

#include "core/Context.h"
#include "core/ExternalHooks.h"
#include "core/Series.h"
#include "eval/Call.h"
#include "gfx/Image.h"
#include "natives/Bitsets.h"
#include "natives/Convert.h"
#include "natives/Objects.h"
#include "platform/Memory.h"
#include "text/Molder.h"

namespace tovan {

namespace {

// Capacity is a hint that no script can observe; a cap keeps a huge request
// from reserving memory that would never be used. Up to the cap (32 MB, a
// million values in a block) the request is taken as it stands: a series
// asked for its final size and then filled grows through no copies, each of
// which would be left behind for the collector with every page of it touched.
constexpr int64_t max_initial_bytes = int64_t(1) << 25;

// A size no series can reach is refused at once with no-memory, as a later
// append of that many values would be; a possible one is only a hint.
int64_t capacity_of(const Cell& spec, size_t element_bytes) {
    if (spec.type != Type::Integer || spec.c < 1) return 1;
    if (spec.c > max_series_bytes / static_cast<int64_t>(element_bytes)) raise_error("no-memory");
    const int64_t cap = max_initial_bytes / static_cast<int64_t>(element_bytes);
    return spec.c > cap ? cap : spec.c;
}

int64_t cell_capacity_of(const Cell& spec) { return capacity_of(spec, sizeof(Cell)); }
int64_t byte_capacity_of(const Cell& spec) { return capacity_of(spec, 1); }

Cell empty_text(Type t, int64_t capacity) {
    return make_series_cell(t, series_make(SeriesKind::Chars, capacity));
}

Cell empty_binary(int64_t capacity) {
    return make_series_cell(Type::Binary, series_make(SeriesKind::Bytes, capacity));
}

// spec, body and an optional extra value: with only two arguments the body
// is a new empty block; an extra value (not unset!) becomes the initial
// value of the function's first argument.
Cell make_function_value(Cell* args, int count) {
    Cell body = count > 2 ? args[2] : make_block(1);
    FuncRec* rec = make_function(args[1], body);
    if (count > 3 && args[3].type != Type::Unset && rec->arg_count > 0) {
        context_set(rec->frame, rec->shape->args[0].name, args[3]);
    }
    return make_function_cell(Type::Function, rec);
}

// hours × 3600 + minutes × 60 + seconds from the first three elements, each
// taken as a 32-bit number; elements after the third are not used.
Cell time_from_block(const Cell& block) {
    int64_t from = block.index < 0 ? 0 : block.index;
    if (block.series->length - from < 3) return make_time(0, 0);
    int64_t parts[3];
    for (int i = 0; i < 3; i++) {
        parts[i] = static_cast<int32_t>(element_number(*block.series->at(from + i)));
    }
    return make_time(parts[0] * 3600 + parts[1] * 60 + parts[2], 0);
}

void make_of_type(Cell& out, Type target, Cell* args, int count) {
    const Cell& spec = args[1];
    switch (target) {
    case Type::Integer: out = spec.type == Type::Integer ? spec : make_integer(0); return;
    case Type::Decimal: out = spec.type == Type::Decimal ? spec : make_decimal(0.0); return;
    case Type::Tuple: out = tuple_from_value(spec); return;
    case Type::Pair: out = pair_from_value(spec); return;
    case Type::String:
        out = spec.type == Type::Integer ? empty_text(Type::String, byte_capacity_of(spec))
                                         : formed_as(spec, Type::String);
        return;
    case Type::Binary:
        if (spec.type == Type::Binary)
            out = spec;
        else if (spec.type == Type::String)
            convert_to(out, Type::Binary, spec);
        else
            out = empty_binary(byte_capacity_of(spec));
        return;
    case Type::Block:
        if (spec.type == Type::Block) {
            out = spec;
        } else if (spec.type == Type::Integer) {
            out = make_block(cell_capacity_of(spec));
        } else {
            out = make_block(1);
            series_append_cell(out.series, spec);
        }
        return;
    case Type::Word:
    case Type::SetWord:
    case Type::GetWord:
    case Type::LitWord:
    case Type::Refinement: out = word_from_value(target, spec); return;
    case Type::File:
        out = spec.type == Type::String ? text_copy_as(spec, Type::File)
                                        : formed_as(spec, Type::File);
        return;
    case Type::Object: out = make_object_from_spec(spec); return;
    case Type::Function: out = make_function_value(args, count); return;
    case Type::Time:
        if (spec.type == Type::Time)
            out = spec;
        else if (is_any_block(spec.type))
            out = time_from_block(spec);
        else
            out = make_time(0, 0);
        return;
    case Type::Date:
        if (spec.type == Type::Date) {
            out = spec;
        } else if (is_any_block(spec.type)) {
            if (!date_from_block(spec, &out)) raise_error("invalid-arg", "date");
        } else {
            out = make_date(0, false, 0, 0, 0);
        }
        return;
    case Type::Image: out = make_image_from_spec(spec); return;
    case Type::Bitset:
        out = make_bitset();
        if (spec.type == Type::String)
            bitset_add_text(out, spec);
        else if (spec.type == Type::Block)
            bitset_add_block(out, spec);
        return;
    case Type::Routine:
        if (count < 4 || args[2].type != Type::Library) raise_error("invalid-arg", "routine!");
        if (!external_hooks().make_routine) raise_error("native-not-implemented", "make routine!");
        out = external_hooks().make_routine(spec, args[2], args[3]);
        return;
    case Type::Struct:
        if (count < 2) raise_error("invalid-arg", "struct!");
        if (!external_hooks().make_struct) raise_error("native-not-implemented", "make struct!");
        out = external_hooks().make_struct(spec, count > 2 ? args[2] : make_none());
        return;
    default:
        // Datatypes without a constructor answer with the datatype itself.
        out = args[0];
        return;
    }
}

void native_make(Cell& out, Cell* args, int count) {
    const Cell& type = args[0];
    const Cell spec = count > 1 ? args[1] : make_none();
    switch (type.type) {
    case Type::Datatype: {
        Cell slots[4] = {type, spec, count > 2 ? args[2] : make_none(),
                         count > 3 ? args[3] : make_none()};
        make_of_type(out, type.as_datatype(), slots, count < 4 ? count : 4);
        return;
    }
    case Type::Object: out = type.context ? derive_object(type.context, spec) : type; return;
    case Type::Block:
    case Type::Paren: out = make_block(cell_capacity_of(spec), type.type); return;
    case Type::String: out = empty_text(Type::String, byte_capacity_of(spec)); return;
    case Type::Binary: out = empty_binary(byte_capacity_of(spec)); return;
    default: out = type; return;
    }
}

const NativeBinding bindings[] = {{"make", native_make}};

} // namespace

NativeGroup construct_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
