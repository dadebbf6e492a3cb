// struct! values: fields laid out end to end in a zero-filled buffer, the
// conversions between cells and field bytes, and their text.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Error.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "io/External.h"
#include "io/Files.h"
#include "platform/Memory.h"
#include "platform/Stack.h"
#include "text/Molder.h"

namespace tovan {

namespace {

struct TypeText {
    const char* text;
    ExternalType type;
    bool wide;
};

// Several spellings share one type, matched without regard to case. "long" is the one entry that
// makes an integer 64 bits wide; "file!" is stored just like a string.
const TypeText type_texts[] = {
    {"integer!", ExternalType::Integer, false}, {"integer", ExternalType::Integer, false},
    {"int", ExternalType::Integer, false},      {"long", ExternalType::Integer, true},
    {"int32", ExternalType::Integer, false},    {"word", ExternalType::Integer, false},
    {"char!", ExternalType::Char, false},       {"char", ExternalType::Char, false},
    {"byte", ExternalType::Char, false},        {"int8", ExternalType::Char, false},
    {"logic!", ExternalType::Logic, false},     {"logic", ExternalType::Logic, false},
    {"bool", ExternalType::Logic, false},       {"boolean", ExternalType::Logic, false},
    {"string!", ExternalType::String, false},   {"string", ExternalType::String, false},
    {"file!", ExternalType::String, false},     {"c-string", ExternalType::String, false},
    {"decimal!", ExternalType::Decimal, false}, {"decimal", ExternalType::Decimal, false},
    {"float", ExternalType::Decimal, false},    {"double", ExternalType::Decimal, false},
    {"pair!", ExternalType::Pair, false},       {"pair", ExternalType::Pair, false},
    {"struct!", ExternalType::Struct, false},   {"struct", ExternalType::Struct, false},
};

// Adds the terminator itself, since the caller gives a length; the result can go to foreign code
// as a C string.
const char* copy_text(const char* text, size_t n) {
    char* out = static_cast<char*>(mem_alloc_atomic(n + 1));
    std::memcpy(out, text, n);
    out[n] = 0;
    return out;
}

// The text of a type block's first element, or empty when it has none.
std::string type_block_text(const Cell& block) {
    if (block.type != Type::Block || block.index >= block.series->length) return {};
    const Cell& first = *block.series->at(block.index);
    switch (first.type) {
    case Type::Word:
    case Type::LitWord: return first.symbol->name;
    case Type::String: return text_from_index(first);
    case Type::Datatype: return mold_text(first);
    default: return {};
    }
}

// The low 64 bits of a truncated decimal; NaN gives 0 and values beyond the
// 64-bit range saturate.
int64_t truncate_decimal(double d) {
    // Settled before the cast, which is undefined for NaN and for values outside the 64-bit range.
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return INT64_MAX;
    if (d <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(d);
}

bool passes_text(Type t) {
    return t == Type::String || t == Type::File || t == Type::Url || t == Type::Email || t == Type::Issue ||
           t == Type::Tag;
}

// Fields are packed without padding, so an address may be misaligned for its type. Copying through
// memcpy avoids the undefined access that a cast pointer would make.
template <class T> void put(uint8_t* at, T v) { std::memcpy(at, &v, sizeof v); }
template <class T> T get(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Points an embedded layout (and the layouts embedded in it) at its bytes.
void rebase(StructRec* rec, uint8_t* data) {
    // An embedded layout owns no bytes of its own once it is part of another: with the parent's
    // data at D and the field at offset 4, its data becomes D + 4, and a layout inside it is
    // placed from there in turn. Writing through the inner record therefore changes the parent's
    // buffer.
    rec->data = data;
    for (int i = 0; i < rec->count; i++) {
        if (rec->fields[i].embedded) rebase(rec->fields[i].embedded, data + rec->fields[i].offset);
    }
}

// Writes the addresses of the owned texts and referenced structures into the
// buffer (null where there is none).
void restore_addresses(StructRec* rec) {
    // The texts and refs arrays hold the real references, and the pointers in the buffer merely
    // mirror them for foreign code. After raw bytes have been copied over the buffer, this makes
    // the two agree again.
    for (int i = 0; i < rec->count; i++) {
        const StructField& f = rec->fields[i];
        if (f.embedded) {
            restore_addresses(f.embedded);
        } else if (f.kind == ExternalType::String) {
            put<void*>(rec->data + f.offset, rec->texts[i]);
        } else if (f.kind == ExternalType::Struct) {
            put<void*>(rec->data + f.offset, rec->refs[i] ? rec->refs[i]->data : nullptr);
        }
    }
}

} // namespace

ExternalTypeName external_type_named(const char* text) {
    for (const TypeText& t : type_texts) {
        if (names_equal_folded(text, t.text)) return {t.type, t.wide};
    }
    return {ExternalType::None, false};
}

// None stands for a missing, empty or unknown type, and callers treat it differently:
// struct_from_spec falls back to a 32-bit integer, while a routine takes it as no result.
ExternalTypeName external_type_of(const Cell& type_block) {
    std::string text = type_block_text(type_block);
    if (text.empty()) return {ExternalType::None, false};
    return external_type_named(text.c_str());
}

// The size here for a struct is that of a reference. struct_from_spec replaces it with the full
// length when the layout is embedded.
int64_t external_field_size(ExternalType type, bool wide) {
    switch (type) {
    case ExternalType::Char: return 1;
    case ExternalType::Decimal:
    case ExternalType::Pair: return 8;
    case ExternalType::String:
    case ExternalType::Struct: return static_cast<int64_t>(sizeof(void*));
    case ExternalType::Integer: return wide ? 8 : 4;
    case ExternalType::Logic:
    case ExternalType::None:
    default: return 4;
    }
}

StructRec* struct_from_spec(const Cell& spec) {
    if (spec.type != Type::Block) raise_error("invalid-arg", "struct!");
    if (stack_exhausted()) raise_error("stack-overflow"); // nested layouts recurse
    Series* s = spec.series;
    // Collected memory: each field's nested layout is reachable only from here
    // until the record is built.
    std::vector<StructField, GcAllocator<StructField>> fields;
    int64_t offset = 0;
    // A field is a word followed by a type block, and the inner i++ steps over the block. Cells
    // that start no such pair are skipped one at a time, so other values between fields do no
    // harm.
    for (int64_t i = spec.index; i + 1 < s->length; i++) {
        const Cell& name = *s->at(i);
        const Cell& type = *s->at(i + 1);
        if ((name.type != Type::Word && name.type != Type::LitWord) || type.type != Type::Block) continue;
        i++;
        StructField f{};
        f.name = name.symbol;
        ExternalTypeName t = external_type_of(type);
        // An unknown type becomes a plain integer, and its text is changed as well so that the
        // molded spec names the type really used.
        std::string text = t.type == ExternalType::None ? std::string("integer!") : type_block_text(type);
        f.type_text = copy_text(text.data(), text.size());
        f.kind = t.type == ExternalType::None ? ExternalType::Integer : t.type;
        f.wide = t.wide;
        // Fields follow each other with no padding: [a [char!] b [integer!] c [decimal!]] gives
        // offsets 0, 1 and 5 and a length of 13. A C struct matches just when its own layout has
        // no gaps.
        f.offset = offset;
        f.size = external_field_size(f.kind, f.wide);
        if (f.kind == ExternalType::Struct && type.index + 1 < type.series->length &&
            type.series->at(type.index + 1)->type == Type::Block) {
            // A spec block after the type name, as in [struct! [x [integer!]]], places the inner
            // structure's bytes inside this one. A bare [struct!] holds a pointer to another
            // structure instead.
            f.embedded = struct_from_spec(*type.series->at(type.index + 1));
            f.size = f.embedded->length;
        }
        offset += f.size;
        fields.push_back(f);
    }
    StructRec* rec = gc_new<StructRec>();
    rec->count = static_cast<int32_t>(fields.size());
    // The extra element here and in texts and refs keeps the allocation above zero bytes for a
    // spec without fields.
    rec->fields = static_cast<StructField*>(mem_alloc(sizeof(StructField) * (fields.size() + 1)));
    if (!fields.empty()) std::memcpy(static_cast<void*>(rec->fields), fields.data(), sizeof(StructField) * fields.size());
    rec->length = offset;
    rec->data = static_cast<uint8_t*>(mem_alloc(static_cast<size_t>(offset > 0 ? offset : 1)));
    // Nothing here clears texts, refs or data: they must come zeroed from mem_alloc, because
    // struct_get takes a null entry to mean none.
    rec->texts = static_cast<char**>(mem_alloc(sizeof(char*) * (fields.size() + 1)));
    rec->refs = static_cast<StructRec**>(mem_alloc(sizeof(StructRec*) * (fields.size() + 1)));
    // Must follow the allocation of data. The embedded records were built with buffers of their
    // own, and this moves them onto their part of the parent's.
    rebase(rec, rec->data);
    return rec;
}

Cell make_struct_value(StructRec* rec) {
    Cell v = cell_of(Type::Struct);
    v.structure = rec;
    return v;
}

// With duplicate names the first field is found; a later one can still be filled by position from
// an init block.
int struct_field_index(const StructRec* rec, const Symbol* name) {
    for (int i = 0; i < rec->count; i++) {
        if (rec->fields[i].name->folded == name->folded) return i;
    }
    return -1;
}

// Strings and references are read from texts and refs, not from the pointers in the buffer, so a
// pointer that foreign code stored there is not followed. An embedded structure comes back as a
// live view: setting its fields changes this record.
Cell struct_get(const StructRec* rec, int field) {
    const StructField& f = rec->fields[field];
    const uint8_t* at = rec->data + f.offset;
    switch (f.kind) {
    case ExternalType::Logic: return make_logic(at[0] != 0);
    case ExternalType::Integer: return make_integer(f.wide ? get<int64_t>(at) : get<int32_t>(at));
    case ExternalType::Decimal: return make_decimal(get<double>(at));
    case ExternalType::Char: return make_char(at[0]);
    case ExternalType::Pair: return make_pair(get<int32_t>(at), get<int32_t>(at + 4));
    case ExternalType::String: return rec->texts[field] ? make_string(rec->texts[field]) : make_none();
    case ExternalType::Struct:
        if (f.embedded) return make_struct_value(f.embedded);
        return rec->refs[field] ? make_struct_value(rec->refs[field]) : make_none();
    default: return make_none();
    }
}

// Converts the value to the field's type instead of raising an error. A value that does not fit a
// number, char or pair field stores zero, while a struct field ignores anything but a structure.
void struct_set(StructRec* rec, int field, const Cell& v) {
    const StructField& f = rec->fields[field];
    uint8_t* at = rec->data + f.offset;
    switch (f.kind) {
    case ExternalType::Logic:
        put<uint32_t>(at, is_truthy(v) ? 1 : 0);
        return;
    case ExternalType::Integer: {
        int64_t n = 0;
        if (v.type == Type::Integer) n = v.c;
        else if (v.type == Type::Decimal) n = truncate_decimal(v.dec);
        else if (v.type == Type::Char || v.type == Type::Logic) n = v.c;
        // A 32-bit field keeps the low half of the number: 4294967297, which is 2^32 + 1, is
        // stored as 1.
        if (f.wide) put<int64_t>(at, n);
        else put<uint32_t>(at, static_cast<uint32_t>(n));
        return;
    }
    case ExternalType::Decimal: {
        double d = 0.0;
        if (v.type == Type::Decimal) d = v.dec;
        else if (v.type == Type::Integer) d = static_cast<double>(v.c);
        if (v.type == Type::Decimal || v.type == Type::Integer) put<double>(at, d);
        else std::memset(at, 0, 8);
        return;
    }
    case ExternalType::Char:
        // An integer is cut to its low byte, so 321 is stored as 65.
        at[0] = (v.type == Type::Char || v.type == Type::Integer) ? static_cast<uint8_t>(v.c) : 0;
        return;
    case ExternalType::Pair:
        if (v.type == Type::Pair) {
            put<uint32_t>(at, static_cast<uint32_t>(v.b));
            put<uint32_t>(at + 4, static_cast<uint32_t>(v.c));
        } else {
            std::memset(at, 0, 8);
        }
        return;
    case ExternalType::String: {
        rec->texts[field] = nullptr; // the previous copy is released
        if (v.type != Type::None) {
            // Text values are taken from their index on, and others are formed first. The field
            // owns a copy, so later changes to the script's string do not reach the structure.
            std::string text = passes_text(v.type) ? text_from_index(v) : mold_text(v, MoldMode::Form);
            rec->texts[field] = const_cast<char*>(copy_text(text.data(), text.size()));
        }
        // Keeps the buffer's pointer in step with texts; for none both are null.
        put<void*>(at, rec->texts[field]);
        return;
    }
    case ExternalType::Struct: {
        if (v.type != Type::Struct || !v.structure) return;
        if (!f.embedded) {
            // The reference is shared, not copied. refs keeps the record itself, from which
            // struct_get makes its value, while the buffer receives just the address of its data.
            rec->refs[field] = v.structure;
            put<void*>(at, v.structure->data);
            return;
        }
        // An embedded layout takes the fields of the same names.
        StructRec* inner = f.embedded;
        // Happens when a field is assigned the value just read from it, since struct_get hands out
        // the embedded record itself.
        if (v.structure == inner) return;
        for (int i = 0; i < inner->count; i++) {
            int k = struct_field_index(v.structure, inner->fields[i].name);
            // Goes through struct_get and struct_set, so types may differ between the two layouts
            // and are converted. Fields with no counterpart in the source keep their values.
            if (k >= 0) struct_set(inner, i, struct_get(v.structure, k));
        }
        return;
    }
    default: return;
    }
}

// A shorter source leaves the remaining bytes as they were, and a longer one is cut to the record.
// The addresses are restored last, since the copy has just overwritten them; strings and
// references therefore keep their old targets.
void struct_copy_in(StructRec* rec, const uint8_t* bytes, int64_t n) {
    if (n > rec->length) n = rec->length;
    if (n > 0) std::memmove(rec->data, bytes, static_cast<size_t>(n));
    restore_addresses(rec);
}

namespace {

Cell make_struct_hook(const Cell& spec, const Cell& init) {
    StructRec* rec = struct_from_spec(spec);
    if (init.type == Type::Block) {
        Series* s = init.series;
        int field = 0;
        // Values go to fields by position: extra values are ignored and fields without one stay
        // zero. The cells are used as they stand, without evaluation.
        for (int64_t i = init.index; i < s->length && field < rec->count; i++, field++) {
            struct_set(rec, field, *s->at(i));
        }
    } else if (init.type == Type::Binary && rec->length > 0 && init.series->length == rec->length) {
        // A binary is accepted when its length equals the structure's exactly; with any other
        // length the fields stay zero.
        struct_copy_in(rec, init.series->bytes(), rec->length);
    }
    return make_struct_value(rec);
}

// Structures being written, so that one referring to itself ends the text.
std::vector<const StructRec*, GcAllocator<const StructRec*>> writing;

void write_struct(std::string& out, const StructRec* rec) {
    for (const StructRec* r : writing) {
        if (r == rec) {
            out += "make struct! [...]";
            return;
        }
    }
    writing.push_back(rec);
    // Removes the entry on every way out, including an exception while a field is being written. A
    // leftover entry would make later texts of that structure show as [...].
    struct Pop {
        ~Pop() { writing.pop_back(); }
    } pop;
    out += "make struct! [";
    for (int i = 0; i < rec->count; i++) {
        if (i > 0) out += ' ';
        out += rec->fields[i].name->name;
        out += " [";
        out += rec->fields[i].type_text;
        out += ']';
    }
    out += "] [";
    for (int i = 0; i < rec->count; i++) {
        if (i > 0) out += ' ';
        Cell v = struct_get(rec, i);
        // Nested structures go back through write_struct directly, so the list of structures being
        // written also stops longer cycles, such as a referring to b and b back to a.
        if (v.type == Type::Struct) write_struct(out, v.structure);
        else out += mold_text(v);
    }
    out += ']';
}

std::string struct_text_hook(const Cell& v) {
    std::string out;
    if (v.structure) write_struct(out, v.structure);
    return out;
}

// 0 gives the field names, 1 the values and 2 the raw bytes; higher numbers give none. The bytes
// include pointer fields as addresses of this run.
Cell struct_ordinal_hook(const Cell& v, int n) {
    const StructRec* rec = v.structure;
    if (!rec || n > 2) return make_none();
    if (n == 2) return make_binary(rec->data, static_cast<size_t>(rec->length));
    Cell block = make_block(rec->count + 1);
    for (int i = 0; i < rec->count; i++) {
        series_append_cell(block.series, n == 0 ? make_word(Type::Word, rec->fields[i].name) : struct_get(rec, i));
    }
    return block;
}

} // namespace

// These wrappers give other files access to the functions above, which the unnamed namespace keeps
// local to this one.
Cell external_make_struct(const Cell& spec, const Cell& init) { return make_struct_hook(spec, init); }
std::string external_struct_text(const Cell& v) { return struct_text_hook(v); }
Cell external_struct_ordinal(const Cell& v, int n) { return struct_ordinal_hook(v, n); }

} // namespace tovan
