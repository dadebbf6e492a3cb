// The drawing surface the face painter works on: an image, an origin and a
// clip rectangle, with a stack of saved states so that a face and its
// sub-faces paint in their own coordinates, clipped to their parents.
// Coordinates given to the drawing calls are relative to the origin; all
// drawing is clipped to the clip rectangle and the image.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/Image.h"

namespace tovan {

struct Rgb {
    uint8_t r, g, b;
};

struct PixelRect {
    int64_t x0, y0, x1, y1; // image coordinates, right and bottom exclusive
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int64_t area() const { return empty() ? 0 : (x1 - x0) * (y1 - y0); }
};

class Surface {
public:
    explicit Surface(ImageRec* image);

    ImageRec* image() const { return m_image; }
    int64_t origin_x() const { return m_ox; }
    int64_t origin_y() const { return m_oy; }
    // The clip in image coordinates.
    const PixelRect& clip() const { return m_clip; }

    void save();
    void restore(); // the state of the matching save
    void translate(int64_t dx, int64_t dy);
    // Narrows the clip to the rectangle (local coordinates, exclusive).
    void intersect_clip(int64_t x0, int64_t y0, int64_t x1, int64_t y1);

    // Opaque solid rectangle, right and bottom exclusive.
    void fill_rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c);
    // One-pixel outline of the rectangle, right and bottom exclusive (the
    // lines run along x0, x1 - 1, y0 and y1 - 1).
    void outline_rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c);
    // A closed polygon of integer vertices (pixel centres) filled by the
    // alternate rule and outlined with a one-pixel line, all in one colour.
    void polygon(const int64_t* xs, const int64_t* ys, int count, Rgb c);
    // Straight one-pixel line including both ends.
    void line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c);

    // Draws `source` scaled to w x h at (x, y): its pixels premultiplied by
    // their opacity, then composited source-over; a smoothing filter
    // (bilinear up, area average down) when the size differs.
    void blend_image(const ImageRec* source, int64_t x, int64_t y, int64_t w, int64_t h);

    // Blends colour `c` through an 8-bit coverage map of w x h (row pitch
    // `pitch`) placed at (x, y).
    void blend_coverage(const uint8_t* coverage, int64_t w, int64_t h, int64_t pitch, int64_t x,
                        int64_t y, Rgb c);

private:
    struct State {
        int64_t ox, oy;
        PixelRect clip;
    };
    // A local rectangle in image coordinates, clipped.
    PixelRect clipped(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;
    void plot(int64_t x, int64_t y, Rgb c); // image coordinates, clip checked

    ImageRec* m_image;
    int64_t m_ox = 0, m_oy = 0;
    PixelRect m_clip;
    std::vector<State> m_saved;
};

} // namespace tovan
