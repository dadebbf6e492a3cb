// Off-screen face painting: a face and its sub-faces rendered into a new
// image without any window, for `to image!` of a face.
#pragma once

#include "core/Cell.h"
#include "gfx/Image.h"

namespace tovan {

// Faces nested this deep are not rendered (the nine-level limit).
constexpr int face_depth_limit = 9;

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
