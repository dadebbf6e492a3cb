// The face painter, the button painter and the window background.
#include "view/FacePainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Series.h"
#include "core/Symbol.h"
#include "gfx/Draw.h"
#include "gfx/FacePaint.h"
#include "gfx/Raster.h"
#include "view/EventTrap.h"
#include "view/FaceFields.h"
#include "view/Fonts.h"
#include "view/TextMetrics.h"
#include "view/ViewState.h"

namespace tovan {

namespace {

// Positions and sizes read from faces are held to this, so that offsets
// summed over nested faces stay far from overflow.
constexpr int64_t coordinate_bound = int64_t(1) << 30;
// Faces nested deeper than this inside their canvas are not painted.
constexpr int max_paint_depth = 10;
// Calls of an iterated pane per paint of its face.
constexpr int iterated_pane_limit = 600;
// Text lines are expanded (tabs to spaces) to at most this many bytes.
constexpr size_t max_expanded_line = size_t(1) << 20;

// Laid under a top-level face whose place names no window, and the fallback of a window with
// neither a usable gradient nor a colour tuple.
const Rgb default_backdrop{224, 224, 224};

// Clamps to plus or minus 2^30, so 5000000000 becomes 1073741824.
int64_t bounded(int64_t v) { return std::clamp(v, -coordinate_bound, coordinate_bound); }

Rgb rgb(const uint8_t c[3]) { return {c[0], c[1], c[2]}; }

// Leaves *out alone when the value is not a tuple, so callers preset a default and may ignore the
// result. Missing second and third components read as 0.
bool colour_of(const Cell& v, Rgb* out) {
    if (v.type != Type::Tuple) return false;
    const uint8_t* t = v.tuple_bytes();
    *out = {t[0], v.count > 1 ? t[1] : uint8_t(0), v.count > 2 ? t[2] : uint8_t(0)};
    return true;
}

// Bounds both parts after a successful read; on failure x and y keep the values the caller put
// there.
bool pair_of(const Cell& object, const Symbol* name, int64_t* x, int64_t* y) {
    if (!field_pair(object, name, x, y)) return false;
    *x = bounded(*x), *y = bounded(*y);
    return true;
}

// The elements of a block from its index to its tail.
struct Elements {
    const Series* series = nullptr;
    int64_t from = 0, end = 0;
    explicit Elements(const Cell& block) {
        series = block.series;
        // The tail is taken once, so elements appended later are not visited. Code that runs
        // script while iterating must compare with the series' current length itself, as
        // Painter::panes does.
        end = series->length;
        from = std::clamp<int64_t>(block.index, 0, end);
    }
    int64_t size() const { return end - from; }
    // There is no range check: k must lie in 0 to size() - 1.
    const Cell& operator[](int64_t k) const { return *series->at(from + k); }
};

} // namespace

// Starts from the defaults of FontSpec and overrides only the fields of the right type, so a face
// without a font object gets the plain default font.
FontSpec font_spec(const Cell& face) {
    const FaceWords& w = face_words();
    FontSpec spec;
    Cell font = face_field(face, w.font);
    if (font.type != Type::Object) return spec;
    Cell size = face_field(font, w.size);
    // A size below 6 is raised to 6 and one above max_font_pixels is lowered to it; a non-integer
    // size keeps the default.
    if (size.type == Type::Integer) spec.pixels = int(std::clamp<int64_t>(size.c, 6, max_font_pixels));
    Cell name = face_field(font, w.name);
    if (name.type == Type::String) {
        const Series* s = name.series;
        int64_t from = std::clamp<int64_t>(name.index, 0, s->length);
        spec.name.assign(s->chars() + from, size_t(std::min<int64_t>(s->length - from, 127)));
        // A name cut at a zero byte reads as fontconfig would read it.
        spec.name.resize(std::strlen(spec.name.c_str()));
    }
    // Each word only switches a flag on, so a block of several styles adds up and unknown values
    // are passed over. The same lambda serves a single word and the elements of a block.
    auto style = [&](const Cell& v) {
        if (is_word_named(v, w.bold)) spec.bold = true;
        else if (is_word_named(v, w.italic)) spec.italic = true;
        else if (is_word_named(v, w.underline)) spec.underline = true;
    };
    Cell styles = face_field(font, w.style);
    if (styles.type == Type::Block) {
        Elements e(styles);
        for (int64_t k = 0; k < e.size(); k++) style(e[k]);
    } else {
        style(styles);
    }
    return spec;
}

namespace {

// The font of a face, made when first needed (and fonts opened then).
Font* face_font(const Cell& face) {
    // A null font system gives a null font, and the callers then leave the text out.
    FontSystem* fonts = FontSystem::get();
    return fonts ? fonts->font(font_spec(face)) : nullptr;
}

struct Effects {
    bool fit = false, tile = false, gradient = false, arrow = false;
    Rgb top{0, 0, 0}, bottom{0, 0, 0};
    Rgb arrow_colour{0, 0, 0};
    double arrow_size = 0.7;
    double angle = 0; // degrees
};

// Walks the effect block once, with k on the current word. Each recognised word moves k over the
// arguments it accepts, so the loop's own k++ lands on the next word; anything unrecognised is
// skipped one element at a time.
Effects scan_effects(const Cell& effect) {
    const FaceWords& w = face_words();
    Effects fx;
    if (effect.type != Type::Block) return fx;
    Elements e(effect);
    const int64_t n = e.size();
    for (int64_t k = 0; k < n; k++) {
        const Cell& v = e[k];
        if (is_word_named(v, w.fit)) {
            fx.fit = true;
        } else if (is_word_named(v, w.tile) || is_word_named(v, w.tile_view)) {
            fx.tile = true;
        } else if (is_word_named(v, w.colorize)) {
            // Steps over the value after the word, so it is not read as an effect of its own.
            k++;
        } else if (is_word_named(v, w.gradient)) {
            // An optional pair may precede the colours and is skipped. The gradient takes effect
            // only when two tuples follow, as in gradient 0x1 200.0.0 0.0.200; with one colour
            // fx.gradient stays as it was.
            if (k + 1 < n && e[k + 1].type == Type::Pair) k++;
            Rgb a, b;
            if (k + 1 < n && colour_of(e[k + 1], &a)) {
                k++;
                if (k + 1 < n && colour_of(e[k + 1], &b)) {
                    k++;
                    fx.gradient = true, fx.top = a, fx.bottom = b;
                }
            }
        } else if (is_word_named(v, w.arrow)) {
            fx.arrow = true;
            // Defaults are set again for each arrow word, so a later arrow does not inherit the
            // colour, size or angle of an earlier one. Its options are taken in the order colour,
            // size, rotate, and each may be absent.
            fx.arrow_colour = {0, 0, 0};
            fx.arrow_size = 0.7;
            fx.angle = 0;
            if (k + 1 < n && colour_of(e[k + 1], &fx.arrow_colour)) k++;
            if (k + 1 < n && (e[k + 1].type == Type::Integer || e[k + 1].type == Type::Decimal)) {
                const Cell& s = e[++k];
                double size = s.type == Type::Integer ? double(s.c) : s.dec;
                // Sizes above 1 are read as percentages: 70 becomes 0.7, while 1 and 0.5 are kept
                // as fractions.
                fx.arrow_size = size > 1 ? size / 100 : size;
            }
            // Both the rotate word and its number must exist, hence k + 2. A decimal angle loses
            // its fraction, so 45.9 turns by 45 degrees.
            if (k + 2 < n && is_word_named(e[k + 1], w.rotate)) {
                const Cell& a = e[k + 2];
                if (a.type == Type::Integer) fx.angle = double(a.c), k += 2;
                else if (a.type == Type::Decimal) fx.angle = std::trunc(a.dec), k += 2;
            }
        }
    }
    return fx;
}

// Rows first..first+height of a vertical two-colour gradient whose colours
// run over `span` + 1 rows (span 0: every row the first colour), across
// `width` columns from the origin; only the rows inside the clip are filled.
void gradient_rows(Surface& s, int64_t width, int64_t height, int64_t first, int64_t span,
                   Rgb a, Rgb b) {
    // The clip is in surface coordinates and the rows count from the origin, so the origin is
    // subtracted: a clip starting at 130 with the origin at 100 starts at row 30.
    const int64_t from = std::max<int64_t>(0, s.clip().y0 - s.origin_y());
    const int64_t to = std::min<int64_t>(height, s.clip().y1 - s.origin_y());
    for (int64_t r = from; r < to; r++) {
        // The weight u runs from 0 to 255 down the gradient. With first 0 and span 99, row 50
        // gives 50 * 255 / 99 = 128, and mixing 0 with 200 yields 200 * 128 / 255 = 100. Clamping
        // holds rows past the span at the last colour.
        const int64_t u = span <= 0 ? 0 : std::clamp<int64_t>((first + r) * 255 / span, 0, 255);
        auto mix = [u](uint8_t p, uint8_t q) { return uint8_t((p * (255 - u) + q * u) / 255); };
        s.fill_rect(0, r, width, r + 1, {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)});
    }
}

// The arrow glyph: a closed polygon scaled by min(w, h) * size / 2 around
// the centre, rotated by the angle, pointing up at angle 0.
void paint_arrow(Surface& s, const Effects& fx, int64_t w, int64_t h) {
    // Unit coordinates with y growing downward: the tip is the fifth point, (0, -0.9), and the
    // shaft ends at 0.9. At 90 degrees the tip moves to (0.9, 0), so positive angles turn
    // clockwise.
    static const double px[7] = {-0.2, 0.2, 0.2, 0.5, 0, -0.5, -0.2};
    static const double py[7] = {0.9, 0.9, -0.15, -0.15, -0.9, -0.15, -0.15};
    // For a 100 by 40 face and size 0.7 the radius is 40 * 0.7 * 0.5 = 14, which puts the tip 12.6
    // pixels above the centre.
    const double radius = double(std::min(w, h)) * fx.arrow_size * 0.5;
    const double a = fx.angle * M_PI / 180;
    const double limit = 1e12;
    int64_t xs[7], ys[7];
    for (int i = 0; i < 7; i++) {
        double x = w / 2.0 + radius * px[i] * std::cos(a) - radius * py[i] * std::sin(a);
        double y = h / 2.0 + radius * px[i] * std::sin(a) + radius * py[i] * std::cos(a);
        // Written as a negated test so that NaN fails it too. Converting NaN or an out-of-range
        // double to int64_t is undefined, so the whole arrow is dropped instead.
        if (!(std::fabs(x) < limit && std::fabs(y) < limit)) return;
        xs[i] = int64_t(std::round(x));
        ys[i] = int64_t(std::round(y));
    }
    s.polygon(xs, ys, 7, fx.arrow_colour);
}

void paint_draw_block(Surface& s, const Cell& commands, int64_t w, int64_t h) {
    // Each side is tested before the product, which keeps huge dimensions out of the
    // multiplication.
    if (w > max_image_pixels || h > max_image_pixels || w * h > max_image_pixels) return;
    // The layer's full area is charged to the paint's work budget before anything is allocated,
    // even if little of it lies inside the clip.
    if (!view_state().paint_work.take(w * h)) return;
    try {
        ImageRec* layer = image_new(w, h);
        if (!layer) return;
        image_fill(layer, 0, 0, 0, 255);
        run_draw_block(layer, commands);
        // The draw state is global, so it is reset here and in the handler below; otherwise
        // settings of this block would carry over into the next one drawn.
        g_draw_state = DrawState{};
        s.blend_image(layer, 0, 0, w, h);
    } catch (const ScriptError&) {
        // Out of memory while drawing: the layer is left out.
        g_draw_state = DrawState{};
    }
}

void paint_edge(Surface& s, const Cell& edge, int64_t w, int64_t h) {
    const FaceWords& words = face_words();
    if (edge.type != Type::Object) return;
    int64_t ex, ey;
    // The edge size only decides whether an outline is drawn: one positive part is enough, and its
    // value does not change the thickness. The colour preset below stays in force when the edge
    // has no colour tuple.
    if (!field_pair(edge, words.size, &ex, &ey) || (ex <= 0 && ey <= 0)) return;
    uint8_t c[3] = {110, 120, 130};
    field_colour(edge, words.color, c);
    s.outline_rect(1, 1, w - 1, h - 1, rgb(c));
}

// Tiling is tested first and so wins over fit. Otherwise an image that fits within the face, or
// one marked fit, is given the whole face as its target, and a larger one is centred at its own
// size and cropped by the clip.
void paint_image(Surface& s, const ImageRec* image, const Effects& fx, int64_t w, int64_t h) {
    const int64_t iw = image->width, ih = image->height;
    if (fx.tile) {
        // Only the tiles that meet the clip.
        const int64_t x0 = std::max<int64_t>(0, s.clip().x0 - s.origin_x());
        const int64_t y0 = std::max<int64_t>(0, s.clip().y0 - s.origin_y());
        const int64_t x1 = std::min<int64_t>(w, s.clip().x1 - s.origin_x());
        const int64_t y1 = std::min<int64_t>(h, s.clip().y1 - s.origin_y());
        // Dividing and multiplying back rounds down to a tile boundary, so the pattern stays
        // anchored at the face's corner: with a clip starting at 250 and tiles 100 high, the first
        // tile is at 200.
        for (int64_t ty = y0 / ih * ih; ty < y1; ty += ih)
            for (int64_t tx = x0 / iw * iw; tx < x1; tx += iw) s.blend_image(image, tx, ty, iw, ih);
    } else if (fx.fit || (iw <= w && ih <= h)) {
        s.blend_image(image, 0, 0, w, h);
    } else {
        // The offset is negative when the image is larger: 300 pixels in a face of 100 start at
        // -100, which shows the middle third.
        s.blend_image(image, (w - iw) / 2, (h - ih) / 2, iw, ih);
    }
}

struct TextStyle {
    Rgb colour{0, 0, 0};
    enum { Left, Center, Right } align = Left;
    enum { Top, Middle, Bottom } valign = Top;
    int64_t shadow_x = 0, shadow_y = 0;
    int64_t origin_x = 0, origin_y = 0, margin_x = 0, margin_y = 0;
    int64_t tab = 40;
    bool wrap = false;
    bool has_para = false;
};

// Collects colour, alignment and shadow from the font object, and spacing, tabs and wrapping from
// the para object. A field that is missing or of the wrong type keeps its preset.
TextStyle text_style(const Cell& face) {
    const FaceWords& w = face_words();
    TextStyle st;
    Cell font = face_field(face, w.font);
    if (font.type == Type::Object) {
        colour_of(face_field(font, w.color), &st.colour);
        Cell align = face_field(font, w.align);
        if (is_word_named(align, w.center)) st.align = TextStyle::Center;
        else if (is_word_named(align, w.right)) st.align = TextStyle::Right;
        Cell valign = face_field(font, w.valign);
        if (is_word_named(valign, w.middle)) st.valign = TextStyle::Middle;
        else if (is_word_named(valign, w.bottom)) st.valign = TextStyle::Bottom;
        pair_of(font, w.shadow, &st.shadow_x, &st.shadow_y);
    }
    Cell para = face_field(face, w.para);
    if (para.type == Type::Object) {
        st.has_para = true;
        // Merely having a para object brings in an origin and margin of 2 by 2, which its own
        // pairs may then replace.
        st.origin_x = st.origin_y = st.margin_x = st.margin_y = 2;
        pair_of(para, w.origin, &st.origin_x, &st.origin_y);
        pair_of(para, w.margin, &st.margin_x, &st.margin_y);
        Cell tabs = face_field(para, w.tabs);
        // Tab stops beyond 2^16 pixels are held there (a tab expands to spaces).
        if (tabs.type == Type::Integer && tabs.c > 0) st.tab = std::min<int64_t>(tabs.c, 65536);
        Cell wrap = face_field(para, w.wrap);
        // With a para object the text wraps unless wrap? is logic false; without one it does not
        // wrap.
        st.wrap = wrap.type == Type::Logic ? wrap.c != 0 : true;
    }
    return st;
}

struct DisplayLine {
    size_t line;  // index of its expanded source line
    size_t start, length;
    int64_t width; // string width by the model
};

// Splits, expands and wraps a face text into display lines.
void layout_lines(const std::string& text, const TextModel& model, const TextStyle& st,
                  int64_t room, std::vector<std::string>& expanded,
                  std::vector<DisplayLine>& lines) {
    // A space must have a positive width, because the tab loop below advances by it and would
    // otherwise run on to the line limit.
    int64_t space = model.width(' ');
    if (space < 1) space = 4;
    size_t from = 0;
    // Splits at newlines into expanded, one entry per source line, including empty ones. A newline
    // at the very end adds no further line, because from then equals the text size.
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string e;
        int64_t run = 0;
        for (size_t i = from; i < end && e.size() < max_expanded_line; i++) {
            const uint8_t c = uint8_t(text[i]);
            if (c == '\t') {
                // Gives the next stop strictly after run: with tab 40 and run 25 it is 40, and at
                // run 40 it is 80. Only whole spaces are added, so with 4-pixel spaces run goes
                // from 25 to 41, one past the stop. The division needs st.tab above 0, which
                // text_style ensures.
                const int64_t stop = (run / st.tab + 1) * st.tab;
                while (run < stop && e.size() < max_expanded_line) e += ' ', run += space;
            } else {
                e += char(c);
                run += model.width(c);
            }
        }
        expanded.push_back(std::move(e));
        from = end + 1;
    }
    for (size_t l = 0; l < expanded.size(); l++) {
        const std::string& e = expanded[l];
        const size_t n = e.size();
        // Unwrapped lines are kept whole, and empty lines must still be listed so that they take
        // up a line's height.
        if (!st.wrap || n == 0) {
            lines.push_back({l, 0, n, model.run_width(e.data(), n)});
            continue;
        }
        // Each pass takes the longest piece from pos that fits in room, and ends at the last space
        // if there was one after pos. The piece always holds at least one character, so pos
        // advances even when a single character is wider than room.
        size_t pos = 0;
        while (pos < n) {
            int64_t width = 0, kept = 0;
            size_t end = n;
            long last_space = -1;
            for (size_t i = pos; i < n; i++) {
                const int64_t cw = model.width(uint8_t(e[i]));
                const int64_t before = width;
                // The first character counts in full and later ones 2 pixels less, never below 0.
                // With characters 8 wide and room 20 the widths run 8, 14, 20, 26, so the fourth
                // overflows and three are kept at width 20.
                width = i == pos ? cw : width + std::max<int64_t>(cw - 2, 0);
                if (e[i] == ' ') last_space = long(i);
                if (width > room) {
                    if (last_space > long(pos)) {
                        // Breaks before the space, so the width is measured again for the shorter
                        // piece; kept would still include characters that now move to the next
                        // line.
                        end = size_t(last_space);
                        kept = model.run_width(e.data() + pos, end - pos);
                    } else if (i != pos) {
                        // No space to break at: the word is cut before the overflowing character,
                        // and before is the width without it.
                        end = i, kept = before;
                    } else {
                        end = i + 1, kept = width;
                    }
                    break;
                }
                kept = width;
            }
            lines.push_back({l, pos, end - pos, kept});
            if (end >= n) break;
            size_t next = end;
            while (next < n && e[next] == ' ') next++;
            pos = next; // only spaces left: the source line is done
        }
    }
}

