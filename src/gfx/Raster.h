// Pixel-level drawing into image records: opaque pixels, aliased thick
// lines, a built-in 5x7 bitmap font, an anti-aliasing rasteriser that
// accumulates fractional coverage in a float buffer and composites it, and
// a scaled blit with transparency. Everything outside the image, or outside
// the clip rectangle when clipping is on, is silently dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/Image.h"

namespace tovan {

// The transform, clip and line cap the drawing commands set; process-wide.
struct DrawState {
    double tx = 0, ty = 0; // translation
    double sx = 1, sy = 1; // scale
    double angle = 0;      // rotation in degrees
    bool clip = false;
    int64_t clip_x0 = 0, clip_y0 = 0, clip_x1 = 0, clip_y1 = 0; // inclusive
    int line_cap = 0;      // 0 butt, 1 square, 2 round
};
extern DrawState g_draw_state;

enum LineCap { CapButt = 0, CapSquare = 1, CapRound = 2 };

// Scale, then rotate about the origin, then translate. The exact form adds
// 0.5 so that integer points land on pixel centres; the integer form rounds
// halves away from zero.
void transform_exact(double x, double y, double* out_x, double* out_y);
void transform_integer(double x, double y, int64_t* out_x, int64_t* out_y);

// One opaque pixel, unless outside the image or the clip.
void set_pixel(ImageRec* image, int64_t x, int64_t y, uint8_t r, uint8_t g, uint8_t b);

// A Bresenham line drawn with a square brush of (width / 2) * 2 + 1 pixels
// (width 1 gives one pixel, 2 and 3 a three-pixel brush; below 1 counts as 1).
void thick_line(ImageRec* image, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t r,
                uint8_t g, uint8_t b, int64_t width);

// Text in the built-in font at scale 1..8 (clamped): advance 6 pixels per
// character, a line feed moves 9 pixels down and back to the starting x.
void bitmap_text(ImageRec* image, int64_t x, int64_t y, const char* text, size_t length,
                 int64_t scale, uint8_t r, uint8_t g, uint8_t b);

// The eight rows of a printable character's glyph (bit 7 leftmost), or
// nullptr outside 32..126.
const uint8_t* glyph_rows(unsigned char ch);

// Fractional coverage over a rectangle of pixels.
struct Coverage {
    int64_t left = 0, top = 0, width = 1, height = 1;
    std::vector<float> cells; // width * height, row after row
    float at(int64_t x, int64_t y) const { return cells[(y - top) * width + (x - left)]; }
};

// A zeroed buffer over the bounding box grown by `pad`, limited to the image
// (and the clip); an empty or negative extent becomes 1.
Coverage new_coverage(int64_t image_width, int64_t image_height, double min_x, double min_y,
                      double max_x, double max_y, double pad);

// Non-zero winding fill with 32 sub-scanlines per row and exact horizontal
// coverage.
void cover_polygon(Coverage& buffer, const double* xs, const double* ys, size_t count);
// A 48-sided polygon.
void cover_disc(Coverage& buffer, double cx, double cy, double radius);
// A segment of width `width` with the given cap; nothing below 0.01.
void cover_segment(Coverage& buffer, int cap, double x1, double y1, double x2, double y2,
                   double width);

// Blends `colour` over the image by each pixel's coverage (1 at most).
void composite(const Coverage& buffer, ImageRec* image, uint8_t r, uint8_t g, uint8_t b);

// Anti-aliased strokes and fills of transformed points.
void stroke_polyline(ImageRec* image, const double* xs, const double* ys, size_t count, double width,
                     uint8_t r, uint8_t g, uint8_t b, bool closed);
void fill_polygon(ImageRec* image, const double* xs, const double* ys, size_t count, uint8_t r,
                  uint8_t g, uint8_t b);

// Draws `source` scaled (nearest neighbour) to width x height at (x, y),
// blending by the source's opacity; a width or height below 1 means the
// source's own. The clip is not consulted.
void blit_image(ImageRec* dest, const ImageRec* source, int64_t x, int64_t y, int64_t width,
                int64_t height);

} // namespace tovan
