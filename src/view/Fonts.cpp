// fontconfig finds a font file for a name, weight and slant; FreeType
// renders its glyphs to 8-bit coverage. Both are opened with dlopen on the
// first text paint, so a program that paints no text never maps them.
#include "view/Fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

#include "platform/DynamicLibrary.h"
#include "view/ViewState.h"

namespace tovan {

namespace {

} // namespace

// The entry points used, from the libraries loaded on first use.
struct FontLibraries {
    FT_Error (*init_freetype)(FT_Library*);
    FT_Error (*new_face)(FT_Library, const char*, FT_Long, FT_Face*);
    FT_Error (*set_pixel_sizes)(FT_Face, FT_UInt, FT_UInt);
    FT_UInt (*get_char_index)(FT_Face, FT_ULong);
    FT_Error (*load_glyph)(FT_Face, FT_UInt, FT_Int32);
    FT_Error (*render_glyph)(FT_GlyphSlot, FT_Render_Mode);
    void (*set_transform)(FT_Face, FT_Matrix*, FT_Vector*);
    FT_Error (*outline_embolden)(FT_Outline*, FT_Pos);
    FcConfig* (*fc_init)();
    FcPattern* (*fc_pattern_create)();
    FcBool (*fc_add_string)(FcPattern*, const char*, const FcChar8*);
    FcBool (*fc_add_integer)(FcPattern*, const char*, int);
    FcBool (*fc_add_double)(FcPattern*, const char*, double);
    FcBool (*fc_substitute)(FcConfig*, FcPattern*, FcMatchKind);
    void (*fc_default_substitute)(FcPattern*);
    FcPattern* (*fc_match)(FcConfig*, FcPattern*, FcResult*);
    FcResult (*fc_get_string)(const FcPattern*, const char*, int, FcChar8**);
    FcResult (*fc_get_integer)(const FcPattern*, const char*, int, int*);
    void (*fc_destroy)(FcPattern*);
    FT_Library freetype;
    FcConfig* config;
};

namespace {

// The cast is unchecked, so the pointer types in FontLibraries must match the library's own
// declarations. False means the symbol is absent.
template <typename F> bool find(void* lib, const char* name, F* out) {
    *out = reinterpret_cast<F>(library_symbol(lib, name));
    return *out != nullptr;
}

// Unicode code points of Windows-1252 bytes 0x80-0x9F (0 where unassigned);
// the other bytes are their own code points.
const uint16_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// 0x80 gives 0x20AC, 0xE9 stays 0xE9, and the unassigned 0x81 gives 0, which glyph() turns into
// the face's missing-glyph index.
uint32_t code_point(uint8_t byte) {
    return byte >= 0x80 && byte < 0xA0 ? cp1252_high[byte - 0x80] : byte;
}

// Rounds 26.6 fixed point, 64 units to a pixel, up to whole pixels: 769 gives 832 >> 6 = 13, while
// 768 gives 12.
int pixels_up(FT_Pos v) { return int((v + 63) >> 6); }

} // namespace

FontSystem* FontSystem::get() {
    ViewState& state = view_state();
    if (!state.fonts && !state.fonts_tried) {
        // Set before opening, so a failed attempt is not repeated at each text paint; later calls
        // return null at once.
        state.fonts_tried = true;
        FontSystem* system = new FontSystem();
        if (system->open()) state.fonts = system;
        else delete system;
    }
    return state.fonts;
}

FontSystem::FontSystem() : m_lib(new FontLibraries{}) {}

// Defined here because destroying m_lib needs the complete FontLibraries, which the header only
// declares.
FontSystem::~FontSystem() = default;

bool FontSystem::open() {
    void* ft = library_open("libfreetype.so.6");
    if (!ft) ft = library_open("libfreetype.so");
    void* fc = library_open("libfontconfig.so.1");
    if (!fc) fc = library_open("libfontconfig.so");
    if (!ft || !fc) return false;
    FontLibraries& l = *m_lib;
    // The chain stops at the first missing symbol, and no library function is called until all of
    // them are found.
    bool found = find(ft, "FT_Init_FreeType", &l.init_freetype) &&
                 find(ft, "FT_New_Face", &l.new_face) &&
                 find(ft, "FT_Set_Pixel_Sizes", &l.set_pixel_sizes) &&
                 find(ft, "FT_Get_Char_Index", &l.get_char_index) &&
                 find(ft, "FT_Load_Glyph", &l.load_glyph) &&
                 find(ft, "FT_Render_Glyph", &l.render_glyph) &&
                 find(ft, "FT_Set_Transform", &l.set_transform) &&
                 find(ft, "FT_Outline_Embolden", &l.outline_embolden) &&
                 find(fc, "FcInitLoadConfigAndFonts", &l.fc_init) &&
                 find(fc, "FcPatternCreate", &l.fc_pattern_create) &&
                 find(fc, "FcPatternAddString", &l.fc_add_string) &&
                 find(fc, "FcPatternAddInteger", &l.fc_add_integer) &&
                 find(fc, "FcPatternAddDouble", &l.fc_add_double) &&
                 find(fc, "FcConfigSubstitute", &l.fc_substitute) &&
                 find(fc, "FcDefaultSubstitute", &l.fc_default_substitute) &&
                 find(fc, "FcFontMatch", &l.fc_match) &&
                 find(fc, "FcPatternGetString", &l.fc_get_string) &&
                 find(fc, "FcPatternGetInteger", &l.fc_get_integer) &&
                 find(fc, "FcPatternDestroy", &l.fc_destroy);
    if (!found || l.init_freetype(&l.freetype) != 0) return false;
    l.config = l.fc_init();
    return l.config != nullptr;
}

Font* FontSystem::font(const FontSpec& spec) {
    const int pixels = std::clamp(spec.pixels, 1, max_font_pixels);
    // The newline keeps name and size apart; bold Arial at 12 gives "Arial\n12b--". Underline is
    // part of the key because the Font object carries it, though the face is the same.
    std::string key = spec.name;
    key += '\n';
    key += std::to_string(pixels);
    key += spec.bold ? 'b' : '-';
    key += spec.italic ? 'i' : '-';
    key += spec.underline ? 'u' : '-';
    auto known = m_fonts.find(key);
    if (known != m_fonts.end()) return known->second.get();

    const FontLibraries& l = *m_lib;
    std::unique_ptr<Font> made;
    FcPattern* pattern = l.fc_pattern_create();
    if (pattern) {
        l.fc_add_string(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(spec.name.c_str()));
        l.fc_add_double(pattern, FC_PIXEL_SIZE, pixels);
        l.fc_add_integer(pattern, FC_WEIGHT, spec.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        l.fc_add_integer(pattern, FC_SLANT, spec.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // fontconfig needs both substitutions, the configured rules and then the defaults, before
        // it can match.
        l.fc_substitute(l.config, pattern, FcMatchPattern);
        l.fc_default_substitute(pattern);
        FcResult result;
        FcPattern* match = l.fc_match(l.config, pattern, &result);
        FcChar8* file = nullptr;
        // These values stand when the match does not report its own, so a bold request is then
        // emboldened and an italic one slanted.
        int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FT_Face face = nullptr;
        if (match && l.fc_get_string(match, FC_FILE, 0, &file) == FcResultMatch) {
            l.fc_get_integer(match, FC_INDEX, 0, &index);
            l.fc_get_integer(match, FC_WEIGHT, 0, &weight);
            l.fc_get_integer(match, FC_SLANT, 0, &slant);
            if (l.new_face(l.freetype, reinterpret_cast<const char*>(file), index, &face) != 0)
                face = nullptr;
        }
        // file points into match, so the face has to be opened before match is destroyed.
        if (match) l.fc_destroy(match);
        l.fc_destroy(pattern);
        if (face && l.set_pixel_sizes(face, 0, FT_UInt(pixels)) == 0) {
            made = std::make_unique<Font>();
            made->m_lib = m_lib.get();
            made->m_face = face;
            made->underline = spec.underline;
            made->m_embolden = spec.bold && weight < FC_WEIGHT_BOLD;
            if (spec.italic && slant == FC_SLANT_ROMAN) {
                // No italic face: slant the upright one.
                FT_Matrix shear = {0x10000, 0x3000, 0, 0x10000};
                l.set_transform(face, &shear, nullptr);
            }
            const FT_Size_Metrics& m = face->size->metrics;
            made->ascent = pixels_up(m.ascender);
            made->descent = pixels_up(-m.descender);
            // The line height is rounded to the nearest pixel: 17 with ascent 12 and descent 3
            // leaves 2. A face whose height is below their sum gets 0.
            made->external_leading =
                std::max(0, int((m.height + 32) >> 6) - made->ascent - made->descent);
            // units_per_EM has meaning only for scalable faces; others keep the default underline
            // of 1 and 1. With 2048 units at 16 pixels, a position of -217 gives 1.7 + 0.5, cut to
            // 2.
            if (FT_IS_SCALABLE(face)) {
                const double scale = double(pixels) / face->units_per_EM;
                made->underline_offset =
                    std::max(1, int(-face->underline_position * scale + 0.5));
                made->underline_thickness =
                    std::max(1, int(face->underline_thickness * scale + 0.5));
            }
        }
    }
    Font* font = made.get();
    // A failed spec is stored as null too, so it is not matched again. The map owns the font, and
    // its address stays the same as the map grows.
    m_fonts.emplace(key, std::move(made));
    return font;
}

// The slot is filled before rendering, so a glyph that fails is kept as it stands and not tried
// again. If loading fails its advance is 0; if only rendering fails it keeps its advance but has
// no coverage.
const Glyph& Font::glyph(uint8_t byte) {
    std::unique_ptr<Glyph>& slot = m_glyphs[byte];
    if (slot) return *slot;
    slot = std::make_unique<Glyph>();
    const FontLibraries& l = *m_lib;
    FT_Face face = static_cast<FT_Face>(m_face);
    uint32_t cp = code_point(byte);
    FT_UInt index = cp ? l.get_char_index(face, cp) : 0;
    if (l.load_glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return *slot;
    FT_GlyphSlot g = face->glyph;
    if (m_embolden && g->format == FT_GLYPH_FORMAT_OUTLINE) {
        // A twenty-fourth of the em in 26.6 units, at least half a pixel: 24 pixels per em gives
        // 64, one pixel. The outline must be thickened before render_glyph turns it into a bitmap,
        // and the advance grows by the same amount.
        const FT_Pos strength = std::max<FT_Pos>(face->size->metrics.y_ppem * 64 / 24, 32);
        l.outline_embolden(&g->outline, strength);
        g->advance.x += strength;
    }
    slot->advance = int((g->advance.x + 32) >> 6);
    if (l.render_glyph(g, FT_RENDER_MODE_NORMAL) != 0) return *slot;
    const FT_Bitmap& b = g->bitmap;
    // A space ends here, with an advance and null coverage, which draw checks for.
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY || b.width == 0 || b.rows == 0) return *slot;
    slot->left = g->bitmap_left;
    slot->top = g->bitmap_top;
    slot->width = int(b.width);
    slot->height = int(b.rows);
    slot->coverage = std::make_unique<uint8_t[]>(size_t(b.width) * b.rows);
    for (unsigned row = 0; row < b.rows; row++) {
        // A negative pitch means the rows are stored bottom first: with 10 rows and pitch -8, the
        // top row starts at 9 * 8 = 72. Copying only width bytes drops the row padding, so the
        // stored stride equals the width.
        const uint8_t* from = b.pitch >= 0 ? b.buffer + row * b.pitch
                                           : b.buffer + (b.rows - 1 - row) * size_t(-b.pitch);
        std::memcpy(slot->coverage.get() + row * b.width, from, b.width);
    }
    return *slot;
}

int64_t Font::advance(const char* text, size_t length) {
    int64_t x = 0;
    // The cast matters where char is signed: bytes from 128 up would otherwise be negative.
    for (size_t i = 0; i < length; i++) x += glyph(uint8_t(text[i])).advance;
    return x;
}

void Font::draw(Surface& surface, int64_t x, int64_t y, const char* text, size_t length, Rgb c) {
    const int64_t baseline = y + ascent;
    const int64_t start = x;
    // Glyphs entirely right of the clip are not looked at.
    const int64_t right_edge = surface.clip().x1 - surface.origin_x();
    for (size_t i = 0; i < length && x < right_edge; i++) {
        const Glyph& g = glyph(uint8_t(text[i]));
        if (g.coverage)
            surface.blend_coverage(g.coverage.get(), g.width, g.height, g.width, x + g.left,
                                   baseline - g.top, c);
        x += g.advance;
    }
    // x is where the loop stopped, so a run cut off at the clip still has its visible part
    // underlined to the edge.
    if (underline && x > start) {
        surface.fill_rect(start, baseline + underline_offset, x,
                          baseline + underline_offset + underline_thickness, c);
    }
}

} // namespace tovan
