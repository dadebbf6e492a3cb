// The raster primitives under the drawing dialect and face rendering.
#include "gfx/Raster.h"

#include <algorithm>
#include <cmath>

namespace tovan {

// Paints hard-edged lines and text, smooth strokes and polygons, and scaled images straight into
// an image's pixels. Hard-edged shapes go through fill_rect. Smooth ones first gather per-pixel
// coverage in a Coverage buffer, which composite blends into the image once per shape, so
// overlapping parts of a stroke are not blended twice. The transform, clip rectangle and line cap
// are read from this one shared state, so they must be set before drawing. The painting functions
// take image coordinates and apply no transform; callers run their points through transform_exact
// or transform_integer first.
DrawState g_draw_state;

namespace {

// Coordinates beyond this lie far outside any image; clamping keeps the
// integer arithmetic below from overflowing.
constexpr double coordinate_limit = 1e12;

// Truncates toward zero, so callers apply floor, ceil or round first. Converting NaN or a value
// beyond int64_t is undefined in C++, which is why NaN becomes 0 and the range is clamped before
// the cast.
int64_t to_int(double v) {
    if (!(v == v)) return 0;
    if (v > coordinate_limit) return static_cast<int64_t>(coordinate_limit);
    if (v < -coordinate_limit) return -static_cast<int64_t>(coordinate_limit);
    return static_cast<int64_t>(v);
}

// Nearest integer, halves away from zero, for non-negative channel values.
uint8_t round_byte(double v) {
    double r = std::floor(v + 0.5);
    return static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// The integer counterpart of to_int's clamp: it keeps sums and differences of two coordinates, and
// their doubling in the line walk, well inside 64 bits.
int64_t limit(int64_t v) {
    const int64_t far = static_cast<int64_t>(coordinate_limit);
    return v > far ? far : (v < -far ? -far : v);
}

// Both clip corners belong to the clip, so x0 = 3 and x1 = 5 let through columns 3, 4 and 5.
bool inside_clip(int64_t x, int64_t y) {
    const DrawState& s = g_draw_state;
    return !s.clip || (x >= s.clip_x0 && y >= s.clip_y0 && x <= s.clip_x1 && y <= s.clip_y1);
}

// The pixel rectangle [x0, x1] x [y0, y1] painted opaque, cut to the image
// and the clip.
void fill_rect(ImageRec* image, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t r, uint8_t g,
               uint8_t b) {
    const DrawState& s = g_draw_state;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    // The right and bottom edges are inclusive, hence width - 1 and height - 1.
    x1 = std::min<int64_t>(x1, image->width - 1);
    y1 = std::min<int64_t>(y1, image->height - 1);
    if (s.clip) {
        x0 = std::max(x0, s.clip_x0);
        y0 = std::max(y0, s.clip_y0);
        x1 = std::min(x1, s.clip_x1);
        y1 = std::min(y1, s.clip_y1);
    }
    // A rectangle wholly outside the image or clip ends up with y0 > y1 or x0 > x1, so the loops
    // write nothing and need no separate test.
    for (int64_t y = y0; y <= y1; y++) {
        uint8_t* p = image->pixels + (y * image->width + x0) * 4;
        for (int64_t x = x0; x <= x1; x++, p += 4) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 0;
        }
    }
}

// Guards cover_polygon, whose row bounds and sorted crossings mean nothing once a NaN or an
// infinity is among the points.
bool all_finite(const double* xs, const double* ys, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return false;
    }
    return true;
}

// The built-in font: characters 32 to 126, eight rows each, bit 7 leftmost.
const uint8_t glyphs[95][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // space
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x00, 0x20, 0x00}, // !
    {0x50, 0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // "
    {0x50, 0xF8, 0x50, 0x50, 0xF8, 0x50, 0x00, 0x00}, // #
    {0x20, 0x78, 0xA0, 0x70, 0x28, 0xF0, 0x20, 0x00}, // $
    {0xC0, 0xC8, 0x10, 0x20, 0x40, 0x98, 0x18, 0x00}, // %
    {0x60, 0x90, 0xA0, 0x40, 0xA8, 0x90, 0x68, 0x00}, // &
    {0x20, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // '
    {0x10, 0x20, 0x40, 0x40, 0x40, 0x20, 0x10, 0x00}, // (
    {0x40, 0x20, 0x10, 0x10, 0x10, 0x20, 0x40, 0x00}, // )
    {0x00, 0x20, 0xA8, 0x70, 0xA8, 0x20, 0x00, 0x00}, // *
    {0x00, 0x20, 0x20, 0xF8, 0x20, 0x20, 0x00, 0x00}, // +
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x20, 0x40}, // ,
    {0x00, 0x00, 0x00, 0xF8, 0x00, 0x00, 0x00, 0x00}, // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00}, // .
    {0x08, 0x10, 0x10, 0x20, 0x40, 0x40, 0x80, 0x00}, // /
    {0x70, 0x88, 0x98, 0xA8, 0xC8, 0x88, 0x70, 0x00}, // 0
    {0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70, 0x00}, // 1
    {0x70, 0x88, 0x08, 0x10, 0x20, 0x40, 0xF8, 0x00}, // 2
    {0xF8, 0x10, 0x20, 0x10, 0x08, 0x88, 0x70, 0x00}, // 3
    {0x10, 0x30, 0x50, 0x90, 0xF8, 0x10, 0x10, 0x00}, // 4
    {0xF8, 0x80, 0xF0, 0x08, 0x08, 0x88, 0x70, 0x00}, // 5
    {0x30, 0x40, 0x80, 0xF0, 0x88, 0x88, 0x70, 0x00}, // 6
    {0xF8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40, 0x00}, // 7
    {0x70, 0x88, 0x88, 0x70, 0x88, 0x88, 0x70, 0x00}, // 8
    {0x70, 0x88, 0x88, 0x78, 0x08, 0x10, 0x60, 0x00}, // 9
    {0x00, 0x00, 0x20, 0x00, 0x00, 0x20, 0x00, 0x00}, // :
    {0x00, 0x00, 0x20, 0x00, 0x00, 0x20, 0x20, 0x40}, // ;
    {0x10, 0x20, 0x40, 0x80, 0x40, 0x20, 0x10, 0x00}, // <
    {0x00, 0x00, 0xF8, 0x00, 0xF8, 0x00, 0x00, 0x00}, // =
    {0x40, 0x20, 0x10, 0x08, 0x10, 0x20, 0x40, 0x00}, // >
    {0x70, 0x88, 0x08, 0x10, 0x20, 0x00, 0x20, 0x00}, // ?
    {0x70, 0x88, 0xB8, 0xA8, 0xB8, 0x80, 0x70, 0x00}, // @
    {0x30, 0x70, 0x70, 0x50, 0x58, 0xF8, 0xC8, 0x00}, // A
    {0xF0, 0x88, 0x88, 0xF0, 0x88, 0x88, 0xF0, 0x00}, // B
    {0x70, 0x88, 0x80, 0x80, 0x80, 0x88, 0x70, 0x00}, // C
    {0xE0, 0x90, 0x88, 0x88, 0x88, 0x90, 0xE0, 0x00}, // D
    {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0xF8, 0x00}, // E
    {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0x80, 0x00}, // F
    {0x70, 0x88, 0x80, 0xB8, 0x88, 0x88, 0x78, 0x00}, // G
    {0x88, 0x88, 0x88, 0xF8, 0x88, 0x88, 0x88, 0x00}, // H
    {0x70, 0x20, 0x20, 0x20, 0x20, 0x20, 0x70, 0x00}, // I
    {0x38, 0x10, 0x10, 0x10, 0x10, 0x90, 0x60, 0x00}, // J
    {0x88, 0x90, 0xA0, 0xC0, 0xA0, 0x90, 0x88, 0x00}, // K
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xF8, 0x00}, // L
    {0x88, 0xD8, 0xA8, 0xA8, 0x88, 0x88, 0x88, 0x00}, // M
    {0x88, 0x88, 0xC8, 0xA8, 0x98, 0x88, 0x88, 0x00}, // N
    {0x70, 0x88, 0x88, 0x88, 0x88, 0x88, 0x70, 0x00}, // O
    {0xF0, 0x88, 0x88, 0xF0, 0x80, 0x80, 0x80, 0x00}, // P
    {0x70, 0x88, 0x88, 0x88, 0xA8, 0x90, 0x68, 0x00}, // Q
    {0xF0, 0x88, 0x88, 0xF0, 0xA0, 0x90, 0x88, 0x00}, // R
    {0x78, 0x80, 0x80, 0x70, 0x08, 0x08, 0xF0, 0x00}, // S
    {0xF8, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00}, // T
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x70, 0x00}, // U
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x50, 0x20, 0x00}, // V
    {0x88, 0x88, 0x88, 0xA8, 0xA8, 0xA8, 0x50, 0x00}, // W
    {0x88, 0x88, 0x50, 0x20, 0x50, 0x88, 0x88, 0x00}, // X
    {0x88, 0x88, 0x50, 0x20, 0x20, 0x20, 0x20, 0x00}, // Y
    {0xF8, 0x08, 0x10, 0x20, 0x40, 0x80, 0xF8, 0x00}, // Z
    {0x70, 0x40, 0x40, 0x40, 0x40, 0x40, 0x70, 0x00}, // [
    {0x80, 0x40, 0x40, 0x20, 0x10, 0x10, 0x08, 0x00}, // backslash
    {0x70, 0x10, 0x10, 0x10, 0x10, 0x10, 0x70, 0x00}, // ]
    {0x20, 0x50, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00}, // ^
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x00}, // _
    {0x40, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // `
    {0x00, 0x00, 0x70, 0x18, 0x78, 0xD8, 0x78, 0x00}, // a
    {0x80, 0x80, 0xF0, 0x88, 0x88, 0x88, 0xF0, 0x00}, // b
    {0x00, 0x00, 0x70, 0x80, 0x80, 0x88, 0x70, 0x00}, // c
    {0x08, 0x08, 0x78, 0x88, 0x88, 0x88, 0x78, 0x00}, // d
    {0x00, 0x00, 0x70, 0x88, 0xF8, 0x80, 0x70, 0x00}, // e
    {0x30, 0x48, 0x40, 0xE0, 0x40, 0x40, 0x40, 0x00}, // f
    {0x00, 0x00, 0x78, 0xD8, 0xD8, 0xD8, 0x78, 0x18}, // g
    {0x80, 0x80, 0xB0, 0xC8, 0x88, 0x88, 0x88, 0x00}, // h
    {0x20, 0x00, 0x60, 0x20, 0x20, 0x20, 0x70, 0x00}, // i
    {0x10, 0x00, 0x30, 0x10, 0x10, 0x10, 0x90, 0x60}, // j
    {0x80, 0x80, 0x90, 0xA0, 0xC0, 0xA0, 0x90, 0x00}, // k
    {0x60, 0x20, 0x20, 0x20, 0x20, 0x20, 0x70, 0x00}, // l
    {0x00, 0x00, 0xD0, 0xA8, 0xA8, 0x88, 0x88, 0x00}, // m
    {0x00, 0x00, 0xB0, 0xC8, 0x88, 0x88, 0x88, 0x00}, // n
    {0x00, 0x00, 0x70, 0x88, 0x88, 0x88, 0x70, 0x00}, // o
    {0x00, 0x00, 0xF0, 0x88, 0x88, 0xF0, 0x80, 0x80}, // p
    {0x00, 0x00, 0x78, 0x88, 0x88, 0x78, 0x08, 0x08}, // q
    {0x00, 0x00, 0xB0, 0xC8, 0x80, 0x80, 0x80, 0x00}, // r
    {0x00, 0x00, 0x78, 0x80, 0x70, 0x08, 0xF0, 0x00}, // s
    {0x40, 0x40, 0xE0, 0x40, 0x40, 0x48, 0x30, 0x00}, // t
    {0x00, 0x00, 0x88, 0x88, 0x88, 0x98, 0x68, 0x00}, // u
    {0x00, 0x00, 0x88, 0x88, 0x88, 0x50, 0x20, 0x00}, // v
    {0x00, 0x00, 0x88, 0x88, 0xA8, 0xA8, 0x50, 0x00}, // w
    {0x00, 0x00, 0x88, 0x50, 0x20, 0x50, 0x88, 0x00}, // x
    {0x00, 0x00, 0x88, 0x88, 0x88, 0x78, 0x08, 0x70}, // y
    {0x00, 0x00, 0xF8, 0x10, 0x20, 0x40, 0xF8, 0x00}, // z
    {0x10, 0x20, 0x20, 0x40, 0x20, 0x20, 0x10, 0x00}, // {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00}, // |
    {0x40, 0x20, 0x20, 0x10, 0x20, 0x20, 0x40, 0x00}, // }
    {0x00, 0x00, 0x40, 0xA8, 0x10, 0x00, 0x00, 0x00}, // ~

};

} // namespace