// Ties the recursion together: face paints one face and then calls panes, which hands each child
// to sub_face, which places it and calls face again. All of them draw on the same surface, with
// its origin and clip moved for the child.
struct Painter {
    Surface& s;
    bool single_line = false; // a field: its text never wraps

    void face(const Cell& f, FaceKind kind, int64_t w, int64_t h, const WindowPlace* place);
    void sub_face(const Cell& parent, const Cell& sub);
    void text(const Cell& f, const std::string& t, int64_t w, int64_t h);
    void panes(const Cell& f);
};

void Painter::text(const Cell& f, const std::string& t, int64_t w, int64_t h) {
    Font* font = face_font(f);
    if (!font) return;
    TextStyle st = text_style(f);
    if (single_line) st.wrap = false;
    const TextModel model = text_model(f);
    // At least 6 pixels, so lines advance even with a very small font height.
    const int64_t line_height = std::max(font->height() + font->external_leading, 6);
    // Origin and margin narrow the room only when a para object exists, and the floor of 8 leaves
    // wrapping something to work with in a narrow face.
    const int64_t room = std::max<int64_t>(st.has_para ? w - st.origin_x - st.margin_x : w, 8);
    std::vector<std::string> expanded;
    std::vector<DisplayLine> lines;
    layout_lines(t, model, st, room, expanded, lines);

    // Vertical placement uses the height of all lines together. With h 100, origin and margin 2
    // and total 40, middle gives 2 + 56 / 2 = 30. The max keeps text that is too tall starting at
    // the origin, so its first lines show.
    const int64_t total = line_height * int64_t(lines.size());
    int64_t y = st.origin_y;
    if (st.valign == TextStyle::Middle)
        y = std::max(st.origin_y, st.origin_y + (h - st.origin_y - st.margin_y - total) / 2);
    else if (st.valign == TextStyle::Bottom)
        y = std::max(st.origin_y, h - st.margin_y - total);
    const bool shadow = st.shadow_x != 0 || st.shadow_y != 0;
    // The shadow takes a quarter of the text colour and is drawn before the text, so the text lies
    // over it.
    const Rgb dim{uint8_t(st.colour.r / 4), uint8_t(st.colour.g / 4), uint8_t(st.colour.b / 4)};
    const int64_t clip_top = s.clip().y0 - s.origin_y(), clip_bottom = s.clip().y1 - s.origin_y();
    for (const DisplayLine& line : lines) {
        int64_t x = st.origin_x;
        // A line wider than room gets a negative shift here and spills equally over both sides.
        if (st.align == TextStyle::Center) x += (room - line.width) / 2;
        else if (st.align == TextStyle::Right) x += room - line.width;
        const char* chars = expanded[line.line].data() + line.start;
        // A generous margin around the line, so that a line whose glyphs or shadow might reach the
        // clip is still drawn. Skipped lines advance y like the others.
        const int64_t reach = line_height + std::abs(st.shadow_y) + font->height();
        if (y + reach >= clip_top && y - reach < clip_bottom) {
            if (shadow) font->draw(s, x + st.shadow_x, y + st.shadow_y, chars, line.length, dim);
            font->draw(s, x, y, chars, line.length, st.colour);
        }
        y += line_height;
    }
}

