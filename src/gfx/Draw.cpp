// The draw dialect: walks a command block, keeps the pens and the
// process-wide transform, clip and push stack, and calls the raster
// primitives.
#include "gfx/Draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "gfx/Raster.h"

namespace tovan {

namespace {

// The saved state blocks of push and pop, and the anti-alias flag. The
// line cap lives in the state block the primitives read, but push and pop
// leave it alone.
constexpr int stack_limit = 32;
DrawState g_stack[stack_limit];
// Number of saved blocks: entries 0 to g_depth - 1 of g_stack are live, and the next push writes
// at g_depth.
int g_depth = 0;
bool g_anti_alias = true;

// Runs before each block and for the reset command, so no transform, clip, line cap or pushed
// state carries over. Pens, line width and font size live in the Runner and are not touched here.
void reset_state() {
    g_draw_state = DrawState{};
    g_depth = 0;
    g_anti_alias = true;
}

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// A tuple's first three bytes; anything else is black.
Rgb colour_of(const Cell& v) {
    if (v.type != Type::Tuple) return {};
    const uint8_t* t = v.tuple_bytes();
    return {t[0], t[1], t[2]};
}

// Sizes and distances far beyond any image are held at this bound so that
// the integer arithmetic on them cannot overflow.
constexpr double far_limit = 1e15;

// Truncation toward zero, held within the far bound (NaN gives 0).
int64_t trunc_limited(double v) {
    // The NaN test has to come first: both range comparisons are false for NaN, and casting NaN to
    // an integer is undefined.
    if (!(v == v)) return 0;
    if (v > far_limit) return static_cast<int64_t>(far_limit);
    if (v < -far_limit) return -static_cast<int64_t>(far_limit);
    return static_cast<int64_t>(v);
}

// The same bound for values that are already integers, such as image sizes and the font size.
int64_t limit_int(int64_t v) {
    const int64_t far = static_cast<int64_t>(far_limit);
    return v > far ? far : (v < -far ? -far : v);
}

// Clip bounds are kept well inside the 64-bit range: the primitives add one
// to the right and bottom bounds.
int64_t clip_bound(int64_t v) {
    const int64_t far = int64_t(1) << 62;
    return v > far ? far : (v < -far ? -far : v);
}

// Pixels x0..x1 of row y set opaque, cut to the image and the clip.
void paint_span(ImageRec* image, int64_t x0, int64_t x1, int64_t y, Rgb c) {
    // The row is checked before any address is formed, then the columns are cut. In an image 100
    // wide, a span from -5 to 200 becomes 0 to 99. Clip bounds are inclusive on both sides, like
    // x0 and x1.
    const DrawState& s = g_draw_state;
    if (y < 0 || y >= image->height) return;
    if (s.clip && (y < s.clip_y0 || y > s.clip_y1)) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, image->width - 1);
    if (s.clip) {
        x0 = std::max(x0, s.clip_x0);
        x1 = std::min(x1, s.clip_x1);
    }
    // A span wholly outside the image or clip ends up reversed here and paints nothing, as does
    // one passed in with x0 above x1.
    if (x0 > x1) return;
    uint8_t* p = image->pixels + (y * image->width + x0) * 4;
    for (int64_t x = x0; x <= x1; x++, p += 4) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 0;
    }
}

// Goes through paint_span row by row, so filling the whole image still respects the clip; the
// transform plays no part.
void paint_all(ImageRec* image, Rgb c) {
    for (int64_t y = 0; y < image->height; y++) paint_span(image, 0, image->width - 1, y, c);
}

// The order must match command_names entry for entry: command_of casts an index in that table
// straight to this type. A new command goes at the same place in both.
enum class Command {
    Pen, FillPen, LineWidth, Color, Flood, Line, Box, Polygon, Circle, Ellipse, Triangle,
    Curve, Spline, Image, Gradient, Text, Font, Translate, Scale, Rotate, Skew, LineJoin,
    LinePattern, Clip, Push, Pop, Reset, AntiAlias, LineCap, Arc,
};

const char* const command_names[] = {
    "pen", "fill-pen", "line-width", "color", "flood", "line", "box", "polygon", "circle",
    "ellipse", "triangle", "curve", "spline", "image", "gradient", "text", "font",
    "translate", "scale", "rotate", "skew", "line-join", "line-pattern", "clip", "push",
    "pop", "reset", "anti-alias", "line-cap", "arc",
};
// Taken from the table, so the symbol array in Words and the lookup loop grow with it.
constexpr int command_count = sizeof command_names / sizeof command_names[0];

// The folded symbols of the command names and of the other words the
// dialect reads, interned once.
struct Words {
    Symbol* commands[command_count];
    Symbol *closed, *off, *false_, *none, *round, *square, *projecting, *size;
    Symbol* alignments[6];
};

