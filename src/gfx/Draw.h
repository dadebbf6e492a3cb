// The draw dialect: a block of vector commands rendered into an image with
// the raster primitives. The dialect never raises: words that are not
// commands and other values are skipped, wrong argument types fall back to
// defaults, and a command whose arguments run past the end of the block
// ends the drawing.
#pragma once

#include "core/Cell.h"
#include "gfx/Image.h"
#include "natives/Native.h"

namespace tovan {

// Resets the draw state (transform, clip, push stack, anti-aliasing on,
// butt caps), then runs `commands` from its index into `image` when it is a
// block. Face painting and face-to-image conversion call this too.
void run_draw_block(ImageRec* image, const Cell& commands);

// A word's value as the drawing dialects see it: the word's own context
// chain, else the current context chain, else the root context; null when
// none holds it.
const Cell* dialect_word_value(const Cell& word);

// The `draw` native.
NativeGroup draw_natives();

} // namespace tovan