// Paints one face of width x height at the surface origin.
void Painter::face(const Cell& f, FaceKind kind, int64_t w, int64_t h, const WindowPlace* place) {
    // Paints in layers, back to front: backdrop, fill, gradient, arrow, draw block, edge, image,
    // text and finally the child faces. Reordering the steps changes what covers what.
    const FaceWords& words = face_words();
    ViewState& state = view_state();
    state.faces_visited++;
    Cell colour = face_field(f, words.color);
    Cell picture = face_field(f, words.image);
    Cell effect = face_field(f, words.effect);
    const std::string t = face_text(f);
    const Effects fx = scan_effects(effect);

    // Only a top-level face lays a backdrop; a nested one lets its parent show through where it
    // paints nothing. With a window given, the face shows its own slice of the window's
    // background, starting at row place->top.
    if (state.paint_depth == 0) {
        if (place && place->window.type == Type::Object)
            paint_window_background(s, place->window, place->top, w, h, place->rows);
        else
            s.fill_rect(0, 0, w, h, default_backdrop);
    }
    Rgb fill;
    if (colour_of(colour, &fill)) s.fill_rect(0, 0, w, h, fill);
    if (fx.gradient && h > 0) gradient_rows(s, w, h, 0, h - 1, fx.top, fx.bottom);
    if (fx.arrow) paint_arrow(s, fx, w, h);
    Cell commands = face_draw_block(effect);
    if (commands.type == Type::Block && w > 0 && h > 0) paint_draw_block(s, commands, w, h);
    paint_edge(s, face_field(f, words.edge), w, h);
    if (picture.type == Type::Image && picture.image) paint_image(s, picture.image, fx, w, h);
    // Text is drawn here for the canvas kind only; paint_control_text is the separate entry for
    // drawing text on its own.
    if (kind == FaceKind::Canvas && !t.empty()) text(f, t, w, h);
    // The depth is 0 for a top-level face. A face at depth 10 still paints its children, which at
    // depth 11 paint themselves but not their own panes.
    if (state.paint_depth <= max_paint_depth) panes(f);
}