// Scales, then rotates by the angle in degrees, then moves; changing that order changes the
// result. The added 0.5 puts a whole coordinate at the centre of its pixel, as the coverage code
// counts pixel m as spanning m to m + 1. With scale 2 by 1, angle 90 and a move of (10, 20), the
// point (3, 0) becomes (6, 0), then (0, 6), then (10.5, 26.5).
void transform_exact(double x, double y, double* out_x, double* out_y) {
    const DrawState& s = g_draw_state;
    double a = s.angle * M_PI / 180;
    double c = std::cos(a), n = std::sin(a);
    double px = x * s.sx, py = y * s.sy;
    *out_x = c * px - n * py + s.tx + 0.5;
    *out_y = n * px + c * py + s.ty + 0.5;
}

// The same mapping for the functions that address whole pixels: no half-pixel shift, and rounding
// to the nearest pixel with halves away from zero. to_int then bounds the result, so extreme
// scales or moves still give a usable integer.
void transform_integer(double x, double y, int64_t* out_x, int64_t* out_y) {
    const DrawState& s = g_draw_state;
    double a = s.angle * M_PI / 180;
    double c = std::cos(a), n = std::sin(a);
    double px = x * s.sx, py = y * s.sy;
    *out_x = to_int(std::round(c * px - n * py + s.tx));
    *out_y = to_int(std::round(n * px + c * py + s.ty));
}