// Built on the first call and kept for the rest of the process. Interning the names up front turns
// each later word test into a pointer comparison.
const Words& words() {
    static Words w = [] {
        Words v{};
        for (int k = 0; k < command_count; k++) v.commands[k] = intern(command_names[k])->folded;
        v.closed = intern("closed")->folded;
        v.off = intern("off")->folded;
        v.false_ = intern("false")->folded;
        v.none = intern("none")->folded;
        v.round = intern("round")->folded;
        v.square = intern("square")->folded;
        v.projecting = intern("projecting")->folded;
        v.size = intern("size")->folded;
        const char* align[6] = {"center", "right", "middle", "top", "bottom", "left"};
        for (int k = 0; k < 6; k++) v.alignments[k] = intern(align[k])->folded;
        return v;
    }();
    return w;
}

// Accepts the null that peek gives at the end of the block and answers false for it.
bool word_is(const Cell* v, const Symbol* folded) {
    return v && v->type == Type::Word && v->symbol->folded == folded;
}

// The index of the matching name is the enumerator's value. On false, `out` is left unset, so
// callers must test the result first.
bool command_of(const Cell& v, Command* out) {
    if (v.type != Type::Word) return false;
    const Symbol* key = v.symbol->folded;
    const Words& w = words();
    for (int k = 0; k < command_count; k++) {
        if (w.commands[k] == key) {
            *out = static_cast<Command>(k);
            return true;
        }
    }
    return false;
}

// The state of one pass over a block. `at` is the next unread element: a command peeks at an
// operand, checks it, and advances only when it takes it. The pens, widths and font size below
// start afresh for each block and are outside push, pop and reset.
struct Runner {
    ImageRec* image;
    const Series* block;
    int64_t at;  // next element
    int64_t end; // the block's tail
    Rgb pen{255, 255, 255};
    Rgb fill{255, 255, 255};
    // Set by the first fill-pen and not cleared again during the block, so closed shapes after it
    // stay filled.
    bool filling = false;
    int64_t line_width = 1;
    int64_t font_size = 12;
    // Point lists reused by every shape of the block.
    std::vector<double> xs, ys, px, py;

    const Cell* peek() const { return at < end ? block->at(at) : nullptr; }

    void run();
    // Each returns false when the drawing must end.
    bool step(Command c);
    size_t gather_pairs(bool exact);
    void box();
    void circle(double cx, double cy, double rx, double ry);
    void curve(bool spline, bool closed, size_t n);
    void image_at(const ImageRec* source, int64_t x, int64_t y, int64_t w, int64_t h);
    void gradient(Rgb top, Rgb bottom);
    bool text();
    void font(const Cell& v);
};

// Elements that are not command words are passed over one at a time. This is what lets a step
// leave an operand of the wrong type unread: the loop either skips it or, if it is a command word,
// runs it.
void Runner::run() {
    while (at < end) {
        const Cell& v = *block->at(at++);
        Command c;
        if (!command_of(v, &c)) continue;
        // A step answers false mostly when a required operand is missing at the tail, which ends
        // the whole drawing rather than that command alone.
        if (!step(c)) return;
    }
}

// Consecutive pairs from the current element, transformed into xs, ys.
size_t Runner::gather_pairs(bool exact) {
    // Clearing drops the previous shape's points but keeps the storage for this one.
    xs.clear();
    ys.clear();
    // Stops at the first element that is not a pair, which may be the next command, and leaves it
    // unread. A pair holds x in `b` and y in `c`.
    for (const Cell* v = peek(); v && v->type == Type::Pair; v = peek()) {
        double x, y;
        if (exact) {
            transform_exact(double(v->b), double(v->c), &x, &y);
        } else {
            // Integer results go back into the same double lists, so both modes share them; the
            // plain line drawing casts them to integers again.
            int64_t ix, iy;
            transform_integer(double(v->b), double(v->c), &ix, &iy);
            x = double(ix), y = double(iy);
        }
        xs.push_back(x);
        ys.push_back(y);
        at++;
    }
    return xs.size();
}

