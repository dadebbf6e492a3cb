// Loading shared libraries and finding their exported symbols.
#pragma once

#include <string>

namespace tovan {

// Opens a shared library by name or path; null when it cannot be loaded.
void* library_open(const std::string& name);
// The address of an exported symbol, or null when the library lacks it.
void* library_symbol(void* handle, const std::string& name);
// Releases a handle from library_open (the host unloads the library when no
// other handle holds it).
void library_close(void* handle);

} // namespace tovan