// Points outside the image or the clip are dropped silently, and the test must come before the
// address is computed. The pixel written becomes opaque, whatever transparency it had.
void set_pixel(ImageRec* image, int64_t x, int64_t y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height || !inside_clip(x, y)) return;
    uint8_t* p = image->pixels + (y * image->width + x) * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 0;
}

// Walks the line in whole-pixel steps and stamps a square brush at each one with fill_rect, which
// does the cutting to image and clip. Both end points are painted, and equal end points give a
// single stamp.
void thick_line(ImageRec* image, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t r,
                uint8_t g, uint8_t b, int64_t width) {
    // The brush side is 2 * half + 1: width 1 gives one pixel, widths 2 and 3 both give 3 x 3. A
    // width of zero or less counts as 1, and the cap keeps the later sums from overflowing.
    int64_t half = (width > 0 ? std::min<int64_t>(width, int64_t(1) << 32) : 1) / 2;
    x1 = limit(x1), y1 = limit(y1), x2 = limit(x2), y2 = limit(y2);
    // Nothing to walk when the brush never reaches the image.
    if (std::max(x1, x2) + half < 0 || std::max(y1, y2) + half < 0 ||
        std::min(x1, x2) - half >= image->width || std::min(y1, y2) - half >= image->height) {
        return;
    }
    // The larger of dx and dy is the number of steps the walk takes. For a 100 x 100 image and
    // width 1 the threshold below is 4 * 200 + 64 = 864 steps.
    int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    // A line many times longer than the image is first cut to the image
    // (grown by the brush), so that it is not walked pixel by pixel from
    // far away; its pixels inside may then differ from the full walk's by
    // one. Lines of ordinary length are walked whole.
    if (std::max(dx, dy) > 4 * (int64_t(image->width) + image->height + half) + 64) {
        // The box is a little larger than the brush's reach, so rounding the cut ends does not
        // drop pixels at the image's border.
        double lo_x = -half - 2.0, hi_x = double(image->width) + half + 1;
        double lo_y = -half - 2.0, hi_y = double(image->height) + half + 1;
        double fx = double(x2 - x1), fy = double(y2 - y1);
        // Parametric clipping: the line is start + t * (fx, fy) for t from 0 to 1, and each p, q
        // pair is one side of the box, in the order left, right, top, bottom. A point is within a
        // side while t * p <= q.
        double p[4] = {-fx, fx, -fy, fy};
        double q[4] = {x1 - lo_x, hi_x - x1, y1 - lo_y, hi_y - y1};
        double t0 = 0, t1 = 1;
        for (int i = 0; i < 4; i++) {
            // The line runs parallel to this side, so it lies wholly inside or wholly outside it,
            // and dividing by p would fail.
            if (p[i] == 0) {
                if (q[i] < 0) return;
                continue;
            }
            double t = q[i] / p[i];
            // A negative p means the line enters through this side, which raises the start; a
            // positive p means it leaves, which lowers the end. On a 100 x 100 image with width 1,
            // the line from (-1000, 50) to (1000, 50) gets t0 = 998 / 2000 and t1 = 1101 / 2000,
            // so it is cut to x = -2 to 101.
            if (p[i] < 0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
        }
        // The line leaves one side before it enters another, so it misses the box.
        if (t0 > t1) return;
        int64_t cx1 = to_int(std::round(x1 + t0 * fx)), cy1 = to_int(std::round(y1 + t0 * fy));
        int64_t cx2 = to_int(std::round(x1 + t1 * fx)), cy2 = to_int(std::round(y1 + t1 * fy));
        x1 = cx1, y1 = cy1, x2 = cx2, y2 = cy2;
        // The error term below starts from these lengths, so they must match the cut end points or
        // the walk would not meet its end.
        dx = x2 > x1 ? x2 - x1 : x1 - x2;
        dy = y2 > y1 ? y2 - y1 : y1 - y2;
    }
    int64_t step_x = x1 < x2 ? 1 : -1, step_y = y1 < y2 ? 1 : -1;
    // The integer error term decides which axis moves. From (0, 0) to (3, 1), dx = 3, dy = 1 and
    // err = 2, and the walk visits (0, 0), (1, 0), (2, 1) and (3, 1).
    int64_t err = dx - dy;
    int64_t x = x1, y = y1;
    for (;;) {
        fill_rect(image, x - half, y - half, x + half, y + half, r, g, b);
        if (x == x2 && y == y2) break;
        // The walk only moves toward the end point: once past the image's
        // far side in either direction, nothing more can be painted.
        if ((step_x > 0 ? x - half >= image->width : x + half < 0) ||
            (step_y > 0 ? y - half >= image->height : y + half < 0)) {
            break;
        }
        // Both tests use this one value, taken before err changes, so a single pass may move in x
        // and y together for a diagonal step.
        int64_t e = 2 * err;
        if (e > -dy) {
            err -= dy;
            x += step_x;
        }
        if (e < dx) {
            err += dx;
            y += step_y;
        }
    }
}

// Gives the eight row bytes of a character, or nullptr outside 32 to 126. 'A' is 65 and so reads
// entry 33. The pointer leads into the static table and must not be freed.
const uint8_t* glyph_rows(unsigned char ch) {
    return ch >= 32 && ch <= 126 ? glyphs[ch - 32] : nullptr;
}

// Draws each set glyph bit as a k x k square whose top left starts at the pen; (x, y) is the top
// left of the first character. At scale 2 a character advances 12 pixels and a newline moves down
// 18 and returns to x. There is no wrapping, and fill_rect cuts whatever runs off the image.
void bitmap_text(ImageRec* image, int64_t x, int64_t y, const char* text, size_t length,
                 int64_t scale, uint8_t r, uint8_t g, uint8_t b) {
    int64_t k = scale < 1 ? 1 : (scale > 8 ? 8 : scale);
    int64_t pen_x = x, pen_y = y;
    for (size_t i = 0; i < length; i++) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '\n') {
            pen_y += 9 * k;
            pen_x = x;
            continue;
        }
        // A byte without a glyph paints nothing but still advances the pen, so each byte of a
        // multi-byte character leaves a blank.
        if (const uint8_t* rows = glyph_rows(ch)) {
            for (int row = 0; row < 8; row++) {
                for (int col = 0; col < 8; col++) {
                    if (!(rows[row] & (0x80 >> col))) continue;
                    int64_t px = pen_x + col * k, py = pen_y + row * k;
                    fill_rect(image, px, py, px + k - 1, py + k - 1, r, g, b);
                }
            }
        }
        pen_x += 6 * k;
    }
}

