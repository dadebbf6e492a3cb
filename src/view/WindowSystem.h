// The window-system interface: everything the window layer asks of a host
// windowing system, as a plain C table of function pointers. Handles are
// small integers (0 is "no window"); text crosses as NUL-terminated bytes.
// No C++ type and no exception crosses this boundary in either direction:
// the layer's callbacks catch everything before returning to a back end.
#pragma once

#include <stdint.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {

typedef int32_t WsHandle; // a top-level window or a child control; 0 is none

enum WsChildKind { WS_CANVAS = 0, WS_BUTTON = 1, WS_FIELD = 2, WS_AREA = 3, WS_CHECK = 4, WS_RADIO = 5 };
enum WsMouse { WS_MOUSE_DOWN = 0, WS_MOUSE_UP = 1, WS_MOUSE_MOVE = 2, WS_MOUSE_LEAVE = 3 };
enum WsModifier { WS_SHIFT = 1, WS_CTRL = 2, WS_ALT = 4 };
enum WsFontStyle { WS_FONT_BOLD = 1, WS_FONT_ITALIC = 2 };

// Virtual key codes the back ends report (letters are 65-90 upper case).
enum WsKey {
    WS_KEY_BACK = 8, WS_KEY_TAB = 9, WS_KEY_ENTER = 13, WS_KEY_ESCAPE = 27,
    WS_KEY_PAGE_UP = 33, WS_KEY_PAGE_DOWN = 34, WS_KEY_END = 35, WS_KEY_HOME = 36,
    WS_KEY_LEFT = 37, WS_KEY_UP = 38, WS_KEY_RIGHT = 39, WS_KEY_DOWN = 40,
    WS_KEY_INSERT = 45, WS_KEY_DELETE = 46, WS_KEY_F1 = 112 // F1-F12 follow
};

// What the layer hands the back end: its window procedures. Coordinates are
// in the client area of the window; every callback returns normally.
typedef struct WsCallbacks {
    // Paints the whole client area of `window` into `rgbt` (width x height,
    // four bytes a pixel: red, green, blue, transparency with 0 opaque).
    void (*paint)(WsHandle window, uint8_t* rgbt, int32_t width, int32_t height);
    // Pointer events over a canvas child.
    void (*mouse)(WsHandle canvas, int32_t action, int32_t x, int32_t y, int32_t modifiers);
    // A key pressed in `window`, before any control sees it; answers 1 when
    // the layer consumed it (its character must not reach a control).
    int32_t (*key)(WsHandle window, int32_t vk, int32_t modifiers, int32_t x, int32_t y);
    void (*click)(WsHandle child);            // a button, check box or radio button was clicked
    void (*focus)(WsHandle child);            // a field or area received the focus
    void (*resize)(WsHandle window, int32_t width, int32_t height); // new client size
    void (*close)(WsHandle window);           // the user asked to close the window
    void (*timer)(WsHandle window);           // the window's timer fired
    void (*destroyed)(WsHandle window);       // the window is gone (by any road)
    // A character typed while no field or area of `window` holds the focus
    // (the keyboard belongs to a face the program draws).
    void (*character)(WsHandle window, int32_t ch, int32_t modifiers);
} WsCallbacks;

// A file dialog's request.
typedef struct WsFileRequest {
    const char* title;
    const char* directory; // "" for none
    const char* file;      // pre-filled name, "" for none
    const char* filters;   // pairs of display text and pattern, each NUL-ended, then a NUL
    int32_t multiple;      // several files may be chosen
    int32_t save;          // the save dialog instead of the open one
} WsFileRequest;

typedef struct WsBackend {
    void (*set_callbacks)(const WsCallbacks* callbacks);

    WsHandle (*create_window)(const char* title, int32_t x, int32_t y, int32_t width, int32_t height);
    void (*destroy_window)(WsHandle window); // reports `destroyed`
    void (*set_title)(WsHandle window, const char* title);
    void (*set_client_size)(WsHandle window, int32_t width, int32_t height);
    void (*client_size)(WsHandle window, int32_t* width, int32_t* height);
    void (*activate)(WsHandle window); // raise, make active, take the focus

    WsHandle (*create_child)(WsHandle window, int32_t kind, const char* text, int32_t x, int32_t y,
                             int32_t width, int32_t height);
    void (*destroy_child)(WsHandle child);
    void (*move_child)(WsHandle child, int32_t x, int32_t y, int32_t width, int32_t height);
    void (*set_text)(WsHandle child, const char* text);
    // The font of a control's text or label: a family name as fontconfig
    // reads it, the character height in pixels and WsFontStyle bits.
    // Canvases take no font (the layer paints their text).
    void (*set_font)(WsHandle child, const char* name, int32_t pixels, int32_t style);
    // 1 when the host draws fields, areas, check boxes and radio buttons
    // itself over the window's image (which then needs only the background
    // under them); 0 when the layer paints them.
    int32_t (*draws_controls)(void);
    // Copies at most capacity - 1 bytes and a NUL; answers the whole length.
    int32_t (*get_text)(WsHandle child, char* buffer, int32_t capacity);
    void (*set_check)(WsHandle child, int32_t checked);
    int32_t (*get_check)(WsHandle child);
    void (*set_focus)(WsHandle child);
    void (*invalidate)(WsHandle window_or_child);

    // The window's one timer: a period in milliseconds, 0 stops it.
    void (*set_timer)(WsHandle window, int32_t period_ms);

    void (*pump)(void);         // handles what is queued, then returns
    int32_t (*wait_event)(void); // blocks for the next event; 0 when none will ever come
    int64_t (*now_ms)(void);    // the clock timers and waits run on
    void (*sleep_ms)(int64_t ms);

    void (*screen_size)(int32_t* width, int32_t* height);
    void (*cursor_pos)(WsHandle window, int32_t* x, int32_t* y);
    int32_t (*modifiers)(void);

    void (*message_box)(const char* title, const char* text);
    // Answers 1 with the chosen files as NUL-ended full paths followed by a
    // NUL, 0 when cancelled or failed (or the answer does not fit).
    int32_t (*file_dialog)(const WsFileRequest* request, char* answer, int32_t capacity);
} WsBackend;

} // extern "C"

namespace tovan {

// Writes files in the form file_dialog answers with; 0 when there are none
// or they do not fit.
inline int32_t ws_pack_file_answer(const std::vector<std::string>& files, char* answer, int32_t capacity) {
    if (files.empty()) return 0;
    size_t need = 1;
    for (const std::string& f : files) need += f.size() + 1;
    if (capacity < 0 || need > size_t(capacity)) return 0;
    char* p = answer;
    for (const std::string& f : files) {
        std::memcpy(p, f.c_str(), f.size() + 1);
        p += f.size() + 1;
    }
    *p = 0;
    return 1;
}

// The off-screen back end: windows are RGBA images, events come from the
// event script named by TV2_VIEW_EVENTS, and time is virtual.
const WsBackend* offscreen_backend();

} // namespace tovan
