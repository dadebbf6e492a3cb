// Surface drawing: solid fills, outlines, polygons, coverage maps and the
// scaled, premultiplied image blend.
#include "view/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tovan {

namespace {

// Source-over of a premultiplied colour (channels and alpha 0..255 as
// doubles) onto one pixel of transparency-form bytes.
inline void over(uint8_t* p, double r, double g, double b, double a) {
    // The fourth byte holds transparency, 0 for opaque and 255 for clear, so it is inverted to get
    // the opacity below.
    if (a <= 0) return;
    const double da = (255 - p[3]) / 255.0;
    const double keep = 1 - a / 255.0;
    const double oa = a / 255.0 + da * keep; // resulting opacity, 0..1
    if (oa <= 0) return;
    auto channel = [&](double src, uint8_t dst) {
        // The stored colour isn't premultiplied, so it is weighted by its remaining opacity and
        // the sum divided by the result's. Red 128 at alpha 128 on a clear pixel gives 128 / 0.502
        // = 255 with transparency 127; on opaque black it gives 128.
        double v = (src + dst * da * keep) / oa;
        return uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
    };
    p[0] = channel(r, p[0]);
    p[1] = channel(g, p[1]);
    p[2] = channel(b, p[2]);
    p[3] = uint8_t(std::clamp(255 - oa * 255 + 0.5, 0.0, 255.0));
}

// One source coordinate and its share of a destination pixel; the shares for one pixel add up to
// 1, apart from rounding.
struct Tap {
    int64_t index;
    double weight;
};

// For each destination coordinate 0..out-1, the source coordinates it
// reads and their weights: bilinear when enlarging, the covered area when
// reducing. Only the range [from, to) of destination coordinates is built.
std::vector<std::vector<Tap>> taps_for(int64_t in, int64_t out, int64_t from, int64_t to) {
    std::vector<std::vector<Tap>> taps(size_t(to - from));
    const double scale = double(in) / double(out);
    for (int64_t u = from; u < to; u++) {
        std::vector<Tap>& t = taps[size_t(u - from)];
        if (scale <= 1) {
            // Pixel centres are mapped, not corners. From 2 to 4 pixels, destination 1 lands on
            // 0.25 and takes 0.75 of source 0 and 0.25 of source 1.
            double centre = (u + 0.5) * scale - 0.5;
            double base = std::floor(centre);
            double f = centre - base;
            // Beyond the border both taps fall on the edge pixel, so it is repeated and the
            // weights still add up to 1.
            int64_t i0 = std::clamp<int64_t>(int64_t(base), 0, in - 1);
            int64_t i1 = std::clamp<int64_t>(int64_t(base) + 1, 0, in - 1);
            t.push_back({i0, 1 - f});
            if (f > 0) t.push_back({i1, f});
        } else {
            // Destination pixel u covers the source span a to b. From 3 to 2 pixels, the first
            // spans 0 to 1.5 and takes 2/3 of source 0 and 1/3 of source 1. The test against `in`
            // stops rounding in b from reaching past the last pixel.
            double a = u * scale, b = (u + 1) * scale;
            for (int64_t k = int64_t(a); k < in && k < b; k++) {
                double w = std::min<double>(b, k + 1) - std::max<double>(a, k);
                if (w > 0) t.push_back({k, w / scale});
            }
        }
    }
    return taps;
}

} // namespace

Surface::Surface(ImageRec* image) : m_image(image) {
    // The clip is in surface coordinates and starts as the whole image. It can only shrink or
    // return to a saved value, so staying inside it keeps writes inside the pixels. A null image
    // gets an empty clip, and drawing then stops before touching it.
    m_clip = {0, 0, image ? image->width : 0, image ? image->height : 0};
}

void Surface::save() { m_saved.push_back({m_ox, m_oy, m_clip}); }

void Surface::restore() {
    // A restore without a matching save changes nothing.
    if (m_saved.empty()) return;
    m_ox = m_saved.back().ox;
    m_oy = m_saved.back().oy;
    m_clip = m_saved.back().clip;
    m_saved.pop_back();
}

void Surface::translate(int64_t dx, int64_t dy) {
    // Offsets add up and apply to later calls; the current clip stays where it is on the surface.
    m_ox += dx;
    m_oy += dy;
}

PixelRect Surface::clipped(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
    // Turns caller coordinates into surface ones before cutting. The result can be inverted when
    // nothing overlaps, so callers test it with empty().
    PixelRect r{x0 + m_ox, y0 + m_oy, x1 + m_ox, y1 + m_oy};
    r.x0 = std::max(r.x0, m_clip.x0);
    r.y0 = std::max(r.y0, m_clip.y0);
    r.x1 = std::min(r.x1, m_clip.x1);
    r.y1 = std::min(r.y1, m_clip.y1);
    return r;
}

void Surface::intersect_clip(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    // The rectangle is taken relative to the current origin, so the order of translate and
    // intersect_clip matters.
    m_clip = clipped(x0, y0, x1, y1);
    if (m_clip.empty()) m_clip = {0, 0, 0, 0};
}

