// The process-wide state of the window layer, kept in one record owned by
// this layer: the debug switch, the paint bookkeeping and the font system.
// Windows, the event loop and timers join it as they are built.
#pragma once

#include <cstdint>
#include <exception>

#include "gfx/FacePaint.h"

extern "C" struct WsBackend;

namespace tovan {

class FontSystem;
struct WindowRec;

// Faces one paint may visit (a call of an iterated pane counts as a
// visit); with the work budget (each face charges its
// visible area and its draw layer) this keeps panes that share or repeat
// faces from making one paint take time exponential in the nesting depth.
constexpr int64_t paint_face_limit = 20000;

struct ViewState {
    int8_t debug = -1;         // -1 undecided, then 0 or 1 (TV2_VIEW_DEBUG set)
    int paint_depth = 0;       // nesting of the face being painted inside its canvas
    int64_t faces_visited = 0; // faces painted and pane calls made by the paint in progress
    FaceWorkBudget paint_work; // pixel work spent by the paint in progress
    FontSystem* fonts = nullptr; // opened on the first text paint
    bool fonts_tried = false;    // opening was attempted (it is not retried)

    // Windows and events
    const WsBackend* ws = nullptr; // the window system, chosen on first use
    WindowRec* windows = nullptr;  // every window record, newest first (never freed)
    bool running = false;          // an event loop should keep pumping
    int modal = 0;                 // message boxes up: timer ticks are dropped meanwhile
    std::exception_ptr pending;    // an exit raised in a callback, raised again after the back end returns
    int32_t focus = 0;             // the control that last took the keyboard focus
    int32_t active = 0;            // the window last activated
    void* offscreen = nullptr;     // the off-screen back end's own state (no collected pointers)
};

// The one instance; single-threaded.
ViewState& view_state();

// True when the window layer's trace lines are printed (decided on first use).
bool view_debug();

} // namespace tovan
