// Script errors: raised by id with up to two argument texts, caught only at
// the boundaries the language defines (try, attempt, the top-level runner,
// the module runner, GUI handlers).
#pragma once

#include <string>
#include <string_view>

namespace tovan {

struct ErrorRec;

struct ScriptError {
    std::string id;   // catalogue id such as "not-defined"
    std::string arg1; // first argument text (may be absent)
    std::string arg2; // second argument text (may be absent)
    bool has_arg1 = false;
    bool has_arg2 = false;
    // The complete error! record when the script named the error itself
    // (cause-error); try hands it back as it is.
    const ErrorRec* value = nullptr;
};

// Called with every error just before it is thrown (the error trace): its
// id and argument texts.
using RaiseHook = void (*)(std::string_view id, std::string_view arg1, std::string_view arg2);
void set_raise_hook(RaiseHook hook);

[[noreturn]] void raise_error(const char* id);
[[noreturn]] void raise_error(const char* id, std::string_view arg1);
[[noreturn]] void raise_error(const char* id, std::string_view arg1, std::string_view arg2);
[[noreturn]] void raise_script_error(const ScriptError& e);

} // namespace tovan