void Surface::plot(int64_t x, int64_t y, Rgb c) {
    // Takes surface coordinates, unlike the public shapes: `line` has already added the origin,
    // and adding it again would shift the pixel twice.
    if (x < m_clip.x0 || x >= m_clip.x1 || y < m_clip.y0 || y >= m_clip.y1) return;
    uint8_t* p = m_image->pixels + (y * m_image->width + x) * 4;
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 0;
}

void Surface::fill_rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c) {
    PixelRect r = clipped(x0, y0, x1, y1);
    if (r.empty()) return;
    // Copying the bytes through a word keeps the order r, g, b, transparency on any byte order and
    // needs no alignment.
    const uint8_t pixel[4] = {c.r, c.g, c.b, 0};
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    for (int64_t y = r.y0; y < r.y1; y++) {
        uint8_t* p = m_image->pixels + (y * m_image->width + r.x0) * 4;
        for (int64_t x = r.x0; x < r.x1; x++, p += 4) std::memcpy(p, &word, 4);
    }
}

void Surface::outline_rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c) {
    if (x0 >= x1 || y0 >= y1) return;
    // The far sides are exclusive, so 0,0 to 10,5 draws its bottom at y 4 and its right side at x
    // 9.
    fill_rect(x0, y0, x1, y0 + 1, c);
    fill_rect(x0, y1 - 1, x1, y1, c);
    fill_rect(x0, y0, x0 + 1, y1, c);
    fill_rect(x1 - 1, y0, x1, y1, c);
}