// A pane may be a block of faces, a single face object, or a handler that is called with 1, 2, 3
// and so on to supply faces one at a time.
void Painter::panes(const Cell& f) {
    Cell pane = face_field(f, face_words().pane);
    if (pane.type == Type::Block) {
        Elements e(pane);
        for (int64_t k = 0; k < e.size(); k++) {
            // A pane may change while its faces paint: stop at its new tail.
            if (e.from + k >= e.series->length) break;
            // Copied because a redraw handler run by sub_face may change the block while the child
            // is still in use.
            const Cell sub = e[k];
            sub_face(f, sub);
        }
    } else if (pane.type == Type::Object) {
        sub_face(f, pane);
    } else if (is_handler(pane)) {
        ViewState& state = view_state();
        for (int n = 1; n <= iterated_pane_limit; n++) {
            if (state.faces_visited >= paint_face_limit) break;
            // The call itself counts as a visit, besides the one counted in face, so a handler
            // that keeps returning hidden faces still uses up the limit.
            state.faces_visited++;
            Cell args[2] = {f, make_integer(n)};
            Cell answer;
            const bool ok = call_under_event_trap(pane, args, 2, &answer);
            if (view_debug()) {
                const bool is_face = answer.type == Type::Object;
                Cell text = face_field(answer, face_words().text);
                std::printf("[pane-draw] id=%d ok=%d type=%d text=%s size=%s off=%s\n", n,
                            ok ? 1 : 0, code(answer.type),
                            text.type == Type::String ? face_text(answer).c_str() : "?",
                            is_face ? pair_text(face_field(answer, face_words().size)).c_str() : "?",
                            is_face ? pair_text(face_field(answer, face_words().offset)).c_str()
                                    : "?");
                std::fflush(stdout);
            }
            // A failed call or an answer that is not an object ends the iteration; a hidden or
            // sizeless face does not.
            if (!ok || answer.type != Type::Object) break;
            sub_face(f, answer);
        }
    }
}

