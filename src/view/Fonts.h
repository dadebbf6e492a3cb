// Fonts for painting text: TrueType faces found through fontconfig and
// rendered by FreeType, sized in pixels. Both libraries are loaded when the
// first text is painted, never at start-up. Bytes 128-255 are read as
// Windows-1252. Each font keeps the rendered glyphs of the bytes it has
// drawn, so repainting the same text renders nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "view/Surface.h"

namespace tovan {

struct FontLibraries;

// The pixel size fonts are made with at most; larger requests use it.
constexpr int max_font_pixels = 1024;

struct FontSpec {
    std::string name = "Arial";
    int pixels = 12; // character height (em size) in pixels
    bool bold = false;
    bool italic = false;
    bool underline = false; // drawn by the painter, not part of the face
};

struct Glyph {
    int left = 0, top = 0;    // bitmap corner relative to the pen on the baseline
    int width = 0, height = 0;
    int advance = 0;          // whole pixels
    std::unique_ptr<uint8_t[]> coverage; // width * height bytes
};

class Font {
public:
    int ascent = 0;           // pixels above the baseline
    int descent = 0;          // pixels below it
    int external_leading = 0; // extra space the font asks for between lines
    int underline_offset = 1; // below the baseline
    int underline_thickness = 1;
    bool underline = false;

    // Ascent plus descent, the character height of a line.
    int height() const { return ascent + descent; }
    // The advance of a run of bytes in whole pixels.
    int64_t advance(const char* text, size_t length);
    // Draws a run with its top-left at (x, y) in colour c.
    void draw(Surface& surface, int64_t x, int64_t y, const char* text, size_t length, Rgb c);

    const Glyph& glyph(uint8_t byte);

private:
    friend class FontSystem;
    const FontLibraries* m_lib = nullptr;
    void* m_face = nullptr;   // the FreeType face, sized to this font
    bool m_embolden = false;  // bold asked for but the face found is not
    std::unique_ptr<Glyph> m_glyphs[256];
};

class FontSystem {
public:
    // The font system, opening fontconfig and FreeType on the first call;
    // null when either cannot be loaded (text is then not drawn).
    static FontSystem* get();

    // The font for a spec, made once and kept; null when no face loads.
    Font* font(const FontSpec& spec);

    ~FontSystem();

private:
    FontSystem();
    bool open();
    std::unique_ptr<FontLibraries> m_lib; // entry points and library handles
    std::unordered_map<std::string, std::unique_ptr<Font>> m_fonts;
};

} // namespace tovan
