// The image file decoders behind decode_image, one per format (PNG, JPEG,
// GIF, BMP), each in its own file. A decoder takes a whole file in memory and
// returns an image whose fourth byte per pixel is still alpha (255 opaque);
// decode_image turns alpha into transparency.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/Image.h"

namespace tovan {

// Each returns nullptr when the bytes are not a file of its format, are
// damaged anywhere the pixels depend on, or state an image of more than
// `max_pixels` pixels. None of them raises, prints or ends the process: the
// libraries' errors end inside the decoder.
ImageRec* decode_png(const uint8_t* bytes, size_t length, int64_t max_pixels);
ImageRec* decode_jpeg(const uint8_t* bytes, size_t length, int64_t max_pixels);
ImageRec* decode_gif(const uint8_t* bytes, size_t length, int64_t max_pixels);
ImageRec* decode_bmp(const uint8_t* bytes, size_t length, int64_t max_pixels);

// A blank (all zero) image of width x height for a decoder to fill; nullptr
// when either side is below 1 or the image would hold more than
// `max_pixels` (or the system's limit) pixels. Decoders call it only after
// the size is known and before any library call that might jump.
ImageRec* decoded_image_new(int64_t width, int64_t height, int64_t max_pixels);

} // namespace tovan