// Counts nesting for the lifetime of a scope, so the depth drops again however the scope is left.
struct DepthGuard {
    DepthGuard() { view_state().paint_depth++; }
    ~DepthGuard() { view_state().paint_depth--; }
};

// Pairs save with restore, so the origin and clip changed for a child do not reach its siblings,
// even on an early return.
struct SurfaceGuard {
    Surface& s;
    explicit SurfaceGuard(Surface& surface) : s(surface) { s.save(); }
    ~SurfaceGuard() { s.restore(); }
};

void Painter::sub_face(const Cell& parent, const Cell& sub) {
    if (sub.type != Type::Object) return;
    const FaceWords& words = face_words();
    ViewState& state = view_state();
    if (view_debug()) {
        Cell text = face_field(sub, words.text);
        std::printf("[child-draw] depth=%d text=%s pane=%d size=%s off=%s\n", 1,
                    text.type == Type::String ? face_text(sub).c_str() : "?",
                    code(face_field(sub, words.pane).type),
                    pair_text(face_field(sub, words.size)).c_str(),
                    pair_text(face_field(sub, words.offset)).c_str());
        std::fflush(stdout);
    }
    Cell visible = face_field(sub, words.visible);
    // Only logic false hides a face; a missing field or any other value leaves it visible.
    if (visible.type == Type::Logic && visible.c == 0) return;
    int64_t w, h, x = 0, y = 0;
    // A child needs a size with both parts positive, while a missing offset places it at 0x0.
    if (!pair_of(sub, words.size, &w, &h) || w <= 0 || h <= 0) return;
    pair_of(sub, words.offset, &x, &y);
    int64_t pw, ph;
    // Skips a child that starts at or beyond the parent's right or bottom edge. Negative offsets
    // go on, and the clip cuts off what lies outside.
    if (pair_of(parent, words.size, &pw, &ph) && (x >= pw || y >= ph)) return;
    if (state.faces_visited >= paint_face_limit) return;

    // The handler runs before the child is painted, so changes it makes to colour, text or panes
    // show in this paint. Size and offset were read above, so changes to them take effect at the
    // next paint.
    Cell feel = face_field(sub, words.feel);
    Cell redraw = face_field(feel, words.redraw);
    if (feel.type == Type::Object && is_handler(redraw)) {
        Cell args[3] = {sub, make_word(Type::Word, intern("draw")), make_integer(0)};
        Cell ignored;
        call_under_event_trap(redraw, args, 3, &ignored);
    }

    SurfaceGuard saved(s);
    s.translate(x, y);
    // The clip is cut down after the translation, so the child's rectangle is given from its own
    // corner, and nested faces can only narrow it further.
    s.intersect_clip(0, 0, w, h);
    const PixelRect& visible_part = s.clip();
    // Only the area left visible after clipping is charged to the budget; once that is refused,
    // the child and everything below it are left out.
    if (!state.paint_work.take(visible_part.area())) return;
    DepthGuard depth;
    face(sub, FaceKind::Canvas, w, h, nullptr);
}

} // namespace

