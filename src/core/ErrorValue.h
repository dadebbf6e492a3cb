// The record behind an error! value, built when try catches an error.
#pragma once

#include <cstdint>

namespace tovan {

struct Series;

enum class ErrorArgKind : uint8_t { None = 0, LitWord = 1, String = 2, Datatypes = 3, Word = 4 };

struct ErrorRec {
    int32_t code;            // numeric code, 0 for an error made by `error`
    const char* category;    // "script", "math", "access", "user", or null
    const char* id;          // catalogue id, or null
    const char* args[3];     // argument texts, null when absent
    ErrorArgKind kinds[3];
    Series* near;            // the series of the block given to try, or null
};

} // namespace tovan
