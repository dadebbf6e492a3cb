// The language's own library, carried inside the program as source texts
// (generated at build time from src/boot/*.tov).
#pragma once

#include <cstddef>

namespace tovan {

struct EmbeddedText {
    const char* text; // NUL-terminated
    size_t length;
};

extern const EmbeddedText boot_text;
extern const EmbeddedText mezzanine_module;
extern const EmbeddedText protocol_module;
extern const EmbeddedText graphics_module;
extern const EmbeddedText draw_module;
extern const EmbeddedText dezo_module;
extern const EmbeddedText desktop_module;

} // namespace tovan
