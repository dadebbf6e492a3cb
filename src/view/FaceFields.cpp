// Face field readers shared by the painter and the text natives.
#include "view/FaceFields.h"

#include <algorithm>

#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "text/Molder.h"

namespace tovan {

namespace {

// Interns a name and returns its folded symbol, the form is_word_named compares by address.
Symbol* folded(const char* name) { return intern(name)->folded; }

} // namespace

// The table is built once, on the first call, and shared by reference afterwards. A member added
// to FaceWords also needs a line here: the value initialisation leaves it null otherwise.
const FaceWords& face_words() {
    static const FaceWords words = [] {
        FaceWords w{};
        w.offset = folded("offset");
        w.size = folded("size");
        w.text = folded("text");
        w.pane = folded("pane");
        w.color = folded("color");
        w.image = folded("image");
        w.effect = folded("effect");
        w.edge = folded("edge");
        w.font = folded("font");
        w.para = folded("para");
        w.feel = folded("feel");
        w.visible = folded("visible?");
        w.redraw = folded("redraw");
        w.draw = folded("draw");
        w.name = folded("name");
        w.style = folded("style");
        w.align = folded("align");
        w.valign = folded("valign");
        w.shadow = folded("shadow");
        w.origin = folded("origin");
        w.margin = folded("margin");
        w.tabs = folded("tabs");
        w.wrap = folded("wrap?");
        w.fit = folded("fit");
        w.tile = folded("tile");
        w.tile_view = folded("tile-view");
        w.colorize = folded("colorize");
        w.gradient = folded("gradient");
        w.arrow = folded("arrow");
        w.rotate = folded("rotate");
        w.bold = folded("bold");
        w.italic = folded("italic");
        w.underline = folded("underline");
        w.center = folded("center");
        w.right = folded("right");
        w.middle = folded("middle");
        w.bottom = folded("bottom");
        w.start = folded("start");
        w.num_chars = folded("num-chars");
        return w;
    }();
    return words;
}

// Returning none for a non-object lets callers chain lookups, such as a face's font and then its
// colour, without testing each step.
Cell face_field(const Cell& object, const Symbol* name) {
    if (object.type != Type::Object) return make_none();
    const Cell* slot = context_find(object.context, name);
    return slot ? *slot : make_none();
}

// The outputs are written only on success, so a caller can load its defaults first and ignore the
// result.
bool field_pair(const Cell& object, const Symbol* name, int64_t* x, int64_t* y) {
    Cell v = face_field(object, name);
    if (v.type != Type::Pair) return false;
    *x = v.b;
    *y = v.c;
    return true;
}

// As in field_pair, rgb keeps the caller's values when the field is not a tuple. A two-component
// tuple 10.20 gives 10, 20, 0.
bool field_colour(const Cell& object, const Symbol* name, uint8_t rgb[3]) {
    Cell v = face_field(object, name);
    if (v.type != Type::Tuple) return false;
    const uint8_t* t = v.tuple_bytes();
    // A tuple shorter than three components reads its missing ones as 0.
    for (int k = 0; k < 3; k++) rgb[k] = k < v.count ? t[k] : 0;
    return true;
}

// The second argument must already be folded, as the entries of face_words() are. A plain word and
// a lit-word both match; any other type fails before its symbol is read.
bool is_word_named(const Cell& v, const Symbol* folded_name) {
    return (v.type == Type::Word || v.type == Type::LitWord) && v.symbol->folded == folded_name;
}

std::string face_text(const Cell& face) {
    Cell v = face_field(face, face_words().text);
    switch (v.type) {
    case Type::None:
    case Type::Unset:
        return std::string();
    case Type::String:
    case Type::File:
    case Type::Url:
    case Type::Email:
    case Type::Issue:
    case Type::Tag: {
        const Series* s = v.series;
        // The index may lie past the tail if the series has become shorter. With index 5 and
        // length 3 this gives 3, and the text is empty.
        int64_t from = std::clamp<int64_t>(v.index, 0, s->length);
        return std::string(s->chars() + from, size_t(s->length - from));
    }
    default: {
        std::string formed = mold_text(v, MoldMode::Form);
        // The cut counts bytes of the formed string and applies only to this branch; the text
        // types above are returned at full length.
        if (formed.size() > 511) formed.resize(511);
        return formed;
    }
    }
}

// Trace lines pass in whatever a field held, so a missing size or offset prints as a question
// mark.
std::string pair_text(const Cell& v) {
    return v.type == Type::Pair ? mold_text(v) : std::string("?");
}

} // namespace tovan
