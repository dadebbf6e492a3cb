// Calling a C function whose signature is only known at run time.
#pragma once

#include <cstdint>

namespace tovan {

enum class ForeignType : uint8_t { Void, Int32, Int64, UInt8, Pointer, Double };

union ForeignValue {
    int64_t i;
    void* p;
    double d;
};

struct ForeignSignature;

// Prepares the calling description for `count` arguments of the given types
// and a result type (the host's default C calling convention); null when the
// description cannot be built.
ForeignSignature* foreign_prepare(const ForeignType* args, int count, ForeignType result);
// Calls `entry` with one value per prepared argument. Integer results are
// returned sign-extended (UInt8 zero-extended) in `i`.
ForeignValue foreign_call(const ForeignSignature* signature, void* entry, const ForeignValue* args);

} // namespace tovan