void paint_canvas(Surface& surface, const Cell& face, FaceKind kind, int64_t width,
                  int64_t height, const WindowPlace* place) {
    ViewState& state = view_state();
    // The counters belong to one whole paint. A call made while a face is being painted at a
    // greater depth goes on with the running counts instead of getting a fresh allowance.
    if (state.paint_depth == 0) {
        state.faces_visited = 0;
        state.paint_work = FaceWorkBudget{};
    }
    if (face.type != Type::Object) return;
    SurfaceGuard saved(surface);
    surface.intersect_clip(0, 0, width, height);
    Painter painter{surface};
    painter.face(face, kind, bounded(width), bounded(height), place);
}

void paint_control_text(Surface& surface, const Cell& face, const std::string& text, FaceKind kind,
                        int64_t width, int64_t height) {
    // The clip below is inset by 1 pixel on each side, so a width or height of 2 or less would
    // leave nothing to draw in.
    if (face.type != Type::Object || text.empty() || width <= 2 || height <= 2) return;
    SurfaceGuard saved(surface);
    surface.intersect_clip(1, 1, width - 1, height - 1);
    Painter painter{surface};
    // A field ignores the wrapping asked for by its para object, though newlines in the text still
    // start new lines.
    painter.single_line = kind == FaceKind::Field;
    painter.text(face, text, bounded(width), bounded(height));
}

