// The character-width model and the four text natives. Positions count
// characters from the face text's index; a position handed back is the face
// text's own series at that index.
#include "view/TextMetrics.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "view/FaceFields.h"

namespace tovan {

namespace {

// Widths of codes 32-126 at sizes below 20 (in twelfths of the size) and
// from 20 up (in twenty-fourths).
const uint8_t small_widths[95] = {
    5,  5,  6,  9,  9,  13, 10, 4, 6, 6, 7,  9, 5, 6,  5,  5,  9, 9,  9, 9, 9,  9, 9, 9,
    9,  9,  5,  5,  9,  9,  9,  9, 14, 10, 10, 11, 11, 10, 9, 11, 11, 5, 8,  10, 9, 12, 11, 11,
    10, 11, 11, 10, 9,  11, 10, 13, 10, 10, 9,  5, 5, 5,  8,  9,  6, 9,  9, 8, 9,  9, 5, 9,
    9,  5,  5,  8,  5,  12, 9,  9,  9,  9,  6,  8, 5, 9,  8,  11, 8, 8,  8, 6, 5,  6, 9};
// Both tables are indexed by the character code minus 32. 'A' is code 65, entry 33: 10 twelfths in
// the small table and 19 twenty-fourths here, so it measures 10 pixels at size 12 and 19 at size
// 24.
const uint8_t large_widths[95] = {
    9,  10, 13, 15, 15, 23, 19, 8,  10, 10, 11, 16, 9,  10, 9,  9,  15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 10, 10, 16, 16, 16, 17, 25, 19, 19, 19, 19, 18, 17, 21, 19, 9,  15, 19, 17, 22, 19, 21,
    18, 21, 19, 18, 17, 19, 18, 25, 18, 18, 17, 10, 9,  10, 16, 15, 10, 15, 17, 15, 17, 15, 10, 17,
    17, 9,  9,  15, 9,  23, 17, 17, 17, 17, 11, 15, 10, 17, 15, 21, 15, 15, 14, 11, 9,  11, 16};

// Sizes beyond this are measured as this (keeps every product in range).
constexpr int64_t max_model_size = int64_t(1) << 31;

// Only `text` is lowered, so `word` must be given in lower case. The cast to uint8_t keeps bytes
// above 127 from reaching tolower as negative values.
bool contains_folded(const std::string& text, const char* word) {
    std::string lower(text);
    for (char& ch : lower) ch = char(std::tolower(uint8_t(ch)));
    return lower.find(word) != std::string::npos;
}

// The face text when it is a string: its series and the span from its index.
struct FaceText {
    // While this is false the length stays 0 and `chars` null, so a loop over the characters runs
    // zero times. size-text relies on that instead of testing the flag.
    bool present = false;
    Cell value{};
    const char* chars = nullptr;
    int64_t length = 0;
};

FaceText string_text(const Cell& face) {
    FaceText t;
    t.value = face_field(face, face_words().text);
    if (t.value.type != Type::String) return t;
    const Series* s = t.value.series;
    // The cell's index may lie outside the series, so it is clamped before the pointer and length
    // are made from it. Index 9 in a series of 5 gives position 5 and an empty span.
    int64_t from = std::clamp<int64_t>(t.value.index, 0, s->length);
    t.present = true;
    t.chars = s->chars() + from;
    t.length = s->length - from;
    // The clamped index is written back because the natives add character offsets to it to build
    // the positions they hand back.
    t.value.index = from;
    return t;
}

// para/origin plus font/offset, each counted only when a pair.
void text_origin(const Cell& face, int64_t* x, int64_t* y) {
    const FaceWords& w = face_words();
    *x = *y = 0;
    int64_t px, py;
    if (field_pair(face_field(face, w.para), w.origin, &px, &py)) *x += px, *y += py;
    if (field_pair(face_field(face, w.font), w.offset, &px, &py)) *x += px, *y += py;
}

// Bounds a value from a face or an argument to 2^40 either way, so that adding or subtracting a
// few of them cannot overflow 64 bits.
int64_t limited(int64_t v) {
    const int64_t bound = int64_t(1) << 40;
    return std::clamp(v, -bound, bound);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Measures the text in one pass, tracking the width of the current line, the widest finished line
// and the line count. A face without a string text gives width 0 and the height of one line.
void native_size_text(Cell& out, Cell* args, int) {
    const Cell& face = args[0];
    const FaceWords& w = face_words();
    const TextModel model = text_model(face);
    FaceText text = string_text(face);

    Cell para = face_field(face, w.para);
    Cell wrap = face_field(para, w.wrap);
    int64_t sx, sy;
    // Wrapping needs a para object, a wrap field that is logic true, and a size pair wider than 8.
    // Otherwise only line feeds end a line.
    bool wrapping = para.type == Type::Object && wrap.type == Type::Logic && wrap.c != 0 &&
                    field_pair(face, w.size, &sx, &sy) && sx > 8;
    int64_t room = 0;
    if (wrapping) {
        int64_t ox = 0, oy = 0, mx = 0, my = 0;
        field_pair(para, w.origin, &ox, &oy);
        field_pair(para, w.margin, &mx, &my);
        // The room is the face width less origin and margin, never under 16: a width of 200 with
        // origin 2 and margin 2 leaves 196.
        room = std::max<int64_t>(limited(sx) - limited(ox) - limited(mx), 16);
    }
    Cell tabs = face_field(para, w.tabs);
    const int64_t tab = tabs.type == Type::Integer && tabs.c > 0 ? std::min(tabs.c, max_model_size) : 40;

    // t: width of the current line; u: widest finished line. Wrapping breaks
    // the way the painter does: before the last space of the current line,
    // moving the word after it (with its width) to the next line, or before
    // the current character, and a new line skips the spaces it starts with.
    int64_t t = 0, u = 0, lines = 1;
    // `last_space` is the latest break point on the current line, -1 when there is none, and tabs
    // count as one too. `before_space` is the line's width just before it, which becomes the
    // finished width if the line breaks there.
    int64_t line_start = 0, last_space = -1, before_space = 0;
    bool skipping = false;
    for (int64_t i = 0; i < text.length; i++) {
        const uint8_t c = uint8_t(text.chars[i]);
        // A feed met while skipping ends the wrapped line itself, so clearing `skipping` here
        // keeps that break from being counted twice.
        if (c == '\n') {
            u = std::max(u, t);
            t = 0;
            lines++;
            line_start = i + 1, last_space = -1, skipping = false;
            continue;
        }
        // A break at a space counts its new line only when a character other than a space or tab
        // arrives, so spaces at the very end of the text add no line.
        if (skipping) {
            // Spaces at a break end the line; the next text starts a new one.
            if (is_blank(char(c))) continue;
            skipping = false;
            lines++;
            line_start = i;
        }
        if (c == '\t') {
            before_space = t, last_space = i;
            // Moves to the next multiple of the tab width, always forward: with 40, a width of 45
            // goes to 80 and 80 goes to 120. The room is not tested here; the character after the
            // tab does that.
            t = tab * (t / tab + 1);
            continue;
        }
        const int64_t cw = model.width(c);
        // The first character of a line counts in full and is not tested against the room, so each
        // line takes at least one character however narrow the face is.
        if (t <= 0) {
            if (c == ' ') before_space = t, last_space = i;
            t += std::max<int64_t>(cw, 0);
            continue;
        }
        // Later characters count 2 pixels less, as in run_width: at size 12 'A' is 10 wide, so
        // "AA" is 10 + 8 = 18. The two sums must stay alike, since a moved word is measured with
        // run_width.
        const int64_t next = t + std::max<int64_t>(cw - 2, 0);
        if (!wrapping || next <= room) {
            if (c == ' ') before_space = t, last_space = i;
            t = next;
            continue;
        }
        if (c == ' ') {
            u = std::max(u, t);
            t = 0;
            skipping = true;
        } else if (last_space > line_start) {
            // The break must lie after the line's first character, or the finished line would be
            // empty. The word behind it is measured afresh, up to and including the current
            // character, because its first character now counts in full.
            lines++;
            u = std::max(u, before_space);
            line_start = last_space + 1;
            t = model.run_width(text.chars + line_start, size_t(i - line_start + 1));
        } else {
            // With no usable break point the line ends before the current character, which opens
            // the next line at its full width.
            lines++;
            u = std::max(u, t);
            t = cw;
            line_start = i;
        }
        // The remembered break point belongs to the line just finished and must not be used for
        // the new one.
        last_space = -1;
    }
    // The last line has not been folded into `u` yet, hence the final maximum.
    out = make_pair(std::max(t, u), limited(model.line_height() * lines));
}

// Sets (or adds) a field of an object.
void set_field(const Cell& object, const char* name, const Cell& value) {
    // The object's context is used unchecked, so the caller must have made sure that the cell is
    // an object.
    context_set(object.context, intern(name), value);
}

void native_textinfo(Cell& out, Cell* args, int) {
    out = make_none();
    const Cell& face = args[0];
    const Cell& info = args[1];
    const Cell& line = args[2];
    FaceText text = string_text(face);
    if (!text.present || info.type != Type::Object) return;
    int64_t number = 0;
    if (line.type == Type::Integer) number = line.c;
    else if (line.type == Type::String && line.series == text.value.series) number = line.index;

    // Skips `number` line feeds; 0 is the first line. When the text has fewer, `start` stays
    // behind the last feed and the last line is described: "a\nb" with 5 gives start 2.
    int64_t start = 0;
    if (number >= 1) {
        int64_t feeds = 0;
        for (int64_t i = 0; i < text.length && feeds < number; i++) {
            if (text.chars[i] == '\n') feeds++, start = i + 1;
        }
    }
    int64_t end = start;
    while (end < text.length && text.chars[end] != '\n') end++;
    const TextModel model = text_model(face);
    // The position shares the face text's series and differs only in its index.
    Cell at = text.value;
    at.index = text.value.index + start;
    int64_t ox, oy;
    text_origin(face, &ox, &oy);
    set_field(info, "start", at);
    set_field(info, "num-chars", make_integer(end - start));
    set_field(info, "offset", make_pair(ox, oy));
    set_field(info, "size",
              make_pair(model.full_width(text.chars + start, size_t(end - start)),
                        model.line_height()));
}

// Turns a point into a text position: y picks the line by counting feeds, then x is matched
// against the summed full widths along that line.
void native_offset_to_caret(Cell& out, Cell* args, int) {
    const Cell& face = args[0];
    FaceText text = string_text(face);
    if (!text.present) {
        out = face_field(face, face_words().text);
        return;
    }
    const TextModel model = text_model(face);
    int64_t x = 0, y = 0, ox, oy;
    if (args[1].type == Type::Pair) x = limited(args[1].b), y = limited(args[1].c);
    text_origin(face, &ox, &oy);
    y -= limited(oy);
    // Points above the text origin count as the first line. The model's size is at least 1, which
    // gives a line height of at least 1, so the divisor is never 0. At size 12 the height is 14,
    // and y 30 skips two lines.
    int64_t skip = std::max<int64_t>(y, 0) / model.line_height();
    int64_t i = 0;
    for (; i < text.length && skip > 0; i++) {
        if (text.chars[i] == '\n') skip--;
    }
    const int64_t target = x - limited(ox);
    int64_t sum = 0;
    for (; i < text.length && text.chars[i] != '\n'; i++) {
        const int64_t cw = model.width(uint8_t(text.chars[i]));
        // The caret goes before a character when the point lies left of its middle: for one 10
        // wide, 4 lands before it and 5 after it. A point past the line's end stops at the feed.
        if (target < sum + cw / 2) break;
        sum += cw;
    }
    out = text.value;
    out.index = text.value.index + i;
}

void native_caret_to_offset(Cell& out, Cell* args, int) {
    const Cell& face = args[0];
    FaceText text = string_text(face);
    if (!text.present) {
        out = make_pair(0, 0);
        return;
    }
    int64_t ox, oy;
    text_origin(face, &ox, &oy);
    const Cell& at = args[1];
    int64_t position;
    // A string position counts from the face text's index and must be in the same series; an
    // integer is 1-based. Either may fall outside the text and is clamped below.
    if (at.type == Type::String && at.series == text.value.series) position = at.index - text.value.index;
    else if (at.type == Type::Integer) position = at.c - 1;
    else {
        out = make_pair(ox, oy);
        return;
    }
    position = std::clamp<int64_t>(position, 0, text.length);
    const TextModel model = text_model(face);
    int64_t line = 0, line_start = 0;
    // Feeds before the position decide its line, so a caret standing on a feed still belongs to
    // the line that feed ends.
    for (int64_t i = 0; i < position; i++) {
        if (text.chars[i] == '\n') line++, line_start = i + 1;
    }
    // Uses the full widths that offset-to-caret sums, so that the two natives agree on where a
    // character starts.
    const int64_t x = model.full_width(text.chars + line_start, size_t(position - line_start));
    out = make_pair(limited(x + ox), limited(line * model.line_height() + oy));
}

const NativeBinding bindings[] = {
    {"size-text", native_size_text},
    {"textinfo", native_textinfo},
    {"offset-to-caret", native_offset_to_caret},
    {"caret-to-offset", native_caret_to_offset},
};

} // namespace

// Scales a table entry by the size and rounds to the nearest pixel by adding half the divisor.
// Fixed pitch at size 12 gives (84 + 6) / 12 = 7.
int64_t TextModel::width(uint8_t c) const {
    if (fixed) return (7 * size + 6) / 12;
    if (size < 20) {
        // Codes outside 32-126 never index the table; they take 6 twelfths here and 14
        // twenty-fourths at the larger sizes.
        const int64_t small = c >= 32 && c <= 126 ? small_widths[c - 32] : 6;
        return (size * small + 6) / 12;
    }
    const int64_t large = c >= 32 && c <= 126 ? large_widths[c - 32] : 14;
    return (size * large + 12) / 24;
}

int64_t TextModel::run_width(const char* text, size_t length) const {
    if (length == 0) return 0;
    int64_t sum = width(uint8_t(text[0]));
    for (size_t i = 1; i < length; i++) sum += std::max<int64_t>(width(uint8_t(text[i])) - 2, 0);
    return sum;
}

int64_t TextModel::full_width(const char* text, size_t length) const {
    int64_t sum = 0;
    for (size_t i = 0; i < length; i++) sum += width(uint8_t(text[i]));
    return sum;
}

int64_t TextModel::line_height() const {
    // Rounded like the widths: size 12 gives 14 and size 24 gives 27.
    return size < 20 ? (14 * size + 6) / 12 : (27 * size + 12) / 24;
}

TextModel text_model(const Cell& face) {
    const FaceWords& w = face_words();
    TextModel model;
    Cell font = face_field(face, w.font);
    Cell size = face_field(font, w.size);
    if (size.type == Type::Integer && size.c > 0) model.size = std::min(size.c, max_model_size);
    Cell name = face_field(font, w.name);
    if (name.type == Type::String) {
        const Series* s = name.series;
        // The name is read from its own index on, clamped to the series, so characters before the
        // index do not influence the pitch.
        int64_t from = std::clamp<int64_t>(name.index, 0, s->length);
        std::string text(s->chars() + from, size_t(s->length - from));
        model.fixed = contains_folded(text, "courier") || contains_folded(text, "fixed") ||
                      contains_folded(text, "mono");
    }
    return model;
}

NativeGroup text_metric_natives() {
    return {bindings, int(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
