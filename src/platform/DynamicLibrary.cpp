#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <limits.h>

namespace tovan {

void* library_open(const std::string& name) {
    if (name.empty()) return nullptr; // an empty name would mean the program itself
    // The host would end the name at a NUL and open a different library.
    if (name.find('\0') != std::string::npos || name.size() >= PATH_MAX) return nullptr;
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* library_symbol(void* handle, const std::string& name) {
    if (!handle) return nullptr;
    dlerror();
    return dlsym(handle, name.c_str());
}

void library_close(void* handle) {
    if (handle) dlclose(handle);
}

} // namespace tovan
