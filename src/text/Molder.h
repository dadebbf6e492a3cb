// The molder: values back to text. Mold writes source text that loads back
// where the type allows; form writes plain display text.
#pragma once

#include <cstdint>
#include <string>

#include "core/Cell.h"

namespace tovan {

struct Series;
struct Context;
struct ImageRec;

enum class MoldMode { Mold, Form };

// Appends the text of `value` to a character series.
void mold_into(Series* out, const Cell& value, MoldMode mode);
// A new string! value holding the text.
Cell mold_to_string(const Cell& value, MoldMode mode);
// The text as a host string, for printing and error reports.
std::string mold_text(const Cell& value, MoldMode mode = MoldMode::Mold);

// The decimal digits of `n` (a minus sign first when negative), written to
// end just before `end`, in a buffer of at least integer_text_room bytes
// ending there; returns where they start. The text an integer forms to.
constexpr int integer_text_room = 24;
inline char* integer_text(char* end, int64_t n) {
    char* p = end;
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (n < 0) *--p = '-';
    return p;
}

// Where the molder reads `system/options/binary-base`; set once the options
// object exists (null before).
void molder_set_options(Context* options);

// Reads the width and height of an image record. The graphics layer owns the
// record and installs the reader at start-up; until then, and for an image
// cell without a record, images mold as `make image! []`.
using ImageSizeReader = bool (*)(const ImageRec* image, int32_t* width, int32_t* height);
void molder_set_image_size_reader(ImageSizeReader reader);

} // namespace tovan
