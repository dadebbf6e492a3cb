// Off-screen face painting. Each face is rendered into its own image:
// colour fill, image (with colorize), draw block, edge, text, then the
// sub-faces, each rendered the same way and blended in at its offset.
#include "gfx/FacePaint.h"

#include <algorithm>
#include <cmath>

#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "gfx/Draw.h"
#include "gfx/Raster.h"

namespace tovan {

namespace {

struct Fields {
    Symbol *size, *image, *color, *effect, *edge, *text, *font, *pane, *offset, *draw,
        *colorize;
};

const Fields& fields() {
    static Fields f = [] {
        Fields v{};
        v.size = intern("size")->folded;
        v.image = intern("image")->folded;
        v.color = intern("color")->folded;
        v.effect = intern("effect")->folded;
        v.edge = intern("edge")->folded;
        v.text = intern("text")->folded;
        v.font = intern("font")->folded;
        v.pane = intern("pane")->folded;
        v.offset = intern("offset")->folded;
        v.draw = intern("draw")->folded;
        v.colorize = intern("colorize")->folded;
        return v;
    }();
    return f;
}

// A field of an object, or none when the object has no such field.
Cell field(const Cell& object, const Symbol* name) {
    const Cell* slot = context_find(object.context, name);
    return slot ? *slot : make_none();
}

bool is_word(const Cell& v, const Symbol* folded) {
    return v.type == Type::Word && v.symbol->folded == folded;
}

// A number truncated toward zero and held to +-2^40 (NaN gives 0).
int64_t whole(const Cell& v) {
    if (v.type == Type::Integer) return std::clamp<int64_t>(v.c, -(int64_t(1) << 40), int64_t(1) << 40);
    double d = v.dec;
    if (!(d == d)) return 0;
    return static_cast<int64_t>(std::clamp(d, -1099511627776.0, 1099511627776.0));
}

// The elements of a block from its index to its tail.
struct Span {
    const Series* series = nullptr;
    int64_t from = 0, end = 0;
    int64_t length() const { return end - from; }
    const Cell& at(int64_t k) const { return *series->at(from + k); }
};

Span span_of(const Cell& block) {
    Span s;
    s.series = block.series;
    s.end = block.series->length;
    s.from = std::clamp<int64_t>(block.index, 0, s.end);
    return s;
}

// Every colorize of the effect block (one with a colour and an amount
// after it) tints the pixels' red, green and blue toward its colour.
void apply_colorize(ImageRec* image, const Cell& effect) {
    if (effect.type != Type::Block) return;
    Span s = span_of(effect);
    if (s.length() < 3) return;
    const size_t count = size_t(image->width) * size_t(image->height);
    for (int64_t k = 0; k + 2 < s.length(); k++) {
        if (!is_word(s.at(k), fields().colorize)) continue;
        const Cell& colour = s.at(k + 1);
        if (colour.type != Type::Tuple) continue;
        const Cell& a = s.at(k + 2);
        int64_t amount = a.type == Type::Integer || a.type == Type::Decimal
                             ? std::clamp<int64_t>(whole(a), 0, 255)
                             : 128;
        const uint8_t* c = colour.tuple_bytes();
        const int keep = int(255 - amount), take = int(amount);
        uint8_t* p = image->pixels;
        for (size_t n = 0; n < count; n++, p += 4) {
            for (int ch = 0; ch < 3; ch++) p[ch] = uint8_t((p[ch] * keep + c[ch] * take) / 255);
        }
    }
}

void fill_opaque(ImageRec* image, const uint8_t* c) {
    for (int64_t y = 0; y < image->height; y++)
        for (int64_t x = 0; x < image->width; x++) set_pixel(image, x, y, c[0], c[1], c[2]);
}

void paint_edge(ImageRec* image, const Cell& edge) {
    if (edge.type != Type::Object) return;
    Cell colour = field(edge, fields().color);
    Cell size = field(edge, fields().size);
    if (colour.type != Type::Tuple || size.type != Type::Pair) return;
    if (size.b <= 0 && size.c <= 0) return;
    const uint8_t* c = colour.tuple_bytes();
    const int64_t w = image->width, h = image->height;
    for (int64_t x = 0; x < w; x++) {
        set_pixel(image, x, 0, c[0], c[1], c[2]);
        set_pixel(image, x, h - 1, c[0], c[1], c[2]);
    }
    for (int64_t y = 0; y < h; y++) {
        set_pixel(image, 0, y, c[0], c[1], c[2]);
        set_pixel(image, w - 1, y, c[0], c[1], c[2]);
    }
}

// One line of text centred horizontally at row y.
void text_line(ImageRec* image, const Cell& str, int64_t y, int64_t k, const uint8_t* c) {
    const Series* s = str.series;
    int64_t from = std::clamp<int64_t>(str.index, 0, s->length);
    int64_t length = s->length - from;
    int64_t room = int64_t(image->width) - 6 * k * length;
    int64_t x = room < -1 ? 0 : room / 2;
    bitmap_text(image, x, y, s->chars() + from, size_t(length), k, c[0], c[1], c[2]);
}

void paint_text(ImageRec* image, const Cell& text, const Cell& font) {
    if (text.type != Type::String && text.type != Type::Block) return;
    int64_t k = 1;
    uint8_t black[3] = {0, 0, 0};
    const uint8_t* c = black;
    Cell colour; // kept alive while its bytes are read
    if (font.type == Type::Object) {
        Cell size = field(font, fields().size);
        if (size.type == Type::Integer || size.type == Type::Decimal) {
            int64_t n = whole(size);
            k = n < 5 ? 1 : std::min<int64_t>((n + 4) / 9, 8);
        }
        colour = field(font, fields().color);
        if (colour.type == Type::Tuple) c = colour.tuple_bytes();
    }
    const int64_t glyph = 8 * k;
    const int64_t room = int64_t(image->height) - glyph;
    const int64_t top = room < -1 ? 0 : room / 2;
    if (text.type == Type::String) {
        text_line(image, text, top, k, c);
        return;
    }
    Span lines = span_of(text);
    for (int64_t n = 0; n < lines.length(); n++) {
        int64_t y = top + 9 * k * n;
        if (y >= image->height) break; // every later line is below the image
        const Cell& line = lines.at(n);
        if (line.type == Type::String) text_line(image, line, y, k, c);
    }
}

// The faces on the current render path, so that a pane that leads back to
// one of them is not followed again, and the work spent so far.
struct Path {
    const Context* faces[face_depth_limit];
    int depth = 0;
    FaceWorkBudget work; // each level may be as large as the image limit
    bool holds(const Context* c) const {
        return std::find(faces, faces + depth, c) != faces + depth;
    }
};

ImageRec* render(const Cell& face, Path& path);

void paint_sub_face(ImageRec* image, const Cell& sub, Path& path) {
    if (sub.type != Type::Object) return;
    if (path.depth >= face_depth_limit || path.holds(sub.context)) return;
    ImageRec* part = render(sub, path);
    if (!part) return;
    Cell offset = field(sub, fields().offset);
    int64_t x = offset.type == Type::Pair ? offset.b : 0;
    int64_t y = offset.type == Type::Pair ? offset.c : 0;
    blit_image(image, part, x, y, 0, 0);
}

ImageRec* render(const Cell& face, Path& path) {
    const Fields& f = fields();
    Cell size = field(face, f.size);
    Cell picture = field(face, f.image);
    const ImageRec* source = picture.type == Type::Image ? picture.image : nullptr;
    int64_t w = 1, h = 1;
    if (size.type == Type::Pair) {
        w = size.b, h = size.c;
        if (source && w < 1) w = source->width;
        if (source && h < 1) h = source->height;
    }
    w = std::max<int64_t>(w, 1), h = std::max<int64_t>(h, 1);
    if (w > max_image_pixels || h > max_image_pixels || w * h > max_image_pixels) return nullptr;
    // The outermost face is always rendered; sub-faces only within the budget.
    if (!path.work.take(w * h) && path.depth > 0) return nullptr;
    ImageRec* image = image_new(w, h);
    if (!image) return nullptr;
    image_fill(image, 0, 0, 0, 255);
    // Fills start free of any clip a draw block left behind.
    g_draw_state = DrawState{};

    Cell colour = field(face, f.color);
    if (colour.type == Type::Tuple) fill_opaque(image, colour.tuple_bytes());

    Cell effect = field(face, f.effect);
    if (source) {
        ImageRec* scratch = image_new(image->width, image->height);
        if (scratch) {
            image_fill(scratch, 0, 0, 0, 255);
            blit_image(scratch, source, 0, 0, image->width, image->height);
            apply_colorize(scratch, effect);
            blit_image(image, scratch, 0, 0, image->width, image->height);
        }
    }

    Cell commands = face_draw_block(effect);
    if (commands.type == Type::Block) {
        run_draw_block(image, commands);
        g_draw_state = DrawState{};
    }

    paint_edge(image, field(face, f.edge));
    paint_text(image, field(face, f.text), field(face, f.font));

    path.faces[path.depth++] = face.context;
    Cell pane = field(face, f.pane);
    if (pane.type == Type::Object) {
        paint_sub_face(image, pane, path);
    } else if (pane.type == Type::Block) {
        Span s = span_of(pane);
        for (int64_t k = 0; k < s.length(); k++) {
            paint_sub_face(image, s.at(k), path);
        }
    }
    path.depth--;
    return image;
}

} // namespace

Cell face_draw_block(const Cell& effect) {
    const Fields& f = fields();
    if (effect.type == Type::Object) {
        Cell d = field(effect, f.draw);
        return d.type == Type::Block ? d : make_none();
    }
    if (effect.type != Type::Block) return make_none();
    Span s = span_of(effect);
    for (int64_t k = 0; k + 1 < s.length(); k++) {
        if (!is_word(s.at(k), f.draw)) continue;
        const Cell& next = s.at(k + 1);
        if (next.type == Type::Block) return next;
        if (next.type == Type::Word || next.type == Type::GetWord || next.type == Type::LitWord) {
            const Cell* value = dialect_word_value(next);
            if (value && value->type == Type::Block) return *value;
        }
    }
    return make_none();
}

FaceImageResult face_to_image(const Cell& face, Cell* out) {
    if (face.type != Type::Object) return FaceImageResult::NotAFace;
    Path path;
    ImageRec* image = render(face, path);
    if (!image) return FaceImageResult::TooLarge;
    *out = make_image_cell(image);
    return FaceImageResult::Done;
}

} // namespace tovan
