// The single throw point for script errors.
#include "core/Error.h"

namespace tovan {

namespace {

RaiseHook raise_hook = nullptr;

[[noreturn]] void raise(ScriptError e) {
    // The hook runs before the throw unwinds anything, so it still sees the raising call stack;
    // with none set the error is simply thrown.
    if (raise_hook) raise_hook(e);
    throw e;
}

} // namespace

void set_raise_hook(RaiseHook hook) { raise_hook = hook; }

void raise_error(const char* id) { raise(ScriptError{id, {}, {}, false, false}); }

void raise_error(const char* id, const std::string& arg1) {
    // The flag marks the argument as given even when its text is empty.
    raise(ScriptError{id, arg1, {}, true, false});
}

void raise_error(const char* id, const std::string& arg1, const std::string& arg2) {
    raise(ScriptError{id, arg1, arg2, true, true});
}

void raise_script_error(const ScriptError& e) { raise(e); }

} // namespace tovan
