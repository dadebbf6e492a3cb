// The pixel store behind image! values. An image record holds a width, a
// height and width x height pixels of four bytes each, row after row from
// the top: red, green, blue and transparency. Transparency 0 is opaque and
// 255 fully transparent (alpha = 255 - transparency); a three-element colour
// tuple means transparency 0.
//
// Copies of an image cell share the record, so pokes and drawing change the
// image in place. The cell's index is a pixel position in row-major order.
#pragma once

#include <cstdint>
#include <string>

#include "core/Cell.h"

namespace tovan {

struct ImageRec {
    int32_t width;
    int32_t height;
    uint8_t* pixels; // width * height * 4 bytes
};

// The largest image this system makes: 2^26 pixels (256 MiB of pixel bytes,
// 8192 x 8192). Bigger requests are refused rather than attempted.
constexpr int64_t max_image_pixels = int64_t(1) << 26;

// A new record of width x height with every byte zero (opaque black).
// Sizes below 1 become 1; nullptr when the image would exceed the limit.
ImageRec* image_new(int64_t width, int64_t height);

// A new record holding a copy of `rgbt` (width * height * 4 bytes); nullptr
// when width or height is not positive or the image exceeds the limit.
ImageRec* image_from_pixels(int64_t width, int64_t height, const uint8_t* rgbt);

// An image! cell at index 0 over `image`.
Cell make_image_cell(ImageRec* image);

// An image! value of width x height as `make image!` builds it (sizes below
// 1 become 1); raises no-memory beyond the size limit.
Cell make_image_value(int64_t width, int64_t height);

// `make image! spec`: a pair gives the size, an integer n an n x n image,
// an image itself; a block or paren holds the size (pair or integer, else
// 1x1), an optional fill colour tuple and an optional integer that replaces
// the fill's transparency byte. Anything else gives a 1x1 image.
Cell make_image_from_spec(const Cell& spec);

// Pixels of an image value (0 for a cell without a record).
int64_t image_length(const Cell& v);

// The four bytes of pixel `n` (0-based) as a four-element tuple.
Cell image_pixel_tuple(const ImageRec* image, int64_t n);

// Writes pixel `n` (0-based) from a colour tuple: its first three bytes and
// its fourth when it has four or more, else transparency 0.
void image_store_tuple(ImageRec* image, int64_t n, const Cell& tuple);

// Every pixel set to the four bytes.
void image_fill(ImageRec* image, uint8_t r, uint8_t g, uint8_t b, uint8_t t);

// Decodes a PNG, JPEG, GIF or BMP file held in memory, or, for a damaged one
// whose header is readable, gives a blank image of the stated size. nullptr
// for any other bytes, and for images of more than `max_pixels` pixels (a
// smaller bound lets randomized tests stay quick).
ImageRec* decode_image(const uint8_t* bytes, size_t length,
                       int64_t max_pixels = max_image_pixels);

// The bytes of a truecolour-with-alpha PNG file, or of a 32-bit BMP file,
// of `image`; false when the image is missing or empty.
bool encode_png(const ImageRec* image, std::string* out);
bool encode_bmp(const ImageRec* image, std::string* out);

// Writes `image` to `path` as a PNG file (replacing a file only once every
// byte is written); false when the image is missing or the file cannot be
// written.
bool write_png(const std::string& path, const ImageRec* image);

// Installs the image selectors of paths and the image size reader of the
// molder.
void install_images();

// The hooks load and save use: an image from file bytes, and the PNG or BMP
// file bytes of an image value.
bool decode_image_hook(const std::string& bytes, Cell* out);
bool encode_png_hook(const Cell& image, std::string* bytes);
bool encode_bmp_hook(const Cell& image, std::string* bytes);

} // namespace tovan