// Makes a zeroed buffer over the shape's bounds, grown by pad and cut to image and clip, so a
// small shape costs little even on a large image. Left and top are inclusive, right and bottom
// exclusive: x from 2.3 to 5.1 with pad 1 gives columns 1 to 6.
Coverage new_coverage(int64_t image_width, int64_t image_height, double min_x, double min_y,
                      double max_x, double max_y, double pad) {
    const DrawState& s = g_draw_state;
    int64_t left = std::max<int64_t>(to_int(std::floor(min_x - pad)), 0);
    int64_t right = std::min<int64_t>(to_int(std::ceil(max_x + pad)), image_width);
    int64_t top = std::max<int64_t>(to_int(std::floor(min_y - pad)), 0);
    int64_t bottom = std::min<int64_t>(to_int(std::ceil(max_y + pad)), image_height);
    if (s.clip) {
        left = std::max(left, s.clip_x0);
        // The clip's far corner is inclusive while right and bottom are exclusive, hence the + 1.
        right = std::min(right, s.clip_x1 + 1);
        top = std::max(top, s.clip_y0);
        bottom = std::min(bottom, s.clip_y1 + 1);
    }
    Coverage c;
    c.left = left;
    c.top = top;
    // An empty area still gets one cell, which keeps the buffer usable by the cover functions.
    // That cell may lie outside the image or the clip, so composite has to test positions again.
    c.width = right - left < 1 ? 1 : right - left;
    c.height = bottom - top < 1 ? 1 : bottom - top;
    c.cells.assign(static_cast<size_t>(c.width * c.height), 0.0f);
    return c;
}