bool Runner::step(Command c) {
    // Null when the command is the last element. It does not follow `at`, so each case that
    // advances must call peek again before looking at the next operand.
    const Cell* v = peek();
    DrawState& s = g_draw_state;
    switch (c) {
    case Command::Pen:
        if (!v) return false;
        // The operand is taken whatever its type, and words are not looked up: a colour given as a
        // word, not a tuple, gives black.
        pen = colour_of(*v);
        at++;
        break;
    case Command::FillPen:
        if (!v) return false;
        fill = colour_of(*v);
        filling = true;
        at++;
        break;
    case Command::LineWidth:
        if (!v) return false;
        // A decimal is cut toward zero, so 2.9 gives 2; any other type gives a width of 1.
        line_width = v->type == Type::Integer   ? v->c
                     : v->type == Type::Decimal ? trunc_limited(v->dec)
                                                : 1;
        at++;
        break;
    case Command::Color:
        if (!v) return false;
        // Paints at once with the given colour and leaves both pens as they were.
        paint_all(image, colour_of(*v));
        at++;
        break;
    case Command::Flood:
        paint_all(image, filling ? fill : pen);
        break;
    case Command::Line: {
        if (!v) return false;
        // Smooth lines keep fractional coordinates, plain ones use the integer transform. If no
        // pair follows, nothing is drawn and the run goes on, unlike a missing operand, which ends
        // it.
        size_t n = gather_pairs(g_anti_alias);
        if (n == 0) break;
        if (g_anti_alias) {
            stroke_polyline(image, xs.data(), ys.data(), n, double(line_width), pen.r, pen.g,
                            pen.b, false);
        } else {
            // Each neighbouring pair of points makes one segment, so a single point draws nothing
            // in this mode.
            for (size_t k = 0; k + 1 < n; k++) {
                thick_line(image, int64_t(xs[k]), int64_t(ys[k]), int64_t(xs[k + 1]),
                           int64_t(ys[k + 1]), pen.r, pen.g, pen.b, line_width);
            }
        }
        break;
    }
    case Command::Box:
        box();
        break;
    case Command::Polygon: {
        if (!v) return false;
        // Polygons use exact coordinates whatever the anti-alias flag says. With fewer than three
        // points the pairs are still consumed but nothing is drawn.
        size_t n = gather_pairs(true);
        if (n < 3) break;
        // The fill goes first so that the outline lies on top of it.
        if (filling) fill_polygon(image, xs.data(), ys.data(), n, fill.r, fill.g, fill.b);
        stroke_polyline(image, xs.data(), ys.data(), n, double(line_width), pen.r, pen.g, pen.b,
                        true);
        break;
    }
    case Command::Circle:
    case Command::Ellipse: {
        double cx = 0, cy = 0, rx = 0, ry = 0;
        // The first pair is the centre, and the next value gives the radii: a pair sets them
        // separately, a number sets both. With no leading pair, `circle 50` is centred on 0x0 with
        // radius 50.
        if (v && v->type == Type::Pair) {
            cx = double(v->b), cy = double(v->c);
            at++;
            v = peek();
        }
        if (v) {
            if (v->type == Type::Pair) {
                rx = double(v->b), ry = double(v->c);
            } else if (v->type == Type::Integer) {
                rx = ry = double(v->c);
            } else if (v->type == Type::Decimal) {
                rx = ry = double(trunc_limited(v->dec));
            }
            at++;
        }
        circle(cx, cy, rx, ry);
        break;
    }
    case Command::Triangle: {
        double tx[3], ty[3];
        // Points are consumed as they are read. If the third operand is not a pair, the first two
        // are gone, nothing is drawn, and the run resumes at that third operand.
        for (int k = 0; k < 3; k++) {
            v = peek();
            if (!v) return false;
            if (v->type != Type::Pair) return true; // re-read from it
            transform_exact(double(v->b), double(v->c), &tx[k], &ty[k]);
            at++;
        }
        if (filling) fill_polygon(image, tx, ty, 3, fill.r, fill.g, fill.b);
        stroke_polyline(image, tx, ty, 3, double(line_width), pen.r, pen.g, pen.b, true);
        break;
    }
    case Command::Curve:
    case Command::Spline: {
        bool closed = false;
        if (word_is(v, words().closed)) {
            closed = true;
            at++;
            v = peek();
        }
        // An integer before the points is accepted and has no effect on the curve.
        if (v && v->type == Type::Integer) at++;
        size_t n = gather_pairs(true);
        // Two points are the least that curve can work with: its extension past an open end reads
        // the neighbour of the end point.
        if (n >= 2) curve(c == Command::Spline, closed, n);
        break;
    }
    case Command::Image: {
        if (!v) return false;
        if (v->type != Type::Image) break;
        const ImageRec* source = v->image;
        at++;
        double px0 = 0, py0 = 0;
        bool sized = false;
        int64_t sw = 0, sh = 0;
        v = peek();
        if (v && v->type == Type::Pair) {
            px0 = double(v->b), py0 = double(v->c);
            at++;
            v = peek();
            if (v && v->type == Type::Pair) {
                sized = true;
                sw = v->b, sh = v->c;
                at++;
            }
        }
        // Checked only after the position and size are consumed, so an empty image value does not
        // leave its pairs behind.
        if (!source) break;
        int64_t x, y;
        transform_integer(px0, py0, &x, &y);
        // The size follows the magnitude of the scale, so a negative scale does not mirror the
        // image: a source 40 wide with sx of -2 is drawn 80 wide.
        int64_t scaled_w = trunc_limited(source->width * std::fabs(s.sx));
        int64_t scaled_h = trunc_limited(source->height * std::fabs(s.sy));
        // An explicit size is used as given, without the scale. A height of 0 means the scaled
        // source height.
        int64_t w = sized ? sw : scaled_w;
        int64_t h = sized ? (sh == 0 ? scaled_h : sh) : scaled_h;
        // A size below 1 falls back to the source's own unscaled size. With a scale of 0, for
        // instance, scaled_w is 0 and the image is drawn at its original width.
        if (w < 1) w = source->width;
        if (h < 1) h = source->height;
        image_at(source, x, y, limit_int(w), limit_int(h));
        break;
    }
    case Command::Gradient: {
        // The pens are the defaults: pen at the top, fill at the bottom. A leading pair is passed
        // over, and a single colour replaces only the top one.
        Rgb top = pen, bottom = fill;
        if (v && v->type == Type::Pair) {
            at++;
            v = peek();
        }
        if (v) {
            top = colour_of(*v);
            at++;
            v = peek();
            if (v) {
                bottom = colour_of(*v);
                at++;
            }
        }
        gradient(top, bottom);
        break;
    }
    case Command::Text:
        return text();
    case Command::Font:
        if (!v) return false;
        font(*v);
        at++;
        break;
    case Command::Translate:
        if (!v) return false;
        if (v->type != Type::Pair) break;
        // Replaces the offset rather than adding to it: `translate 10x0` given twice leaves tx at
        // 10. Scale and rotate replace their values in the same way.
        s.tx = double(v->b), s.ty = double(v->c);
        at++;
        break;
    case Command::Scale:
        if (!v) return false;
        if (v->type == Type::Pair) {
            s.sx = double(v->b), s.sy = double(v->c);
        } else if (v->type == Type::Integer) {
            s.sx = s.sy = double(v->c);
        } else if (v->type == Type::Decimal) {
            s.sx = s.sy = double(trunc_limited(v->dec));
        } else {
            s.sx = s.sy = 1;
        }
        at++;
        break;
    case Command::Rotate:
        if (!v) return false;
        s.angle = v->type == Type::Integer   ? double(v->c)
                  : v->type == Type::Decimal ? double(trunc_limited(v->dec))
                                             : 0;
        at++;
        break;
    case Command::Skew:
    case Command::LineJoin:
    case Command::LinePattern:
        if (!v) return false;
        at++;
        break;
    case Command::Clip:
        // Both pairs are optional. With none, clipping is switched on with the bounds already in
        // the state; with one, only the left and top bounds change. The second pair is a size
        // added to the corner, so `clip 10x10 20x20` sets the bounds to 10 and 30. The transform
        // is not applied.
        if (v && v->type == Type::Pair) {
            s.clip_x0 = clip_bound(v->b), s.clip_y0 = clip_bound(v->c);
            at++;
            v = peek();
            if (v && v->type == Type::Pair) {
                s.clip_x1 = clip_bound(s.clip_x0 + clip_bound(v->b));
                s.clip_y1 = clip_bound(s.clip_y0 + clip_bound(v->c));
                at++;
            }
        }
        s.clip = true;
        break;
    case Command::Push:
        // With all 32 entries in use a push is dropped without notice, and a later pop then brings
        // back the last state that was saved.
        if (g_depth < stack_limit) g_stack[g_depth++] = s;
        break;
    case Command::Pop:
        if (g_depth > 0) {
            // The assignment below replaces the whole state block, so the current line cap is set
            // aside and put back.
            int cap = s.line_cap;
            s = g_stack[--g_depth];
            s.line_cap = cap;
        }
        break;
    case Command::Reset:
        reset_state();
        break;
    case Command::AntiAlias:
        if (!v) return false;
        // Takes a logic value or a word. The words off, false and none switch smoothing off; every
        // other word switches it on.
        if (v->type == Type::Logic) {
            g_anti_alias = v->c != 0;
        } else if (v->type == Type::Word) {
            const Words& w = words();
            const Symbol* key = v->symbol->folded;
            g_anti_alias = !(key == w.off || key == w.false_ || key == w.none);
        } else {
            // Leaves the operand unread, so the run loop looks at it next.
            break; // re-read
        }
        at++;
        break;
    case Command::LineCap: {
        if (!v) return false;
        if (v->type != Type::Word) break;
        const Words& w = words();
        const Symbol* key = v->symbol->folded;
        s.line_cap = key == w.round                             ? CapRound
                     : (key == w.square || key == w.projecting) ? CapSquare
                                                                : CapButt;
        at++;
        break;
    }
    case Command::Arc:
        for (int k = 0; k < 6; k++) {
            v = peek();
            if (!v || !(v->type == Type::Pair || v->type == Type::Word ||
                        v->type == Type::Integer || v->type == Type::Decimal)) {
                break;
            }
            at++;
        }
        break;
    }
    return true;
}

