// The single throw point for script errors.
#include "core/Error.h"

namespace tovan {

namespace {

RaiseHook raise_hook = nullptr;

// The error is made where it is thrown, and this frame holds nothing that
// would need undoing on the way out: the unwinder passes through it, as
// through the caller's when the texts are views, instead of stopping to
// destroy a temporary and starting its search over.
[[noreturn, gnu::noinline]] void raise_made(const char* id, std::string_view arg1, std::string_view arg2, bool has_arg1,
                                            bool has_arg2) {
    if (raise_hook) raise_hook(id, arg1, arg2);
    throw ScriptError{id, std::string(arg1), std::string(arg2), has_arg1, has_arg2};
}

} // namespace

void set_raise_hook(RaiseHook hook) { raise_hook = hook; }

void raise_error(const char* id) { raise_made(id, {}, {}, false, false); }

void raise_error(const char* id, std::string_view arg1) { raise_made(id, arg1, {}, true, false); }

void raise_error(const char* id, std::string_view arg1, std::string_view arg2) {
    raise_made(id, arg1, arg2, true, true);
}

void raise_script_error(const ScriptError& e) {
    if (raise_hook) raise_hook(e.id, e.arg1, e.arg2);
    throw e;
}

} // namespace tovan