// Adds the polygon's area to the buffer, where 1 is a fully covered pixel. Each row is sampled
// along 32 horizontal lines; a line finds its edge crossings, sorts them and adds the exact width
// of its inside spans, divided by 32. The outline closes itself, from the last point to the first.
// Coverage adds to what earlier calls left, so a cell can pass 1.
void cover_polygon(Coverage& buffer, const double* xs, const double* ys, size_t count) {
    if (count == 0 || !all_finite(xs, ys, count)) return;
    double min_y = ys[0], max_y = ys[0];
    for (size_t i = 1; i < count; i++) {
        min_y = std::min(min_y, ys[i]);
        max_y = std::max(max_y, ys[i]);
    }
    int64_t first_row = std::max<int64_t>(to_int(std::floor(min_y)), buffer.top);
    int64_t end_row = std::min<int64_t>(buffer.top + buffer.height, to_int(std::ceil(max_y)));
    // Each edge crosses a sample line at most once, so count entries are enough, and one
    // allocation serves all the rows.
    std::vector<double> cross_x(count + 2);
    std::vector<int> cross_dir(count + 2);
    int64_t first_col = buffer.left, last_col = buffer.left + buffer.width - 1;
    for (int64_t row = first_row; row < end_row; row++) {
        float* cells = buffer.cells.data() + (row - buffer.top) * buffer.width;
        for (int j = 0; j < 32; j++) {
            // Sample lines sit at the middle of each 1/32 strip, so the first in row 5 is at y =
            // 5.015625.
            double y = row + (j + 0.5) / 32;
            size_t n = 0;
            for (size_t e = 0; e < count; e++) {
                size_t a = e == 0 ? count - 1 : e - 1;
                double xa = xs[a], ya = ys[a], xb = xs[e], yb = ys[e];
                // The range is half open, so where an outline passes through a vertex on the
                // sample line, just one of the two edges counts. Horizontal edges never match,
                // which also keeps yb - ya from being zero below.
                if ((ya <= y && y < yb) || (yb <= y && y < ya)) {
                    double x = xa + (y - ya) / (yb - ya) * (xb - xa);
                    int dir = ya < yb ? 1 : -1;
                    // Insertion sort by x, with each direction kept beside its crossing; the
                    // winding sum below needs the crossings from left to right.
                    size_t k = n++;
                    while (k > 0 && cross_x[k - 1] > x) {
                        cross_x[k] = cross_x[k - 1];
                        cross_dir[k] = cross_dir[k - 1];
                        k--;
                    }
                    cross_x[k] = x;
                    cross_dir[k] = dir;
                }
            }
            int winding = 0;
            double start = 0;
            for (size_t i = 0; i < n; i++) {
                int before = winding;
                winding += cross_dir[i];
                // Non-zero winding: a span opens when the sum leaves 0 and closes when it returns.
                // Overlapping loops in the same direction stay filled, while an inner loop in the
                // opposite direction makes a hole.
                if (before == 0 && winding != 0) {
                    start = cross_x[i];
                } else if (before != 0 && winding == 0) {
                    double end = cross_x[i];
                    // A span from 2.25 to 4.5 touches pixels 2 to 4 and adds 0.75, 1 and 0.5 of a
                    // strip. The ceil minus 1 keeps a span ending exactly at 4 from touching pixel
                    // 4.
                    double from = std::floor(start), to = std::ceil(end) - 1;
                    // The comparison is made on doubles before the conversion, so a span far
                    // beyond the buffer costs no steps outside it.
                    int64_t m0 = from < first_col ? first_col : to_int(from);
                    int64_t m1 = to > last_col ? last_col : to_int(to);
                    for (int64_t m = m0; m <= m1; m++) {
                        double v = std::min(end, double(m + 1)) - std::max(start, double(m));
                        if (v > 0) cells[m - buffer.left] += static_cast<float>(v / 32);
                    }
                }
            }
        }
    }
}

