// Shared inside the display module (tovan-fltk.so): the module's state, the
// window and control widgets it keeps by handle, text conversion between the
// layer's single-byte text and the toolkit's UTF-8, and the event-script
// replay that drives real widgets through the toolkit's own event entry.
// Nothing here is seen by the interpreter except tovan_fltk_open.
#pragma once

#include <stdint.h>

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "view/WindowSystem.h"

class Fl_Widget;
class Fl_Window;
class FltkWindow;

namespace tovan::fltk {

struct Control {
    WsHandle handle;
    WsHandle window;
    int32_t kind;      // a WsChildKind
    Fl_Widget* widget; // owned by its window until deleted through the toolkit
};

struct ModuleState {
    WsCallbacks cb{};
    bool debug = false;
    std::string events_path; // the event script (resolved by the caller), "" for none
    int32_t screen_w = 1024, screen_h = 768; // read when the display opened
    WsHandle next_handle = 1;
    std::unordered_map<WsHandle, FltkWindow*> windows;
    std::unordered_map<WsHandle, Control> controls;
    std::vector<WsHandle> order;  // open windows in order of opening
    std::vector<WsHandle> opened; // every window ever opened, for `window n`
    std::unordered_map<WsHandle, int32_t> periods; // timer periods in ms
    std::unordered_map<std::string, int> fonts; // toolkit font numbers by style letter and family
    std::deque<std::string> font_names; // the toolkit keeps the name pointers it is given
    int next_font = 16;          // the first font number the toolkit leaves free
    WsHandle hover = 0;          // canvas armed for a leave report
    WsHandle last_target = 0;    // the canvas of the last pointer report, and its point
    int32_t last_x = 0, last_y = 0;
    int32_t script_mods = 0;     // modifiers of the script entry being replayed
    WsHandle pointer_in = 0;     // the window the replayed pointer is in
    bool button_held = false;    // a replayed press not yet released
};

ModuleState& state();
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

FltkWindow* find_window(WsHandle h);
bool own_window(const Fl_Window* w); // a window of the layer's (not a dialog)
int64_t clock_ms();
WsHandle window_handle(const FltkWindow* w);
Control* find_control(WsHandle h);

// Text of the layer (bytes, 128-255 read as cp1252) to UTF-8 and back; what
// has no cp1252 form comes back as '?'.
std::string to_utf8(const char* text);
std::string from_utf8(const char* text);

// The event script (TV2_VIEW_EVENTS), replayed on real widgets.
bool script_active();
// Takes and replays one entry; false when the script is used up.
bool script_step();
// The answer of the next file/cancel entry: 1 with files written as in
// WsBackend::file_dialog, 0 for cancel or none.
int32_t script_file_answer(char* answer, int32_t capacity);

// The number of files of the next file/cancel entry (0 for cancel), -1
// when there is none.
int script_answer_count();
// Under an event script a dialog is shown and answered by the replay, as a
// person would answer it once it is on the display: between start and stop
// a short repeating timeout watches for it. The first dialog of a file
// request gets the next file/cancel entry (the path typed into its name
// field and confirmed, or Escape); any other (a message box, a question the
// chooser asks) is confirmed with Enter. One not on the display within five
// seconds, or still there two seconds after its answer, is closed.
void answer_dialogs_start(bool file_request);
void answer_dialogs_stop();

// Entry points the replay shares with the back end.
void deliver_pointer(FltkWindow* w, int event, int32_t x, int32_t y);
void deliver_key(FltkWindow* w, int keysym, const std::string& text, int32_t mods);
void press_key(Fl_Window* w, int keysym, const std::string& text, int32_t mods);
void deliver_close(FltkWindow* w);
void deliver_resize(FltkWindow* w, int32_t width, int32_t height);
void run_for_ms(int64_t ms);
// Writes what the display shows of the window as PNG; false when it cannot.
bool snap_window(FltkWindow* w, const std::string& path);
void close_all_windows();

} // namespace tovan::fltk

// The module's one export: opens the display (falling back is the caller's
// business) and answers the back end, or null when the display cannot be used.
// `events_path` is the event script's full path, "" for none.
extern "C" __attribute__((visibility("default"))) const WsBackend* tovan_fltk_open(int32_t debug, const char* events_path);
