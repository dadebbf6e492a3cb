// The face painter: paints a face and, recursively, its sub-faces onto a
// surface, each in its own coordinates and clipped to its own rectangle, in
// a fixed order: effect scan, backdrop, colour, gradient, arrow, draw block,
// edge, image, text, sub-faces. Also the owner-drawn button and the window
// background. Painting never raises: ill-typed fields take their defaults.
#pragma once

#include <cstdint>
#include <string>

#include "core/Cell.h"
#include "view/Fonts.h"
#include "view/Surface.h"

namespace tovan {

// What a face stands for in its window; only canvases paint their text
// through the face painter.
enum class FaceKind { Canvas = 0, Button = 1, Field = 2, Area = 3, Check = 4, Radio = 5 };

// Where a top-level canvas sits in its window: its background continues the
// window's own (gradient rows counted over the window's client height).
struct WindowPlace {
    Cell window;       // the window face
    int64_t top = 0;   // the canvas's row inside the window
    int64_t rows = 0;  // the window's client height
};

// Paints `face` as a top-level canvas of width x height with its top-left
// corner at the surface origin. Without a place the canvas background is
// 224.224.224. One call visits a bounded number of faces.
void paint_canvas(Surface& surface, const Cell& face, FaceKind kind, int64_t width,
                  int64_t height, const WindowPlace* place);

// Fills width x height at the origin with the window face's background: its
// first complete `gradient` effect (rows first_row.. of `rows`), else its
// colour, else 224.224.224.
void paint_window_background(Surface& surface, const Cell& window, int64_t first_row,
                             int64_t width, int64_t height, int64_t rows);

// The text a field or area holds, painted inside its frame with the face's
// font, colour and para rules; a field keeps to one unwrapped line run.
void paint_control_text(Surface& surface, const Cell& face, const std::string& text, FaceKind kind,
                        int64_t width, int64_t height);

// The font a face asks for: font/size when an integer (at least 6, else
// 12), font/name when a string (else Arial), and the style words bold,
// italic and underline alone or in a block.
FontSpec font_spec(const Cell& face);

enum class ButtonState { Normal, Pressed, Disabled };

// The owner-drawn button: face colour, two bevel rings and centred text.
void paint_button(Surface& surface, const Cell& face, int64_t width, int64_t height,
                  ButtonState state);

} // namespace tovan