// Approximates the circle by 48 points on it, 7.5 degrees apart, and leaves the filling to
// cover_polygon.
void cover_disc(Coverage& buffer, double cx, double cy, double radius) {
    double xs[48], ys[48];
    for (int i = 0; i < 48; i++) {
        double a = 2 * M_PI * i / 48;
        xs[i] = cx + radius * std::cos(a);
        ys[i] = cy + radius * std::sin(a);
    }
    cover_polygon(buffer, xs, ys, 48);
}

// Builds a segment as a rectangle of the given width around its line, plus its caps. From (0, 0)
// to (10, 0) with width 4 the corners are (0, 2), (10, 2), (10, -2) and (0, -2); a square cap
// stretches x to -2 and 12.
void cover_segment(Coverage& buffer, int cap, double x1, double y1, double x2, double y2,
                   double width) {
    // Written as a negated test so that a NaN width is refused too.
    if (!(width >= 0.01)) return;
    double h = width / 2;
    double length = std::hypot(x2 - x1, y2 - y1);
    // A segment this short has no usable direction, and the unit vector below would divide by
    // nearly zero. It is drawn as a dot instead: a disc for round caps, an upright square for the
    // others.
    if (length < 1e-9) {
        if (cap == CapRound) {
            cover_disc(buffer, x1, y1, h);
        } else {
            double xs[4] = {x1 - h, x1 + h, x1 + h, x1 - h};
            double ys[4] = {y1 - h, y1 - h, y1 + h, y1 + h};
            cover_polygon(buffer, xs, ys, 4);
        }
        return;
    }
    double ux = (x2 - x1) / length, uy = (y2 - y1) / length;
    double ax = x1, ay = y1, bx = x2, by = y2;
    if (cap == CapSquare) {
        ax -= ux * h;
        ay -= uy * h;
        bx += ux * h;
        by += uy * h;
    }
    // The normal to the line, already scaled to half the width.
    double nx = -uy * h, ny = ux * h;
    double xs[4] = {ax + nx, bx + nx, bx - nx, ax - nx};
    double ys[4] = {ay + ny, by + ny, by - ny, ay - ny};
    cover_polygon(buffer, xs, ys, 4);
    if (cap == CapRound) {
        // The discs overlap the rectangle, so cells there can sum to more than 1; composite caps
        // them.
        cover_disc(buffer, x1, y1, h);
        cover_disc(buffer, x2, y2, h);
    }
}

