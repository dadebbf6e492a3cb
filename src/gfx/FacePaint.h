// Off-screen face painting: a face and its sub-faces rendered into a new
// image without any window, for `to image!` of a face.
#pragma once

#include "core/Cell.h"
#include "gfx/Image.h"

namespace tovan {

// Faces nested this deep are not rendered (the nine-level limit).
constexpr int face_depth_limit = 9;

// The work one rendering of a face tree may spend, counted in pixels with a
// fixed charge per face: panes that share faces can reach a number of faces
// exponential in the nesting depth. Faces beyond it are left out. The window
// painter keeps the same account.
struct FaceWorkBudget {
    static constexpr int64_t limit = int64_t(1) << 28;
    static constexpr int64_t face_charge = 2048;
    int64_t spent = 0;
    // Charges a face of `pixels` pixels; false, charging nothing, when that
    // would pass the limit.
    bool take(int64_t pixels) {
        const int64_t cost = pixels + face_charge;
        if (spent + cost > limit) return false;
        spent += cost;
        return true;
    }
};

// The draw block of a face's effect: after the first `draw` word of a block
// that is followed by a block (or by a word, get-word or lit-word whose value
// is one), or the `draw` field of an effect object; none otherwise.
Cell face_draw_block(const Cell& effect);

enum class FaceImageResult { Done, NotAFace, TooLarge };

// Renders `face` into a new image: its size (or its image's size for
// components below 1), colour, image with the colorize effect, draw block,
// one-pixel edge, centred bitmap text and the sub-faces of its pane at
// their offsets. Stores the image in `out` and returns Done; NotAFace for a
// value that is not an object; TooLarge when the face's size exceeds the
// image limit. Sub-faces that cannot be rendered (too large, nested too
// deep, already being rendered further up the same pane chain, or beyond
// the work one conversion may spend) are left out of their parent.
FaceImageResult face_to_image(const Cell& face, Cell* out);

} // namespace tovan
