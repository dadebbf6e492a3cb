/*
 * Calls C functions through libffi from a signature built at run time. foreign_prepare turns the
 * argument and result types into a libffi call description, and foreign_call uses it to convert
 * each ForeignValue to its C type, make the call and widen the result. One prepared signature can
 * serve many calls, since calling does not change it.
 */
#include "platform/ForeignCall.h"

#include <ffi.h>

#include "platform/Memory.h"

namespace tovan {

// libffi's cif keeps a pointer to arg_types rather than a copy, so that array must live as long as
// the signature.
struct ForeignSignature {
    ffi_cif cif;
    int count;
    ForeignType result;
    ForeignType* types;
    ffi_type** arg_types;
};

namespace {

ffi_type* ffi_type_for(ForeignType t) {
    switch (t) {
    case ForeignType::Void: return &ffi_type_void;
    case ForeignType::Int32: return &ffi_type_sint32;
    case ForeignType::Int64: return &ffi_type_sint64;
    case ForeignType::UInt8: return &ffi_type_uint8;
    case ForeignType::Pointer: return &ffi_type_pointer;
    case ForeignType::Double: return &ffi_type_double;
    }
    return &ffi_type_void;
}

} // namespace

ForeignSignature* foreign_prepare(const ForeignType* args, int count, ForeignType result) {
    auto* sig = static_cast<ForeignSignature*>(mem_alloc(sizeof(ForeignSignature)));
    sig->count = count;
    sig->result = result;
    // The extra element keeps the requested size above zero for a function without arguments.
    sig->types = static_cast<ForeignType*>(mem_alloc(sizeof(ForeignType) * (count + 1)));
    sig->arg_types = static_cast<ffi_type**>(mem_alloc(sizeof(ffi_type*) * (count + 1)));
    for (int i = 0; i < count; i++) {
        sig->types[i] = args[i];
        sig->arg_types[i] = ffi_type_for(args[i]);
    }
    if (ffi_prep_cif(&sig->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), ffi_type_for(result),
                     sig->arg_types) != FFI_OK) {
        return nullptr;
    }
    return sig;
}

ForeignValue foreign_call(const ForeignSignature* sig, void* entry, const ForeignValue* args) {
    // libffi reads each argument from its own storage of the argument's type.
    int32_t i32[16];
    int64_t i64[16];
    uint8_t u8[16];
    void* ptrs[16];
    double dbl[16];
    void* values[16];
    int n = sig->count < 16 ? sig->count : 16;
    for (int i = 0; i < n; i++) {
        switch (sig->types[i]) {
        // The value is narrowed to the declared width first: 300 passed as UInt8 arrives as 44.
        case ForeignType::Int32: i32[i] = static_cast<int32_t>(args[i].i); values[i] = &i32[i]; break;
        case ForeignType::UInt8: u8[i] = static_cast<uint8_t>(args[i].i); values[i] = &u8[i]; break;
        case ForeignType::Pointer: ptrs[i] = args[i].p; values[i] = &ptrs[i]; break;
        case ForeignType::Double: dbl[i] = args[i].d; values[i] = &dbl[i]; break;
        case ForeignType::Int64:
        case ForeignType::Void:
        default: i64[i] = args[i].i; values[i] = &i64[i]; break;
        }
    }
    // Room for any result: ffi_arg for integers, a double or a pointer.
    union {
        // libffi widens integer results narrower than a register to a full ffi_arg, so a variable
        // of the result's own size would be too small to receive them.
        ffi_arg word;
        ffi_sarg sword;
        double d;
        void* p;
        int64_t i;
    } raw;
    raw.i = 0;
    ffi_call(const_cast<ffi_cif*>(&sig->cif), FFI_FN(entry), &raw, values);
    ForeignValue out;
    out.i = 0;
    switch (sig->result) {
    case ForeignType::Void: break;
    // Narrowing and then storing in the 64-bit field extends the sign, so an int result of -1
    // stays -1, while a UInt8 result of 255 stays 255.
    case ForeignType::Int32: out.i = static_cast<int32_t>(raw.sword); break;
    case ForeignType::Int64: out.i = static_cast<int64_t>(raw.sword); break;
    case ForeignType::UInt8: out.i = static_cast<uint8_t>(raw.word); break;
    case ForeignType::Pointer: out.p = raw.p; break;
    case ForeignType::Double: out.d = raw.d; break;
    }
    return out;
}

} // namespace tovan