// Blends the colour over the image in proportion to coverage and moves transparency toward opaque
// by the same share. With coverage 0.25, an old value of 200 and a colour value of 100 the channel
// becomes 175, and a transparency of 80 becomes 60.
void composite(const Coverage& buffer, ImageRec* image, uint8_t r, uint8_t g, uint8_t b) {
    for (int64_t row = 0; row < buffer.height; row++) {
        int64_t y = buffer.top + row;
        if (y < 0 || y >= image->height) continue;
        const float* cells = buffer.cells.data() + row * buffer.width;
        for (int64_t col = 0; col < buffer.width; col++) {
            double c = cells[col];
            // Skips untouched cells, and would skip a NaN as well.
            if (!(c > 0)) continue;
            int64_t x = buffer.left + col;
            if (x < 0 || x >= image->width || !inside_clip(x, y)) continue;
            // Overlapping pieces of one shape add up, and without this cap 1 - c would turn
            // negative and overshoot the colour.
            if (c > 1) c = 1;
            uint8_t* p = image->pixels + (y * image->width + x) * 4;
            p[0] = round_byte((1 - c) * p[0] + c * r);
            p[1] = round_byte((1 - c) * p[1] + c * g);
            p[2] = round_byte((1 - c) * p[2] + c * b);
            p[3] = round_byte((1 - c) * p[3]);
        }
    }
}