// A missing pair counts as 0x0. All four corners are transformed separately, so a rotated box is
// filled and outlined as a general four-sided shape.
void Runner::box() {
    int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const Cell* v = peek();
    if (v && v->type == Type::Pair) {
        x1 = v->b, y1 = v->c;
        at++;
        v = peek();
        if (v && v->type == Type::Pair) {
            x2 = v->b, y2 = v->c;
            at++;
        }
    }
    // The corners go round the box in order, so corner k and corner (k + 1) % 4 always share an
    // edge; both the fill and the outline depend on this.
    int64_t cx[4], cy[4];
    transform_integer(double(x1), double(y1), &cx[0], &cy[0]);
    transform_integer(double(x2), double(y1), &cx[1], &cy[1]);
    transform_integer(double(x2), double(y2), &cx[2], &cy[2]);
    transform_integer(double(x1), double(y2), &cx[3], &cy[3]);
    if (filling) {
        int64_t min_y = std::min({cy[0], cy[1], cy[2], cy[3]});
        int64_t max_y = std::max({cy[0], cy[1], cy[2], cy[3]});
        // Only rows inside the image are scanned, so a huge box costs no more than the image's
        // height.
        int64_t first = std::max<int64_t>(0, min_y);
        int64_t last = std::min<int64_t>(image->height - 1, max_y);
        for (int64_t row = first; row <= last; row++) {
            int64_t cross[4];
            int n = 0;
            for (int k = 0; k < 4; k++) {
                int64_t xa = cx[k], ya = cy[k], xb = cx[(k + 1) % 4], yb = cy[(k + 1) % 4];
                // Each edge includes its upper end and excludes its lower one. Where two edges
                // meet, the row gets an even number of crossings, so they pair up below. A
                // horizontal edge never matches, which keeps yb - ya from being zero. A box from y
                // 10 to 20 is filled on rows 10 to 19, and row 20 is left to the outline.
                if ((ya <= row && row < yb) || (yb <= row && row < ya)) {
                    // The fraction of the way down the edge. From (0, 0) to (10, 20), row 5 gives
                    // t = 0.25 and x = 2.5, which rounds to 3.
                    double t = double(row - ya) / double(yb - ya);
                    cross[n++] = trunc_limited(std::round(t * double(xb - xa) + double(xa)));
                }
            }
            // Sorted left to right, each two crossings bound one inside stretch. Four edges give
            // at most four crossings, the size of the array.
            std::sort(cross, cross + n);
            for (int k = 0; k + 1 < n; k += 2) paint_span(image, cross[k], cross[k + 1], row, fill);
        }
    }
    for (int k = 0; k < 4; k++) {
        thick_line(image, cx[k], cy[k], cx[(k + 1) % 4], cy[(k + 1) % 4], pen.r, pen.g, pen.b,
                   line_width);
    }
}

