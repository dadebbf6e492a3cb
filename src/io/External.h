// External libraries, routines and structures: opening shared libraries,
// binding their functions as routine! values, struct! values laid out as raw
// memory, and the conversions between value cells and machine values.
#pragma once

#include <cstdint>
#include <string>

#include "core/Cell.h"
#include "natives/Native.h"

namespace tovan {

struct Symbol;
struct ForeignSignature;

// The type of an argument, result or field, named by the first element of a
// type block.
enum class ExternalType : uint8_t { None = 0, Integer, Char, Logic, String, Decimal, Pair, Struct };

struct ExternalTypeName {
    ExternalType type;
    bool wide; // "long": the host's 64-bit C long
};

// The type named by a text, compared without regard to case; None for any
// text outside the table.
ExternalTypeName external_type_named(const char* text);
// The type named by the first element of a type block (a word, lit-word,
// string or datatype); None for anything else or an empty block.
ExternalTypeName external_type_of(const Cell& type_block);

struct StructRec;

struct StructField {
    Symbol* name;
    const char* type_text;  // "integer!" when the type was not recognised
    ExternalType kind;      // None never occurs: unrecognised types are Integer
    bool wide;
    int64_t offset;
    int64_t size;
    StructRec* embedded;    // a nested layout stored inline, else null
};

struct StructRec {
    int32_t count;
    StructField* fields;
    int64_t length;
    uint8_t* data;          // at least one byte; embedded layouts point into their parent
    char** texts;           // the owned text of each string field
    StructRec** refs;       // the structure each struct field refers to
};

// Byte size of a field of the type (embedded layouts are sized by the caller).
int64_t external_field_size(ExternalType type, bool wide);

// A new structure from a spec block with all fields zero; raises invalid-arg
// "struct!" for anything but a block.
StructRec* struct_from_spec(const Cell& spec);
Cell make_struct_value(StructRec* rec);
// Field access by position and by name (case-insensitive; -1 when absent).
int struct_field_index(const StructRec* rec, const Symbol* name);
Cell struct_get(const StructRec* rec, int field);
void struct_set(StructRec* rec, int field, const Cell& value);
// Copies raw bytes over the buffer, then puts back the addresses of the
// structure's own texts and referenced structures, so the buffer never holds
// a foreign address the structure does not own.
void struct_copy_in(StructRec* rec, const uint8_t* bytes, int64_t n);

// make struct! spec init; the text of a structure; its ordinals (n from 0).
Cell external_make_struct(const Cell& spec, const Cell& init);
std::string external_struct_text(const Cell& structure);
Cell external_struct_ordinal(const Cell& structure, int n);

struct LibraryRec {
    void* handle;     // null once freed
    const char* name; // the name it was opened under
};

struct RoutineRec {
    LibraryRec* library;
    void* entry;
    const char* name;
    int32_t arg_count;
    ExternalType arg_types[16];
    ExternalTypeName result;
    StructRec* prototype; // the layout results of a struct return are read into
    ForeignSignature* signature;
};

// load/library: opens the library (retrying a name without a period with
// ".so" appended); raises cannot-open.
Cell open_library(const std::string& name);

// Installs the hooks the evaluator, molder, paths and natives reach these
// values through.
void install_external();

NativeGroup external_natives();

} // namespace tovan