namespace {

// Needs at least one point, since it reads the first before looping; both callers check the count
// beforehand.
Coverage coverage_around(const ImageRec* image, const double* xs, const double* ys, size_t count,
                         double pad) {
    double min_x = xs[0], max_x = xs[0], min_y = ys[0], max_y = ys[0];
    for (size_t i = 1; i < count; i++) {
        min_x = std::min(min_x, xs[i]);
        max_x = std::max(max_x, xs[i]);
        min_y = std::min(min_y, ys[i]);
        max_y = std::max(max_y, ys[i]);
    }
    return new_coverage(image->width, image->height, min_x, min_y, max_x, max_y, pad);
}

} // namespace

void stroke_polyline(ImageRec* image, const double* xs, const double* ys, size_t count, double width,
                     uint8_t r, uint8_t g, uint8_t b, bool closed) {
    if (count == 0) return;
    // The pad has to hold the farthest part of a cap. A square cap's corner lies about 0.707 of
    // the width from the end point: for width 10 that is 7.07, and the pad is 8.5.
    Coverage buffer = coverage_around(image, xs, ys, count, 0.75 * width + 1);
    int cap = g_draw_state.line_cap;
    // A single point goes in as a zero-length segment, which cover_segment turns into a dot;
    // closed makes no difference here.
    if (count == 1) {
        cover_segment(buffer, cap, xs[0], ys[0], xs[0], ys[0], width);
    } else {
        for (size_t i = 0; i + 1 < count; i++) {
            cover_segment(buffer, cap, xs[i], ys[i], xs[i + 1], ys[i + 1], width);
        }
        // The loop above joins neighbouring points, so the edge from the last point back to the
        // first is added separately.
        if (closed) cover_segment(buffer, cap, xs[count - 1], ys[count - 1], xs[0], ys[0], width);
    }
    composite(buffer, image, r, g, b);
}

void fill_polygon(ImageRec* image, const double* xs, const double* ys, size_t count, uint8_t r,
                  uint8_t g, uint8_t b) {
    if (count < 3) return;
    // No pad is needed, as a filled polygon does not reach beyond its own points.
    Coverage buffer = coverage_around(image, xs, ys, count, 0);
    cover_polygon(buffer, xs, ys, count);
    composite(buffer, image, r, g, b);
}

// Draws the source with its top left at (x, y), stretched to width x height by taking the nearest
// source pixel at or before each position. A width or height below 1 means the source's own, each
// decided separately.
void blit_image(ImageRec* dest, const ImageRec* source, int64_t x, int64_t y, int64_t width,
                int64_t height) {
    if (!dest || !source || source->width < 1) return;
    if (width < 1) width = source->width;
    if (height < 1) height = source->height;
    if (height < 1) return;
    x = limit(x), y = limit(y);
    // The cap keeps the products of position and source size in 64 bits.
    width = std::min<int64_t>(width, int64_t(1) << 31), height = std::min<int64_t>(height, int64_t(1) << 31);
    // Positions count from the target's left and top edges, so cutting them to the destination
    // keeps the scaling unchanged: at x = -5 the copy starts with column 5 of the stretched image.
    int64_t j0 = std::max<int64_t>(0, -x), j1 = std::min<int64_t>(width, dest->width - x);
    int64_t i0 = std::max<int64_t>(0, -y), i1 = std::min<int64_t>(height, dest->height - y);
    if (j0 >= j1) return;
    for (int64_t i = i0; i < i1; i++) {
        int64_t src_row = i * source->height / height;
        uint8_t* d = dest->pixels + ((y + i) * dest->width + x + j0) * 4;
        for (int64_t j = j0; j < j1; j++, d += 4) {
            // Integer division picks the column: 2 source columns stretched to 6 give 0, 0, 0, 1,
            // 1, 1.
            const uint8_t* s = source->pixels + (src_row * source->width + j * source->width / width) * 4;
            double o = 1 - s[3] / 255.0;
            // A fully transparent source pixel (255) leaves the destination as it is.
            if (o <= 0) continue;
            for (int k = 0; k < 4; k++) d[k] = round_byte(o * s[k] + (1 - o) * d[k]);
        }
    }
}

} // namespace tovan
