// The single throw point for script errors.
#include "core/Error.h"

namespace tovan {

void raise_error(const char* id) { throw ScriptError{id, {}, {}, false, false}; }

void raise_error(const char* id, const std::string& arg1) {
    throw ScriptError{id, arg1, {}, true, false};
}

void raise_error(const char* id, const std::string& arg1, const std::string& arg2) {
    throw ScriptError{id, arg1, arg2, true, true};
}

} // namespace tovan