// The transform moves the centre, but only the scale reaches the radii, so the axes of an ellipse
// stay level and upright under rotation. The smooth mode builds a polygon; the plain mode works
// row by row.
void Runner::circle(double x, double y, double radius_x, double radius_y) {
    const DrawState& s = g_draw_state;
    if (g_anti_alias) {
        double cx, cy;
        transform_exact(x, y, &cx, &cy);
        double rx = std::fabs(radius_x * s.sx), ry = std::fabs(radius_y * s.sy);
        double larger = 2 * std::max(rx, ry);
        // The number of polygon points is twice the larger radius, held between 32 and 720: radius
        // 10 gives 32, 100 gives 200, 1000 gives 720. The negated comparison also sends NaN to 32.
        int n = !(larger >= 32) ? 32 : (larger > 720 ? 720 : int(larger));
        xs.resize(n);
        ys.resize(n);
        for (int k = 0; k < n; k++) {
            double a = 2 * M_PI * k / n;
            xs[k] = cx + rx * std::cos(a);
            ys[k] = cy + ry * std::sin(a);
        }
        if (filling) {
            // A filled smooth circle has its edge stroked in the fill colour, so the pen does not
            // show on it.
            fill_polygon(image, xs.data(), ys.data(), n, fill.r, fill.g, fill.b);
            stroke_polyline(image, xs.data(), ys.data(), n, double(line_width), fill.r, fill.g,
                            fill.b, true);
        } else {
            stroke_polyline(image, xs.data(), ys.data(), n, double(line_width), pen.r, pen.g,
                            pen.b, true);
        }
        return;
    }
    int64_t cx, cy;
    transform_integer(x, y, &cx, &cy);
    // A negative radius becomes 0 here, whereas the smooth mode above uses its magnitude.
    int64_t rx = std::max<int64_t>(0, trunc_limited(radius_x * std::fabs(s.sx)));
    int64_t ry = std::max<int64_t>(0, trunc_limited(radius_y * std::fabs(s.sy)));
    // Only the rows that meet the image: a huge radius costs no more than
    // the image's height.
    int64_t from = std::max(-ry, -cy), to = std::min(ry, int64_t(image->height) - 1 - cy);
    for (int64_t dy = from; dy <= to; dy++) {
        // Half the width of the ellipse on this row. With rx 50, ry 10 and dy 6, f is 0.64, its
        // root 0.8, and h is 40. When ry is 0 the division is skipped and h stays 0.
        int64_t h = 0;
        if (ry > 0) {
            double f = 1 - double(dy) * double(dy) / (double(ry) * double(ry));
            h = trunc_limited(std::sqrt(f < 0 ? 0 : f) * double(rx));
        }
        if (filling) paint_span(image, cx - h, cx + h, cy + dy, fill);
        set_pixel(image, cx - h, cy + dy, pen.r, pen.g, pen.b);
        set_pixel(image, cx + h, cy + dy, pen.r, pen.g, pen.b);
    }
    paint_span(image, cx - rx, cx + rx, cy - ry, pen);
    paint_span(image, cx - rx, cx + rx, cy + ry, pen);
}

