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

// Where the molder reads `system/options/binary-base`; set once the options
// object exists (null before).
void molder_set_options(Context* options);

// Reads the width and height of an image record. The graphics layer owns the
// record and installs the reader at start-up; until then, and for an image
// cell without a record, images mold as `make image! []`.
using ImageSizeReader = bool (*)(const ImageRec* image, int32_t* width, int32_t* height);
void molder_set_image_size_reader(ImageSizeReader reader);

} // namespace tovan
