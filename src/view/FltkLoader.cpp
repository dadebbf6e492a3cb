// Opening the display module on first need. Until then every call goes to
// the off-screen back end (no window exists yet, so nothing is lost by the
// switch); afterwards to the module's table, or off-screen for good when the
// module or the display could not be opened.
#include "view/FltkLoader.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/Context.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "platform/DynamicLibrary.h"
#include "view/FaceFields.h"
#include "view/ViewState.h"

namespace tovan {

namespace {

using OpenFn = const WsBackend* (*)(int32_t debug, const char* events_path);

// The state behind every proxy entry: which back end answers, and what has to be handed over when
// the module opens.
struct Loader {
    const WsBackend* real = nullptr; // the module's table once open
    // Set before the first attempt, so a failed opening is never repeated and the choice of back
    // end is final.
    bool tried = false;
    // A copy kept from start-up, because the module that needs it is opened later.
    WsCallbacks cb{};
    std::string events;              // the event script, resolved at start-up
    int64_t clock_base = 0;          // keeps the clock going on from the off-screen one
};

// Allocated once and never deleted, so it can still be used while static objects are destroyed at
// exit.
Loader& loader() {
    static Loader* l = new Loader();
    return *l;
}

// Looked up anew on each call, so the switch to the module takes effect with the very next entry.
const WsBackend* current() { return loader().real ? loader().real : offscreen_backend(); }

void debug_line(const char* what, const char* detail) {
    if (!view_debug()) return;
    // Program output buffered so far goes out first, which keeps it ahead of this line when both
    // streams share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "[display] %s%s\n", what, detail ? detail : "");
}

// The module beside the executable.
std::string module_path() {
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return std::string();
    std::string path(exe, size_t(n));
    size_t cut = path.rfind('/');
    // For example, /opt/app/tovan gives /opt/app/tovan-fltk.so.
    return (cut == std::string::npos ? std::string(".") : path.substr(0, cut)) + "/tovan-fltk.so";
}

// system/view/screen-size as the display has it.
void publish_screen_size() {
    int32_t w = 0, h = 0;
    loader().real->screen_size(&w, &h);
    Cell* sys = context_find(g_eval.root, intern("system")->folded);
    if (!sys || sys->type != Type::Object) return;
    Cell view = face_field(*sys, intern("view")->folded);
    if (view.type == Type::Object && context_find(view.context, intern("screen-size")->folded))
        context_set(view.context, intern("screen-size"), make_pair(w, h));
}

// Makes the single attempt to switch to the module. Every early return leaves real null, so
// current() stays off-screen.
void open_module() {
    Loader& l = loader();
    if (l.tried) return;
    l.tried = true;
    const char* display = std::getenv("DISPLAY");
    // TV2_HEADLESS counts as soon as it is set, even to an empty value.
    if (!display || !*display || std::getenv("TV2_HEADLESS")) return;
    std::string path = module_path();
    void* lib = path.empty() ? nullptr : library_open(path);
    if (!lib) {
        debug_line("the display module cannot be loaded: ", path.c_str());
        return;
    }
    auto open = reinterpret_cast<OpenFn>(library_symbol(lib, "tovan_fltk_open"));
    const WsBackend* table = open ? open(view_debug() ? 1 : 0, l.events.c_str()) : nullptr;
    if (!table) {
        debug_line("no display: running off-screen", nullptr);
        return; // the module stays mapped: the toolkit registers exit handlers
    }
    // The off-screen clock is read before the switch, so that px_now_ms neither jumps nor runs
    // backwards. If it stands at 500 and the module's clock at 90000, clock_base is -89500 and the
    // next reading is again about 500.
    int64_t before = offscreen_backend()->now_ms();
    l.real = table;
    l.clock_base = before - table->now_ms();
    // Done before open_module returns, so the callbacks are in place before the module makes its
    // first window.
    table->set_callbacks(&l.cb);
    publish_screen_size();
}

void px_set_callbacks(const WsCallbacks* cb) {
    Loader& l = loader();
    l.cb = *cb;
    offscreen_backend()->set_callbacks(cb);
    if (const char* p = std::getenv("TV2_VIEW_EVENTS"); p && *p) {
        l.events = p;
        char cwd[4096];
        // Made absolute now, since the script is read only after the module opens and the working
        // directory may have changed by then. With /home/u current, ev.txt becomes /home/u/ev.txt.
        // If getcwd fails, the relative path stays.
        if (p[0] != '/' && getcwd(cwd, sizeof cwd)) l.events = std::string(cwd) + "/" + p;
    }
}

WsHandle px_create_window(const char* title, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Must come before current(), so that the first window already belongs to the back end that
    // will serve its handle from then on.
    open_module();
    return current()->create_window(title, x, y, width, height);
}
void px_destroy_window(WsHandle h) { current()->destroy_window(h); }
void px_set_title(WsHandle h, const char* title) { current()->set_title(h, title); }
void px_set_client_size(WsHandle h, int32_t w, int32_t hh) { current()->set_client_size(h, w, hh); }
void px_client_size(WsHandle h, int32_t* w, int32_t* hh) { current()->client_size(h, w, hh); }
void px_activate(WsHandle h) { current()->activate(h); }
WsHandle px_create_child(WsHandle window, int32_t kind, const char* text, int32_t x, int32_t y, int32_t w,
                         int32_t h) {
    // No open_module here: a child needs a window, and creating that has already settled the back
    // end.
    return current()->create_child(window, kind, text, x, y, w, h);
}
void px_destroy_child(WsHandle h) { current()->destroy_child(h); }
void px_move_child(WsHandle h, int32_t x, int32_t y, int32_t w, int32_t hh) { current()->move_child(h, x, y, w, hh); }
void px_set_text(WsHandle h, const char* text) { current()->set_text(h, text); }
void px_set_font(WsHandle h, const char* name, int32_t pixels, int32_t style) {
    current()->set_font(h, name, pixels, style);
}
int32_t px_draws_controls() { return current()->draws_controls(); }
int32_t px_get_text(WsHandle h, char* buffer, int32_t capacity) { return current()->get_text(h, buffer, capacity); }
void px_set_check(WsHandle h, int32_t checked) { current()->set_check(h, checked); }
int32_t px_get_check(WsHandle h) { return current()->get_check(h); }
void px_set_focus(WsHandle h) { current()->set_focus(h); }
void px_invalidate(WsHandle h) { current()->invalidate(h); }
void px_set_timer(WsHandle h, int32_t period) { current()->set_timer(h, period); }
void px_pump() { current()->pump(); }
int32_t px_wait_event() { return current()->wait_event(); }
int64_t px_now_ms() { return loader().real ? loader().clock_base + loader().real->now_ms() : offscreen_backend()->now_ms(); }
void px_sleep_ms(int64_t ms) { current()->sleep_ms(ms); }
// Before the display is open this is the off-screen answer; opening it
// updates system/view/screen-size.
void px_screen_size(int32_t* w, int32_t* h) { current()->screen_size(w, h); }
void px_cursor_pos(WsHandle h, int32_t* x, int32_t* y) { current()->cursor_pos(h, x, y); }
int32_t px_modifiers() { return current()->modifiers(); }
void px_message_box(const char* title, const char* text) {
    // A box can come before any window, so it triggers the opening too.
    open_module();
    current()->message_box(title, text);
}
int32_t px_file_dialog(const WsFileRequest* request, char* answer, int32_t capacity) {
    open_module();
    return current()->file_dialog(request, answer, capacity);
}

// The entries are matched to WsBackend's fields by position, so their order must follow that
// struct.
const WsBackend proxy = {
    px_set_callbacks, px_create_window, px_destroy_window, px_set_title,     px_set_client_size,
    px_client_size,   px_activate,      px_create_child,   px_destroy_child, px_move_child,
    px_set_text,      px_set_font,      px_draws_controls, px_get_text,      px_set_check,      px_get_check,     px_set_focus,
    px_invalidate,    px_set_timer,     px_pump,           px_wait_event,    px_now_ms,
    px_sleep_ms,      px_screen_size,   px_cursor_pos,     px_modifiers,     px_message_box,
    px_file_dialog,
};

} // namespace

// The same address before and after the switch, so a caller may keep the pointer.
const WsBackend* display_backend() { return &proxy; }

} // namespace tovan