// Works in three ways. An open curve of 3 or 4 points is a single Bezier curve; other curves run
// through every point as Catmull-Rom segments; a spline joins quadratic pieces at the midpoints
// between points. Each fills xs and ys with samples that are then stroked as one polyline. The
// count must be at least 2.
void Runner::curve(bool spline, bool closed, size_t count) {
    // The control points move to px, py; xs, ys take the samples.
    px.assign(xs.begin(), xs.end());
    py.assign(ys.begin(), ys.end());
    xs.clear();
    ys.clear();
    const int64_t n = int64_t(count);
    // Control point k, for indices that may run past either end. An open curve invents a point
    // there by mirroring: with first points at x 10 and 30, the one before them is at -10.
    auto point = [&](int64_t k, double* x, double* y) {
        if (closed) {
            // A closed curve wraps round. The remainder of a negative number is negative, so n is
            // added before the second one: with n = 5, k = -1 gives 4.
            k = ((k % n) + n) % n;
        } else if (k < 0) {
            *x = 2 * px[0] - px[1], *y = 2 * py[0] - py[1];
            return;
        } else if (k >= n) {
            *x = 2 * px[n - 1] - px[n - 2], *y = 2 * py[n - 1] - py[n - 2];
            return;
        }
        *x = px[k], *y = py[k];
    };
    if (!spline && !closed && (n == 3 || n == 4)) {
        // Runs to 24 inclusive, so both end points are among the 25 samples and no closing sample
        // is added later.
        for (int i = 0; i <= 24; i++) {
            double t = i / 24.0, u = 1 - t;
            if (n == 3) {
                xs.push_back(u * u * px[0] + 2 * u * t * px[1] + t * t * px[2]);
                ys.push_back(u * u * py[0] + 2 * u * t * py[1] + t * t * py[2]);
            } else {
                xs.push_back(u * u * u * px[0] + 3 * u * u * t * px[1] + 3 * u * t * t * px[2] +
                             t * t * t * px[3]);
                ys.push_back(u * u * u * py[0] + 3 * u * u * t * py[1] + 3 * u * t * t * py[2] +
                             t * t * t * py[3]);
            }
        }
    } else if (!spline) {
        // A closed curve has one more segment, from the last point back to the first.
        int64_t segments = closed ? n : n - 1;
        for (int64_t k = 0; k < segments; k++) {
            double x0, y0, x1, y1, x2, y2, x3, y3;
            point(k - 1, &x0, &y0);
            point(k, &x1, &y1);
            point(k + 1, &x2, &y2);
            point(k + 2, &x3, &y3);
            // Stops short of t = 1 because the next segment starts at that same point; the end of
            // the last one is added after the branches.
            for (int i = 0; i < 24; i++) {
                double t = i / 24.0, t2 = t * t, t3 = t2 * t;
                // At t = 0 this gives x1 and at t = 1 it gives x2, so the curve passes through its
                // points; x0 and x3 only shape the slopes at the ends.
                xs.push_back(0.5 * (2 * x1 + (x2 - x0) * t + (2 * x0 - 5 * x1 + 4 * x2 - x3) * t2 +
                                    (3 * x1 - x0 - 3 * x2 + x3) * t3));
                ys.push_back(0.5 * (2 * y1 + (y2 - y0) * t + (2 * y0 - 5 * y1 + 4 * y2 - y3) * t2 +
                                    (3 * y1 - y0 - 3 * y2 + y3) * t3));
            }
        }
    } else {
        // Each point steers one quadratic piece that runs between the midpoints to its neighbours.
        // For x values 0, 10, 20 the middle piece goes from 5 to 15 with 10 as its control, so
        // inner points attract the line without necessarily lying on it.
        for (int64_t k = 0; k < n; k++) {
            double ax, ay, cx, cy, bx, by, x, y;
            point(k, &cx, &cy);
            // An open spline starts at its first point itself and, below, ends at its last, rather
            // than at a midpoint.
            if (!closed && k == 0) {
                ax = cx, ay = cy;
            } else {
                point(k - 1, &x, &y);
                ax = (x + cx) / 2, ay = (y + cy) / 2;
            }
            if (!closed && k == n - 1) {
                bx = cx, by = cy;
            } else {
                point(k + 1, &x, &y);
                bx = (cx + x) / 2, by = (cy + y) / 2;
            }
            for (int i = 0; i < 24; i++) {
                double t = i / 24.0, u = 1 - t;
                xs.push_back(u * u * ax + 2 * u * t * cx + t * t * bx);
                ys.push_back(u * u * ay + 2 * u * t * cy + t * t * by);
            }
        }
    }
    // True for every case except the single Bezier curve, which already holds its end point. The
    // condition must stay the exact opposite of the one that selects that branch.
    if (spline || (n != 3 && n != 4) || closed) {
        if (closed) {
            xs.push_back(xs[0]);
            ys.push_back(ys[0]);
        } else {
            xs.push_back(px[n - 1]);
            ys.push_back(py[n - 1]);
        }
    }
    size_t m = xs.size();
    // Open curves are not filled, even with a fill pen set. The stroke is passed as open in both
    // cases, because a closed curve already repeats its first sample at the end.
    if (closed && filling) fill_polygon(image, xs.data(), ys.data(), m, fill.r, fill.g, fill.b);
    stroke_polyline(image, xs.data(), ys.data(), m, double(line_width), pen.r, pen.g, pen.b, false);
}

