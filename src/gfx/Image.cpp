// Image records, their selectors in paths, and the colour-space natives.
#include "gfx/Image.h"

#include <cmath>
#include <cstring>

#include "core/Error.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Path.h"
#include "gfx/ImageNatives.h"
#include "natives/Native.h"
#include "platform/Memory.h"
#include "text/Molder.h"

namespace tovan {

namespace {

// Lets image_new turn a zero or negative side into 1, so a request for 0x5 yields a 1x5 image.
int64_t at_least_one(int64_t n) { return n < 1 ? 1 : n; }

// True when width x height pixels fit under the limit (both positive).
bool fits(int64_t width, int64_t height) {
    // Both sides are tested before the product, so the multiplication only sees values already
    // within the limit and a huge side cannot overflow it.
    return width <= max_image_pixels && height <= max_image_pixels &&
           width * height <= max_image_pixels;
}

// Expects sides that are positive and have passed fits, since it narrows them to 32 bits
// unchecked. The pixel bytes are not set here: image_new zeroes them and image_from_pixels copies
// over them.
ImageRec* allocate(int64_t width, int64_t height) {
    ImageRec* image = gc_new<ImageRec>();
    size_t bytes = static_cast<size_t>(width * height * 4);
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pixels = static_cast<uint8_t*>(mem_alloc_atomic(bytes));
    return image;
}

// Reads through the pointer without a null test, so the record must exist.
bool read_size(const ImageRec* image, int32_t* width, int32_t* height) {
    *width = image->width;
    *height = image->height;
    return true;
}

bool name_is(const Cell& selector, const char* name) {
    return selector.type == Type::Word && names_equal_folded(selector.symbol->name, name);
}

// img/size, img/width, img/height and img/n (a pixel counted from 1 from
// the first pixel, whatever the position). A get-path leaves the image as
// it is where a path raises.
bool path_pick(Cell& out, const Cell& image, const Cell& s, bool get_only) {
    // A cell may carry no record. Its size then reads as 0x0, and image_length gives 0, so every
    // pixel number is refused before rec is dereferenced below.
    const ImageRec* rec = image.image;
    if (s.type == Type::Word) {
        int32_t w = rec ? rec->width : 0, h = rec ? rec->height : 0;
        if (name_is(s, "size")) {
            out = make_pair(w, h);
        } else if (name_is(s, "width")) {
            out = make_integer(w);
        } else if (name_is(s, "height")) {
            out = make_integer(h);
        } else {
            if (get_only) return false;
            raise_error("no-field", s.symbol->name);
        }
        return true;
    }
    if (s.type == Type::Integer) {
        int64_t n = s.c;
        if (n < 1 || n > image_length(image)) {
            if (get_only) return false;
            raise_error("out-of-range");
        }
        // Four bytes per pixel and numbering from 1: pixel 3 starts at byte 8.
        const uint8_t* p = rec->pixels + (n - 1) * 4;
        out = make_tuple(p[0], p[1], p[2], p[3]);
        return true;
    }
    if (get_only) return false;
    raise_error("invalid-path", "path");
}

// img/n: value: a tuple sets pixel n; anything else stores nothing.
bool path_poke(const Cell& image, const Cell& s, const Cell& v) {
    // False tells the caller that nothing was stored; unlike path_pick, this raises no error
    // itself.
    if (s.type != Type::Integer || v.type != Type::Tuple) return false;
    int64_t n = s.c;
    if (n < 1 || n > image_length(image)) return false;
    image_store_tuple(image.image, n - 1, v);
    return true;
}

// Truncates, then clamps to 0..255. A caller that wants rounding adds 0.5 first, and the clamp
// brings 255.5 back to 255.
uint8_t channel(double v) {
    int64_t n = static_cast<int64_t>(v);
    return static_cast<uint8_t>(n < 0 ? 0 : (n > 255 ? 255 : n));
}

// Hue, saturation and value each arrive as a byte, with hue 0..255 spread over 0..360 degrees.
// Example: 85.255.255 has hue 120, chroma 1 and x 0, takes the third sector and gives 0.255.0. A
// value that is not a tuple is returned unchanged.
void hsv_to_rgb(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (v.type != Type::Tuple) {
        out = v;
        return;
    }
    const uint8_t* t = v.tuple_bytes();
    double value = t[2] / 255.0;
    double chroma = value * t[1] / 255.0;
    double hue = t[0] * 360.0 / 255.0;
    double x = chroma * (1 - std::fabs(std::fmod(hue / 60, 2.0) - 1));
    double r, g, b;
    if (hue < 60) {
        r = chroma, g = x, b = 0;
    } else if (hue < 120) {
        r = x, g = chroma, b = 0;
    } else if (hue < 180) {
        r = 0, g = chroma, b = x;
    } else if (hue < 240) {
        r = 0, g = x, b = chroma;
    } else if (hue < 300) {
        r = x, g = 0, b = chroma;
    } else {
        // Hue byte 255 is exactly 360 degrees and lands here with x at 0, giving the same red as
        // hue 0.
        r = chroma, g = 0, b = x;
    }
    // Added to each channel so that the largest one equals value; chroma alone would leave pale
    // colours too dark.
    double m = value - chroma;
    out = make_tuple(channel((r + m) * 255 + 0.5), channel((g + m) * 255 + 0.5),
                     channel((b + m) * 255 + 0.5), 255);
}

void rgb_to_hsv(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (v.type != Type::Tuple) {
        out = v;
        return;
    }
    const uint8_t* t = v.tuple_bytes();
    double r = t[0] / 255.0, g = t[1] / 255.0, b = t[2] / 255.0;
    double max = std::fmax(r, std::fmax(g, b));
    double min = std::fmin(r, std::fmin(g, b));
    double delta = max - min;
    // Black has max 0, so saturation is set to 0 instead of dividing by it.
    double s = max > 0 ? delta / max : 0;
    double h = 0;
    // Greys have no spread between channels; they keep hue 0 and skip the divisions by delta.
    if (delta > 0) {
        if (max == r) {
            h = 60 * (g - b) / delta;
        } else if (max == g) {
            h = 60 * ((b - r) / delta + 2);
        } else {
            h = 60 * ((r - g) / delta + 4);
        }
        // Only the red sector can go negative, when blue exceeds green: 255.0.128 gives about
        // -30.1, wraps to 329.9 and is stored as 233.
        if (h < 0) h += 360;
        // Pure red is stored as hue 255, which keeps it apart from the hue 0 of greys.
        if (h == 0) h = 360;
    }
    // The small addition keeps a product that falls just under a whole number from being truncated
    // to the one below.
    out = make_tuple(channel(h * 255 / 360), channel(s * 255 + 0.0001), channel(max * 255 + 0.0001),
                     255);
}

const NativeBinding bindings[] = {
    {"rgb-to-hsv", rgb_to_hsv},
    {"hsv-to-rgb", hsv_to_rgb},
};

} // namespace

// Returns a zero-filled image, or null when the size passes the limit; sides below 1 are raised
// first.
ImageRec* image_new(int64_t width, int64_t height) {
    width = at_least_one(width);
    height = at_least_one(height);
    if (!fits(width, height)) return nullptr;
    ImageRec* image = allocate(width, height);
    std::memset(image->pixels, 0, static_cast<size_t>(width * height * 4));
    return image;
}

// Refuses sides below 1 rather than raising them, because rgbt must hold exactly the width *
// height * 4 bytes that are copied.
ImageRec* image_from_pixels(int64_t width, int64_t height, const uint8_t* rgbt) {
    if (width < 1 || height < 1 || !fits(width, height)) return nullptr;
    ImageRec* image = allocate(width, height);
    std::memcpy(image->pixels, rgbt, static_cast<size_t>(width * height * 4));
    return image;
}

Cell make_image_cell(ImageRec* image) {
    Cell v = cell_of(Type::Image);
    v.image = image;
    return v;
}

// Raises where image_new would return null, so callers can use the record at once.
Cell make_image_value(int64_t width, int64_t height) {
    ImageRec* image = image_new(width, height);
    if (!image) raise_error("no-memory");
    return make_image_cell(image);
}

Cell make_image_from_spec(const Cell& spec) {
    switch (spec.type) {
    case Type::Pair:
        return make_image_value(spec.b, spec.c);
    case Type::Integer:
        return make_image_value(spec.c, spec.c);
    case Type::Image:
        // The cell is handed back as it is, sharing its pixel record; no pixels are copied.
        return spec;
    case Type::Block:
    case Type::Paren: {
        const Series* s = spec.series;
        int64_t from = spec.index < 0 ? 0 : spec.index;
        // Zero or negative when the index is at or past the tail; the result is then the plain 1x1
        // image.
        int64_t n = s->length - from;
        const Cell* size = n > 0 ? s->at(from) : nullptr;
        // Stays in use when the first element is neither a pair nor an integer; a colour in second
        // place still fills it.
        Cell out = make_image_value(1, 1);
        if (size && size->type == Type::Pair) out = make_image_value(size->b, size->c);
        if (size && size->type == Type::Integer) out = make_image_value(size->c, size->c);
        const Cell* colour = n > 1 ? s->at(from + 1) : nullptr;
        if (colour && colour->type == Type::Tuple) {
            const uint8_t* t = colour->tuple_bytes();
            // The fourth byte comes from the tuple if it has one, else 0; an integer in third
            // place overrides both.
            uint8_t alpha = colour->count > 3 ? t[3] : 0;
            const Cell* third = n > 2 ? s->at(from + 2) : nullptr;
            if (third && third->type == Type::Integer) alpha = static_cast<uint8_t>(third->c);
            image_fill(out.image, t[0], t[1], t[2], alpha);
        }
        return out;
    }
    default:
        return make_image_value(1, 1);
    }
}

// Widened to 64 bits before multiplying. The zero for a missing record is what the range checks in
// path_pick and path_poke rely on.
int64_t image_length(const Cell& v) {
    const ImageRec* image = v.image;
    return image ? int64_t(image->width) * image->height : 0;
}

// Here n counts from 0, unlike the path selector, and is not range checked.
Cell image_pixel_tuple(const ImageRec* image, int64_t n) {
    return make_tuple_n(image->pixels + n * 4, 4);
}

// Takes n from 0, unchecked; path_poke tests the range and subtracts 1 beforehand. A three-part
// tuple such as 10.20.30 resets the fourth byte to 0 instead of keeping the old one.
void image_store_tuple(ImageRec* image, int64_t n, const Cell& tuple) {
    uint8_t* p = image->pixels + n * 4;
    const uint8_t* t = tuple.tuple_bytes();
    p[0] = t[0];
    p[1] = t[1];
    p[2] = t[2];
    p[3] = tuple.count >= 4 ? t[3] : 0;
}

void image_fill(ImageRec* image, uint8_t r, uint8_t g, uint8_t b, uint8_t t) {
    uint8_t* p = image->pixels;
    uint8_t* end = p + int64_t(image->width) * image->height * 4;
    for (; p < end; p += 4) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = t;
    }
}

// Hands the molder and the path evaluator functions that are local to this file, so neither can
// reach them before this call.
void install_images() {
    molder_set_image_size_reader(read_size);
    install_image_path_hooks(path_pick, path_poke);
}

NativeGroup image_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
