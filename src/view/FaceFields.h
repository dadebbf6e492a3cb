// Reading faces: the field names the window layer looks up, typed field
// readers that fall back to a default for a missing or ill-typed field, and
// the face text. Nothing here raises.
#pragma once

#include <cstdint>
#include <string>

#include "core/Cell.h"

namespace tovan {

struct Symbol;

// Folded symbols of the fields and words the layer reads.
struct FaceWords {
    Symbol *offset, *size, *text, *pane, *color, *image, *effect, *edge, *font, *para, *feel,
        *visible, *redraw, *draw;
    // font, para, edge fields
    Symbol *name, *style, *align, *valign, *shadow, *origin, *margin, *tabs, *wrap;
    // effect and style words
    Symbol *fit, *tile, *tile_view, *colorize, *gradient, *arrow, *rotate, *bold, *italic,
        *underline, *center, *right, *middle, *bottom;
    // text-metric natives
    Symbol *start, *num_chars;
};
const FaceWords& face_words();

// A field of an object; none when the value is not an object or lacks it.
Cell face_field(const Cell& object, const Symbol* name);

// Typed readers with their default.
bool field_pair(const Cell& object, const Symbol* name, int64_t* x, int64_t* y);
// The first three bytes of a tuple field; false for any other value.
bool field_colour(const Cell& object, const Symbol* name, uint8_t rgb[3]);

bool is_word_named(const Cell& v, const Symbol* folded);

// The text a face shows: none and unset give "", the text types their
// characters from the index, other values their formed text cut at 511
// characters.
std::string face_text(const Cell& face);

// The value's text molded for trace lines, or "?" when it is not a pair.
std::string pair_text(const Cell& v);

} // namespace tovan
