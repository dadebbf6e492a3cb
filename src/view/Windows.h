// Windows and their children: one window record per top-level face ever
// shown, one child record per face standing directly in a window's pane,
// show / rebuild / reposition / sync, the event translation that turns the
// window system's reports into event objects for feels and actions, the
// event loops behind `wait` and `do-events`, and the requesters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Cell.h"
#include "natives/Native.h"
#include "platform/Memory.h"
#include "view/FacePainter.h"
#include "view/WindowSystem.h"

namespace tovan {

struct ChildRec {
    FaceKind kind;
    Cell face;         // a full copy of the face cell
    WsHandle handle;   // 0 when the control could not be made
    struct WindowRec* owner;
};

struct WindowRec {
    Cell face;          // the window face
    WsHandle handle = 0; // 0 while the window is closed
    std::vector<ChildRec*, GcAllocator<ChildRec*>> children; // in pane order
    bool resizing = false; // a resize event is being handled
    WindowRec* next = nullptr;
};

// The window system in use (the off-screen one until a display back end
// exists), with the layer's callbacks installed.
const WsBackend* window_system();

// Finding records.
WindowRec* window_of_handle(WsHandle h);
ChildRec* child_of_handle(WsHandle h);
bool any_window_open();

// The screen face (none when system/view/screen-face is not an object) and
// the focal face (none when there is none).
Cell screen_face();
Cell focal_face();
// Whether `face` is an object element of `block` from its index (identity).
bool block_holds_face(const Cell& block, const Cell& face);
bool same_face(const Cell& a, const Cell& b);

void show_value(const Cell& v);
void show_one_window(const Cell& face);
void rebuild_children(WindowRec* w);
void reposition_children(WindowRec* w);
void sync_native_values(WindowRec* w);
// The whole text a field or area control holds.
std::string control_text(WsHandle child);
void destroy_window(WindowRec* w);

// The period of a face's rate in ms (0 for none) and the window rate.
int64_t rate_period(const Cell& face);
int64_t window_rate(const Cell& face, int depth);

// Runs a face's action (function or block) under the action trap.
void run_action(const Cell& face);
// Calls feel/detect of the window face with the event; true when consumed.
bool detect_consumes(const Cell& window_face, const Cell& event);
Cell make_event(const char* type, int64_t x, int64_t y, const Cell& key, const Cell& face, const Cell& window,
                int32_t modifiers);

// The callbacks the back end calls (the window procedures).
const WsCallbacks& layer_callbacks();

// The event loops lent to `wait`.
void pump_once();
void run_until_closed();
bool popup_open();
void run_popup();

// A script-level exit (quit, halt, throw) raised inside a callback is held
// while the back end unwinds and raised again here, after it returned.
void rethrow_pending_event();

// The back end's clock, its sleep and the screen size.
int64_t view_now_ms();
void view_sleep_ms(int64_t ms);
void view_screen_size(int64_t* width, int64_t* height);

// Natives of windows and requesters.
NativeGroup window_natives();
void native_alert(Cell& out, Cell* args, int count);
void native_local_request_file(Cell& out, Cell* args, int count);
void native_request_file(Cell& out, Cell* args, int count);

} // namespace tovan