void paint_window_background(Surface& s, const Cell& window, int64_t first_row, int64_t width,
                             int64_t height, int64_t rows) {
    const FaceWords& w = face_words();
    Cell effect = face_field(window, w.effect);
    if (effect.type == Type::Block) {
        Elements e(effect);
        // Uses the first gradient word followed by an optional pair and two colours; an incomplete
        // one is passed over and the search goes on.
        for (int64_t k = 0; k < e.size(); k++) {
            if (!is_word_named(e[k], w.gradient)) continue;
            int64_t j = k + 1;
            if (j < e.size() && e[j].type == Type::Pair) j++;
            Rgb a, b;
            if (j + 1 < e.size() && colour_of(e[j], &a) && colour_of(e[j + 1], &b)) {
                // The span is that of the whole window, not of the area painted here, so a face
                // starting at row 40 continues the colours the window has at row 40. The minimum
                // of 1 keeps the span positive for a window of one row.
                gradient_rows(s, width, height, first_row, std::max<int64_t>(rows - 1, 1), a, b);
                return;
            }
        }
    }
    Rgb fill = default_backdrop;
    colour_of(face_field(window, w.color), &fill);
    s.fill_rect(0, 0, width, height, fill);
}

void paint_button(Surface& s, const Cell& face, int64_t width, int64_t height, ButtonState state) {
    const FaceWords& w = face_words();
    Rgb body{212, 208, 200}, ink{0, 0, 0};
    colour_of(face_field(face, w.color), &body);
    // When the face has no font object the inner lookup gives none, the outer one gives none
    // again, and ink stays black.
    colour_of(face_field(face_field(face, w.font), w.color), &ink);
    Rgb outer{110, 120, 130}, light{218, 221, 223}, dark{55, 60, 65};
    Rgb edge;
    if (colour_of(face_field(face_field(face, w.edge), w.color), &edge)) {
        outer = edge;
        // The light bevel is a quarter edge colour and three quarters white, as 765 is 3 * 255;
        // the dark one is half the edge colour. An edge of 110 gives 875 / 4 = 218 and 55, which
        // matches the presets above.
        light = {uint8_t((edge.r + 765) / 4), uint8_t((edge.g + 765) / 4),
                 uint8_t((edge.b + 765) / 4)};
        dark = {uint8_t(edge.r / 2), uint8_t(edge.g / 2), uint8_t(edge.b / 2)};
    }
    if (state == ButtonState::Disabled) {
        ink = {120, 120, 120};
        // Disabled darkens the body to two thirds, 212 to 141, and replaces any font colour with
        // grey. Pressed takes three quarters, 212 to 159, and keeps the ink.
        body = {uint8_t(body.r * 2 / 3), uint8_t(body.g * 2 / 3), uint8_t(body.b * 2 / 3)};
    } else if (state == ButtonState::Pressed) {
        body = {uint8_t(body.r * 3 / 4), uint8_t(body.g * 3 / 4), uint8_t(body.b * 3 / 4)};
    }
    SurfaceGuard saved(s);
    s.intersect_clip(0, 0, width, height);
    s.fill_rect(0, 0, width, height, body);
    // A one-pixel outer frame, then a bevel just inside it. The dark lines are drawn last and so
    // take the corner pixels they share with the light ones.
    s.fill_rect(0, 0, width, 1, outer);
    s.fill_rect(0, 0, 1, height, outer);
    s.fill_rect(0, height - 1, width, height, outer);
    s.fill_rect(width - 1, 0, width, height, outer);
    s.fill_rect(1, 1, width - 1, 2, light);
    s.fill_rect(1, 1, 2, height - 1, light);
    s.fill_rect(1, height - 2, width - 1, height - 1, dark);
    s.fill_rect(width - 2, 1, width - 1, height - 1, dark);

    const std::string t = face_text(face);
    if (t.empty()) return;
    Font* font = face_font(face);
    if (!font) return;
    // One line centred in the rectangle inset 3 pixels left and right, 1
    // top and bottom, and clipped to it.
    const int64_t x0 = 3, y0 = 1, x1 = width - 3, y1 = height - 1;
    // Narrows the clip already set to the button, so a long label cannot run over the frame at the
    // sides.
    s.intersect_clip(x0, y0, x1, y1);
    const int64_t advance = font->advance(t.data(), t.size());
    // A label wider than the rectangle gets a negative shift, so it stays centred and loses both
    // ends to the clip.
    font->draw(s, x0 + (x1 - x0 - advance) / 2, y0 + (y1 - y0 - font->height()) / 2, t.data(),
               t.size(), ink);
}

} // namespace tovan