void Surface::line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c) {
    x0 += m_ox, x1 += m_ox, y0 += m_oy, y1 += m_oy;
    if (m_clip.empty()) return;
    // A line far longer than the clip is first cut to the clip (widened by
    // one pixel), so its cost follows what is visible.
    const int64_t reach = 4096;
    // Shorter lines are walked whole and `plot` drops the pixels outside.
    if (std::max({std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1)}) > reach) {
        double t0 = 0, t1 = 1;
        const double fx = double(x0), fy = double(y0), ddx = double(x1 - x0), ddy = double(y1 - y0);
        // t0 and t1 bound the visible part as fractions of the line. Negative p enters across an
        // edge and raises t0, positive p leaves and lowers t1, and zero is parallel, visible only
        // on the inner side. With a clip of 0 to 100, a level line from -10000 to 10000 is cut to
        // -1 and 101.
        auto edge = [&](double p, double q) {
            if (p == 0) return q >= 0;
            double t = q / p;
            if (p < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
            return t0 <= t1;
        };
        if (!(edge(-ddx, fx - (m_clip.x0 - 1)) && edge(ddx, (m_clip.x1 + 1) - fx) &&
              edge(-ddy, fy - (m_clip.y0 - 1)) && edge(ddy, (m_clip.y1 + 1) - fy)))
            return;
        x1 = int64_t(std::llround(fx + t1 * ddx)), y1 = int64_t(std::llround(fy + t1 * ddy));
        x0 = int64_t(std::llround(fx + t0 * ddx)), y0 = int64_t(std::llround(fy + t0 * ddy));
    }
    // Bresenham's walk with dy kept negative, so a single error term serves every slope. Both ends
    // are drawn.
    const int64_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    while (true) {
        plot(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        // Taken before `err` changes, so both tests see the same value and a diagonal step can
        // move x and y together. From 0,0 to 3,1 the pixels are 0,0 then 1,0 then 2,1 then 3,1.
        int64_t e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

void Surface::polygon(const int64_t* xs, const int64_t* ys, int count, Rgb c) {
    if (count < 2) return;
    int64_t top = ys[0], bottom = ys[0];
    for (int i = 1; i < count; i++) top = std::min(top, ys[i]), bottom = std::max(bottom, ys[i]);
    // Vertices are pixel centres, as for the outline: row y is sampled at y,
    // and the pixels filled are those whose x lies between a pair of
    // crossings (alternate rule), ends included.
    top = std::max(top + m_oy, m_clip.y0) - m_oy;
    // The origin is added to compare with the clip and removed again because fill_rect adds it
    // itself. The last row is inclusive, hence y1 - 1.
    bottom = std::min(bottom + m_oy, m_clip.y1 - 1) - m_oy;
    std::vector<double> cross;
    for (int64_t y = top; y <= bottom; y++) {
        const double cy = double(y);
        cross.clear();
        for (int i = 0; i < count; i++) {
            int j = (i + 1) % count;
            double ya = double(ys[i]), yb = double(ys[j]);
            // One end counts and the other doesn't, so a vertex shared by two edges isn't counted
            // twice in passing and crossings come in pairs. Level edges match neither case, which
            // also keeps the division below from being by zero.
            if ((ya <= cy && yb > cy) || (yb <= cy && ya > cy)) {
                double t = (cy - ya) / (yb - ya);
                cross.push_back(xs[i] + t * double(xs[j] - xs[i]));
            }
        }
        std::sort(cross.begin(), cross.end());
        for (size_t k = 0; k + 1 < cross.size(); k += 2) {
            // Rounding inward keeps the span between its crossings: 1.2 and 1.8 give a = 2 and b =
            // 1, an empty fill.
            int64_t a = int64_t(std::ceil(cross[k]));
            int64_t b = int64_t(std::floor(cross[k + 1]));
            fill_rect(a, y, b + 1, y + 1, c);
        }
    }
    // The outline supplies what the row scan leaves out, such as level bottom edges and the lowest
    // vertex. Two points give just a line.
    for (int i = 0; i < count; i++) {
        int j = (i + 1) % count;
        line(xs[i], ys[i], xs[j], ys[j], c);
    }
}

void Surface::blend_image(const ImageRec* source, int64_t x, int64_t y, int64_t w, int64_t h) {
    if (!source || source->width < 1 || source->height < 1 || w < 1 || h < 1) return;
    PixelRect r = clipped(x, y, x + w, y + h);
    if (r.empty()) return;
    const int64_t left = x + m_ox, top = y + m_oy; // the image's corner on the surface
    const int64_t sw = source->width;
    // Colour is weighted by opacity before it is summed, so hidden colour in clear source pixels
    // doesn't bleed into their neighbours when scaling. The division truncates: 200 at opacity 128
    // adds 100.
    auto premultiplied = [&](int64_t sx, int64_t sy, double* acc, double weight) {
        const uint8_t* s = source->pixels + (sy * sw + sx) * 4;
        const int alpha = 255 - s[3];
        acc[0] += weight * (s[0] * alpha / 255);
        acc[1] += weight * (s[1] * alpha / 255);
        acc[2] += weight * (s[2] * alpha / 255);
        acc[3] += weight * alpha;
    };
    // At equal size each pixel maps to one source pixel, so no weights are built.
    if (w == sw && h == source->height) {
        for (int64_t py = r.y0; py < r.y1; py++) {
            uint8_t* d = m_image->pixels + (py * m_image->width + r.x0) * 4;
            for (int64_t px = r.x0; px < r.x1; px++, d += 4) {
                double acc[4] = {0, 0, 0, 0};
                premultiplied(px - left, py - top, acc, 1);
                over(d, acc[0], acc[1], acc[2], acc[3]);
            }
        }
        return;
    }
    // Ranges are relative to the image's corner and cover just the visible part, so a large image
    // that is mostly clipped costs little. The loops below index them from r.x0 and r.y0.
    auto columns = taps_for(sw, w, r.x0 - left, r.x1 - left);
    auto rows = taps_for(source->height, h, r.y0 - top, r.y1 - top);
    for (int64_t py = r.y0; py < r.y1; py++) {
        const std::vector<Tap>& row = rows[size_t(py - r.y0)];
        uint8_t* d = m_image->pixels + (py * m_image->width + r.x0) * 4;
        for (int64_t px = r.x0; px < r.x1; px++, d += 4) {
            double acc[4] = {0, 0, 0, 0};
            // Horizontal and vertical weights are independent, so a tap pair counts by their
            // product.
            for (const Tap& ty : row)
                for (const Tap& tx : columns[size_t(px - r.x0)])
                    premultiplied(tx.index, ty.index, acc, tx.weight * ty.weight);
            over(d, acc[0], acc[1], acc[2], acc[3]);
        }
    }
}

void Surface::blend_coverage(const uint8_t* coverage, int64_t w, int64_t h, int64_t pitch,
                             int64_t x, int64_t y, Rgb c) {
    PixelRect r = clipped(x, y, x + w, y + h);
    if (r.empty()) return;
    const int64_t left = x + m_ox, top = y + m_oy;
    for (int64_t py = r.y0; py < r.y1; py++) {
        // Starts at the first visible sample when the left or top is clipped; rows are `pitch`
        // bytes apart, which may differ from w.
        const uint8_t* cov = coverage + (py - top) * pitch + (r.x0 - left);
        uint8_t* d = m_image->pixels + (py * m_image->width + r.x0) * 4;
        for (int64_t px = r.x0; px < r.x1; px++, d += 4, cov++) {
            const int a = *cov;
            if (a == 0) continue;
            if (d[3] == 0) {
                // Opaque below (the usual case): an integer mix.
                const int keep = 255 - a;
                // Adding 127 rounds to nearest: 200 over 100 at coverage 128 gives 38427 / 255 =
                // 150. Transparency is already 0 and stays so.
                d[0] = uint8_t((c.r * a + d[0] * keep + 127) / 255);
                d[1] = uint8_t((c.g * a + d[1] * keep + 127) / 255);
                d[2] = uint8_t((c.b * a + d[2] * keep + 127) / 255);
                continue;
            }
            // `over` expects a premultiplied colour, so each channel is scaled by the coverage
            // first.
            over(d, c.r * a / 255.0, c.g * a / 255.0, c.b * a / 255.0, a);
        }
    }
}

} // namespace tovan