// `source` scaled to w x h (nearest neighbour) with its top-left corner at
// (x, y), written opaque; only the destination pixels inside the image and
// the clip are visited.
void Runner::image_at(const ImageRec* source, int64_t x, int64_t y, int64_t w, int64_t h) {
    const DrawState& s = g_draw_state;
    int64_t left = 0, top = 0, right = image->width - 1, bottom = image->height - 1;
    if (s.clip) {
        left = std::max(left, s.clip_x0), top = std::max(top, s.clip_y0);
        right = std::min(right, s.clip_x1), bottom = std::min(bottom, s.clip_y1);
    }
    // The visible part in destination offsets, measured from the image's corner. With x = -10 and
    // a left bound of 0, j0 is 10 and the first ten columns are never visited.
    int64_t j0 = std::max<int64_t>(0, left - x), j1 = std::min<int64_t>(w - 1, right - x);
    int64_t i0 = std::max<int64_t>(0, top - y), i1 = std::min<int64_t>(h - 1, bottom - y);
    for (int64_t i = i0; i <= i1; i++) {
        // The product can exceed 64 bits, as h may be as large as 1e15. Since i is below h, the
        // row stays below the source height: with 10 source rows stretched to 25, i = 24 gives 240
        // / 25 = 9.
        int64_t row = int64_t(__int128(i) * source->height / h);
        const uint8_t* src = source->pixels + row * source->width * 4;
        uint8_t* d = image->pixels + ((y + i) * image->width + x + j0) * 4;
        for (int64_t j = j0; j <= j1; j++, d += 4) {
            const uint8_t* p = src + int64_t(__int128(j) * source->width / w) * 4;
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
            d[3] = 0;
        }
    }
}

void Runner::gradient(Rgb top, Rgb bottom) {
    int64_t h = image->height;
    for (int64_t y = 0; y < h; y++) {
        // The weight of the bottom colour, from 0 on the first row to 255 on the last: with 101
        // rows, row 50 gets 127. A single row takes the top colour and avoids dividing by zero.
        // The weight follows the full image height, so a clip cuts the gradient without squeezing
        // it.
        int u = h == 1 ? 0 : int(y * 255 / (h - 1));
        Rgb c{uint8_t((top.r * (255 - u) + bottom.r * u) / 255),
              uint8_t((top.g * (255 - u) + bottom.g * u) / 255),
              uint8_t((top.b * (255 - u) + bottom.b * u) / 255)};
        paint_span(image, 0, image->width - 1, y, c);
    }
}

bool Runner::text() {
    const Words& w = words();
    const Cell* v = peek();
    // Any number of alignment words may come first; they are passed over to reach the position or
    // the string.
    while (v && v->type == Type::Word &&
           std::find(std::begin(w.alignments), std::end(w.alignments), v->symbol->folded) !=
               std::end(w.alignments)) {
        at++;
        v = peek();
    }
    if (!v) return false;
    double x0 = 0, y0 = 0;
    if (v->type == Type::Pair) {
        // A position with nothing after it ends the drawing. The test also guarantees that the
        // peek below is not null.
        if (at + 1 >= end) return false;
        x0 = double(v->b), y0 = double(v->c);
        at++;
        v = peek();
    }
    if (v->type != Type::String) return true; // re-read
    at++;
    int64_t x, y;
    transform_integer(x0, y0, &x, &y);
    int64_t size = limit_int(font_size);
    // Turns the font size into a whole-number magnification, at least 1: size 12 gives 16 / 9 = 1,
    // size 14 gives 18 / 9 = 2.
    int64_t base = size < 5 ? 1 : (size + 4) / 9;
    double k = std::round(double(base) * std::fabs(g_draw_state.sx));
    // Capped at 8. The negated comparison sends NaN to 0 before it can reach the cast.
    int64_t scale = !(k >= 0) ? 0 : (k > 8 ? 8 : int64_t(k));
    const Series* str = v->series;
    // A string value may point part-way into its series, and the text starts from there. An index
    // past the tail is held at the length, which gives an empty text.
    int64_t from = std::clamp<int64_t>(v->index, 0, str->length);
    Rgb c = filling ? fill : pen;
    bitmap_text(image, x, y, str->chars() + from, size_t(str->length - from), scale, c.r, c.g,
                c.b);
    v = peek();
    // A block straight after the string is consumed without being read, so words inside it are not
    // taken as commands.
    if (v && v->type == Type::Block) at++;
    return true;
}

// Accepts a size directly, a block with a `size:` entry, or a word whose value is an object with a
// size field. Anything else leaves the current size unchanged.
void Runner::font(const Cell& v) {
    const Symbol* size = words().size;
    if (v.type == Type::Integer) {
        font_size = v.c;
    } else if (v.type == Type::Block) {
        const Series* s = v.series;
        // Stops one short of the end so that a value always follows the set-word. The scan does
        // not stop at a match, so the last `size:` followed by an integer wins.
        for (int64_t k = std::max<int64_t>(v.index, 0); k + 1 < s->length; k++) {
            const Cell* e = s->at(k);
            const Cell* next = s->at(k + 1);
            if (e->type == Type::SetWord && e->symbol->folded == size &&
                next->type == Type::Integer) {
                font_size = next->c;
            }
        }
    } else if (v.type == Type::Word) {
        const Cell* value = dialect_word_value(v);
        if (value && value->type == Type::Object) {
            const Cell* field = context_find(value->context, size);
            if (field && field->type == Type::Integer) font_size = field->c;
        }
    }
}

// A pair creates a new image of that size, while an existing image is drawn on in place. Any other
// value, or an image cell without an image, is returned unchanged.
void native_draw(Cell& out, Cell* args, int count) {
    Cell target = args[0];
    if (target.type == Type::Pair) {
        target = make_image_value(target.b, target.c);
    } else if (target.type != Type::Image || !target.image) {
        out = target;
        return;
    }
    // Without a second argument the commands are none, so run_draw_block resets the shared state
    // and draws nothing.
    run_draw_block(target.image, count > 1 ? args[1] : make_none());
    out = target;
}

const NativeBinding bindings[] = {
    {"draw", native_draw},
};

} // namespace

// A word's value: the word's own context chain, else the current context
// chain, else the root context.
const Cell* dialect_word_value(const Cell& word) {
    const Cell* slot = word.binding ? context_find_chain(word.binding, word.symbol) : nullptr;
    if (!slot) slot = context_find_chain(g_eval.current, word.symbol);
    if (!slot) slot = context_find(g_eval.root, word.symbol);
    // Null when none of the contexts holds the word, so callers must test the result.
    return slot;
}


void run_draw_block(ImageRec* image, const Cell& commands) {
    // Comes before the checks, so even a call that draws nothing leaves the shared drawing state
    // at its defaults.
    reset_state();
    if (!image || commands.type != Type::Block) return;
    Runner runner;
    runner.image = image;
    runner.block = commands.series;
    // The tail is read once here and bounds every later peek. Drawing starts at the block value's
    // own index, so one positioned part-way skips what lies before it, and one at or past the tail
    // runs nothing.
    runner.end = commands.series->length;
    runner.at = std::max<int64_t>(commands.index, 0);
    runner.run();
}

NativeGroup draw_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
