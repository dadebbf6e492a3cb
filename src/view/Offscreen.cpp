// The off-screen back end of the window-system interface. A window is an
// RGBA image repainted by the layer when it was invalidated; controls hold
// their text and check state; one timer per window runs on a virtual clock
// that only sleeps and `tick` entries advance. Events come from the event
// script named by TV2_VIEW_EVENTS, read with the scanner at the first pump
// or requester (see the README for its entries).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "gfx/Image.h"
#include "platform/Interrupt.h"
#include "text/Scanner.h"
#include "view/ViewState.h"
#include "view/WindowSystem.h"

namespace tovan {

namespace {

enum class Op { Click, Down, Up, Move, Key, Type, Tick, Close, Resize, Answer, Cancel, Snap, Window };

struct Entry {
    Op op;
    int32_t x = 0, y = 0;        // pairs; tick milliseconds; window number
    int32_t vk = 0, mods = 0;    // key entries
    std::string text;            // typed text, snapshot path
    std::vector<std::string> files; // answers
    bool used = false;
};

struct Control {
    WsHandle handle;
    WsHandle window;
    int32_t kind;
    int32_t x, y, w, h;
    std::string text;
    bool checked = false;
};

struct Window {
    WsHandle handle;
    int32_t w, h;
    std::string title;
    std::vector<uint8_t> pixels;
    bool dirty = true;
    int32_t period = 0; // timer period in ms, 0 when stopped
    int64_t due = 0;    // virtual time of the next tick
    WsHandle focus = 0; // the control holding the keyboard focus
    int serial;         // order of opening, from 1
};

struct Offscreen {
    WsCallbacks cb{};
    std::vector<Window> windows; // open windows, in order of opening
    std::vector<Control> controls;
    WsHandle next_handle = 1;
    int opened = 0;
    int64_t now = 0;
    int aimed = 0;           // window number chosen by `window n`, 0 for the newest
    WsHandle hover = 0;      // canvas armed for a leave report
    int32_t px = 0, py = 0;  // the pointer
    int32_t mods_now = 0;    // modifier keys of the key entry being delivered
    bool loaded = false;
    std::string path;        // the event script, resolved at start-up
    std::vector<Entry> entries;
    size_t next = 0;         // first entry not yet taken by a pump
};

Offscreen& state() {
    ViewState& vs = view_state();
    if (!vs.offscreen) {
        Offscreen* s = new Offscreen();
        // The path is fixed now, relative to the directory the program
        // started in, so a script may change directory before its first pump.
        if (const char* p = std::getenv("TV2_VIEW_EVENTS"); p && *p) {
            s->path = p;
            if (p[0] != '/') {
                char cwd[4096];
                if (getcwd(cwd, sizeof cwd)) s->path = std::string(cwd) + "/" + p;
            }
        }
        vs.offscreen = s;
    }
    return *static_cast<Offscreen*>(vs.offscreen);
}

Window* find_window(WsHandle h) {
    for (Window& w : state().windows)
        if (w.handle == h) return &w;
    return nullptr;
}

Control* find_control(WsHandle h) {
    for (Control& c : state().controls)
        if (c.handle == h) return &c;
    return nullptr;
}

// ---------------------------------------------------------------- the script

const char* word_name(const Cell& v) {
    return (v.type == Type::Word || v.type == Type::LitWord) ? v.symbol->folded->name : nullptr;
}

std::string cell_text(const Cell& v) {
    if (!has_series(v.type) || v.series->kind != SeriesKind::Chars) return std::string();
    int64_t from = std::clamp<int64_t>(v.index, 0, v.series->length);
    return std::string(v.series->chars() + from, size_t(v.series->length - from));
}

// The virtual key of a key word or character; 0 when it has none.
int32_t key_code(const Cell& v, int32_t* mods) {
    if (v.type == Type::Char) {
        int c = int(v.c);
        if (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 13) {
            *mods |= WS_CTRL;
            return 64 + c;
        }
        if (c >= 'a' && c <= 'z') return c - 32;
        return c;
    }
    const char* name = word_name(v);
    if (!name) return 0;
    static const struct {
        const char* name;
        int32_t vk;
    } table[] = {{"page-up", 33}, {"page-down", 34}, {"end", 35},    {"home", 36},
                 {"left", 37},    {"up", 38},        {"right", 39},  {"down", 40},
                 {"insert", 45},  {"delete", 46},    {"backspace", 8}, {"tab", 9},
                 {"enter", 13},   {"escape", 27}};
    for (const auto& k : table)
        if (!std::strcmp(name, k.name)) return k.vk;
    if (name[0] == 'f' && name[1] >= '1' && name[1] <= '9') {
        int n = std::atoi(name + 1);
        if (n >= 1 && n <= 12) return WS_KEY_F1 + n - 1;
    }
    // ctrl-s, shift-a, alt-x and their combinations
    std::string rest = name;
    int32_t m = 0;
    for (;;) {
        if (rest.rfind("ctrl-", 0) == 0) { m |= WS_CTRL; rest.erase(0, 5); }
        else if (rest.rfind("shift-", 0) == 0) { m |= WS_SHIFT; rest.erase(0, 6); }
        else if (rest.rfind("alt-", 0) == 0) { m |= WS_ALT; rest.erase(0, 4); }
        else break;
    }
    if (m && rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z') {
        *mods |= m;
        return rest[0] - 32;
    }
    return 0;
}

void load_script(Offscreen& s) {
    s.loaded = true;
    if (s.path.empty()) return;
    std::ifstream in(s.path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "** event script %s cannot be read\n", s.path.c_str());
        return;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    Cell block = load_block(text.data(), text.size());
    const Series* items = block.series;
    int64_t i = 0, n = items->length;
    auto take = [&](Cell* out) {
        if (i >= n) return false;
        *out = *items->at(i++);
        return true;
    };
    Cell v;
    while (take(&v)) {
        const char* name = word_name(v);
        if (!name) continue; // stray values are skipped
        Entry e{};
        Cell arg;
        std::string op = name;
        if (op == "click" || op == "down" || op == "up" || op == "move" || op == "resize") {
            if (!take(&arg) || arg.type != Type::Pair) continue;
            e.op = op == "click" ? Op::Click : op == "down" ? Op::Down : op == "up" ? Op::Up
                 : op == "move" ? Op::Move : Op::Resize;
            e.x = int32_t(arg.b);
            e.y = int32_t(arg.c);
        } else if (op == "key") {
            e.op = Op::Key;
            while (take(&arg)) {
                const char* w = word_name(arg);
                if (w && !std::strcmp(w, "ctrl")) e.mods |= WS_CTRL;
                else if (w && !std::strcmp(w, "shift")) e.mods |= WS_SHIFT;
                else if (w && !std::strcmp(w, "alt")) e.mods |= WS_ALT;
                else break;
            }
            e.vk = key_code(arg, &e.mods);
            if (!e.vk) continue;
        } else if (op == "type") {
            if (!take(&arg)) continue;
            e.op = Op::Type;
            e.text = cell_text(arg);
        } else if (op == "tick") {
            if (!take(&arg) || arg.type != Type::Integer) continue;
            e.op = Op::Tick;
            e.x = int32_t(std::clamp<int64_t>(arg.c, 0, 86400000));
        } else if (op == "close") {
            e.op = Op::Close;
        } else if (op == "file" || op == "answer") {
            if (!take(&arg)) continue;
            e.op = Op::Answer;
            if (arg.type == Type::Block) {
                for (int64_t k = arg.index; k < arg.series->length; k++)
                    e.files.push_back(cell_text(*arg.series->at(k)));
            } else {
                e.files.push_back(cell_text(arg));
            }
        } else if (op == "cancel") {
            e.op = Op::Cancel;
        } else if (op == "snap" || op == "snapshot") {
            if (!take(&arg)) continue;
            e.op = Op::Snap;
            e.text = cell_text(arg);
        } else if (op == "window") {
            if (!take(&arg) || arg.type != Type::Integer) continue;
            e.op = Op::Window;
            e.x = int32_t(arg.c);
        } else {
            std::fprintf(stderr, "** event script: unknown entry %s\n", name);
            continue;
        }
        s.entries.push_back(std::move(e));
    }
}

bool is_answer(const Entry& e) { return e.op == Op::Answer || e.op == Op::Cancel; }

// The next entry a pump takes, skipping requester answers (left for the
// requesters); nullptr when the script is used up.
Entry* next_event(Offscreen& s) {
    if (!s.loaded) load_script(s);
    while (s.next < s.entries.size() && (s.entries[s.next].used || is_answer(s.entries[s.next])))
        s.next++;
    return s.next < s.entries.size() ? &s.entries[s.next] : nullptr;
}

// ---------------------------------------------------------------- windows

Window* target_window() {
    Offscreen& s = state();
    if (s.windows.empty()) return nullptr;
    if (s.aimed > 0)
        for (Window& w : s.windows)
            if (w.serial == s.aimed) return &w;
    return &s.windows.back();
}

void repaint(Window& w) {
    if (!w.dirty) return;
    w.dirty = false;
    w.pixels.assign(size_t(w.w) * size_t(w.h) * 4, 0);
    if (state().cb.paint) state().cb.paint(w.handle, w.pixels.data(), w.w, w.h);
}

// Fires the timers that fall due up to `until`, earliest first, advancing
// the clock to each; a timer stopped or changed by its handler takes effect
// at once.
void advance_to(int64_t until) {
    Offscreen& s = state();
    for (;;) {
        Window* first = nullptr;
        for (Window& w : s.windows)
            if (w.period > 0 && w.due <= until && (!first || w.due < first->due)) first = &w;
        if (!first) break;
        s.now = first->due;
        first->due += first->period;
        WsHandle h = first->handle;
        if (s.cb.timer) s.cb.timer(h);
    }
    if (until > s.now) s.now = until;
}

// The topmost control of the window at the point.
Control* control_at(WsHandle window, int32_t x, int32_t y) {
    Offscreen& s = state();
    for (auto it = s.controls.rbegin(); it != s.controls.rend(); ++it)
        if (it->window == window && x >= it->x && y >= it->y && x < it->x + it->w && y < it->y + it->h)
            return &*it;
    return nullptr;
}

void mouse_at(WsHandle window, int32_t action, int32_t x, int32_t y, int32_t mods) {
    Offscreen& s = state();
    s.px = x;
    s.py = y;
    Control* c = control_at(window, x, y);
    WsHandle target = c ? c->handle : 0;
    if (s.hover && s.hover != target) {
        WsHandle left = s.hover;
        s.hover = 0;
        if (find_control(left) && s.cb.mouse) s.cb.mouse(left, WS_MOUSE_LEAVE, x, y, mods);
    }
    c = find_control(target);
    if (!c) return;
    if (c->kind == WS_CANVAS) {
        if (action == WS_MOUSE_MOVE) s.hover = target;
        // a press on a canvas takes the keyboard from the edit controls
        if (action == WS_MOUSE_DOWN)
            if (Window* w = find_window(window)) w->focus = 0;
        if (s.cb.mouse) s.cb.mouse(target, action, x, y, mods);
        return;
    }
    if (action == WS_MOUSE_DOWN && (c->kind == WS_FIELD || c->kind == WS_AREA)) {
        if (Window* w = find_window(window)) w->focus = target;
        if (s.cb.focus) s.cb.focus(target);
        return;
    }
    if (action != WS_MOUSE_UP) return;
    if (c->kind == WS_CHECK) c->checked = !c->checked;
    if (c->kind == WS_RADIO) {
        for (Control& o : s.controls)
            if (o.window == window && o.kind == WS_RADIO) o.checked = false;
        c->checked = true;
    }
    if (c->kind == WS_BUTTON || c->kind == WS_CHECK || c->kind == WS_RADIO) {
        if (Window* w = find_window(window)) w->dirty = true;
        if (s.cb.click) s.cb.click(target);
    }
}

// A character that reached the focused control.
void type_char(WsHandle window, char ch) {
    Window* w = find_window(window);
    if (!w) return;
    Control* c = find_control(w->focus);
    if (!c || (c->kind != WS_FIELD && c->kind != WS_AREA)) {
        if (state().cb.character) state().cb.character(window, uint8_t(ch), state().mods_now);
        return;
    }
    if (ch == 8) {
        if (!c->text.empty()) c->text.pop_back();
    } else if (ch == 13) {
        if (c->kind == WS_AREA) c->text += '\n';
    } else if (uint8_t(ch) >= 32 || ch == 9) {
        c->text += ch;
    }
    w->dirty = true;
}

// A relative path is taken from the script's current directory
// (system/script/path), as the file natives take it.
std::string script_relative(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    Cell* sys = context_find(g_eval.root, intern("system")->folded);
    if (!sys || sys->type != Type::Object) return path;
    Cell* script = context_find(sys->context, intern("script")->folded);
    if (!script || script->type != Type::Object) return path;
    Cell* dir = context_find(script->context, intern("path")->folded);
    std::string base = dir ? cell_text(*dir) : std::string();
    if (base.empty()) return path;
    if (base.back() != '/') base += '/';
    return base + path;
}

void snap(Window& w, const std::string& path_text) {
    const std::string path = script_relative(path_text);
    repaint(w);
    ImageRec image{w.w, w.h, w.pixels.data()};
    if (!write_png(path, &image)) std::fprintf(stderr, "** event script: cannot write %s\n", path.c_str());
}

void run_entry(Entry& e) {
    Offscreen& s = state();
    e.used = true;
    if (e.op == Op::Tick) {
        advance_to(s.now + e.x);
        return;
    }
    if (e.op == Op::Window) {
        s.aimed = e.x;
        return;
    }
    Window* w = target_window();
    if (!w) return;
    WsHandle h = w->handle;
    switch (e.op) {
    case Op::Click:
        mouse_at(h, WS_MOUSE_DOWN, e.x, e.y, 0);
        if (find_window(h)) mouse_at(h, WS_MOUSE_UP, e.x, e.y, 0);
        break;
    case Op::Down: mouse_at(h, WS_MOUSE_DOWN, e.x, e.y, 0); break;
    case Op::Up: mouse_at(h, WS_MOUSE_UP, e.x, e.y, 0); break;
    case Op::Move: mouse_at(h, WS_MOUSE_MOVE, e.x, e.y, 0); break;
    case Op::Key: {
        s.mods_now = e.mods;
        int32_t consumed = s.cb.key ? s.cb.key(h, e.vk, e.mods, s.px, s.py) : 0;
        s.mods_now = 0;
        if (consumed || (e.mods & (WS_CTRL | WS_ALT))) break;
        char ch = 0;
        if (e.vk >= 'A' && e.vk <= 'Z') ch = char((e.mods & WS_SHIFT) ? e.vk : e.vk + 32);
        else if (e.vk == 8 || e.vk == 9 || e.vk == 13 || (e.vk >= 32 && e.vk < 65 && e.vk != 33 && e.vk != 34 &&
                 !(e.vk >= 35 && e.vk <= 40) && e.vk != 45 && e.vk != 46))
            ch = char(e.vk);
        if (ch) type_char(h, ch);
        break;
    }
    case Op::Type:
        for (char ch : e.text) {
            if (!find_window(h)) break;
            type_char(h, ch);
        }
        break;
    case Op::Close:
        if (s.cb.close) s.cb.close(h);
        break;
    case Op::Resize:
        w->w = std::max(e.x, 1);
        w->h = std::max(e.y, 1);
        w->dirty = true;
        if (s.cb.resize) s.cb.resize(h, w->w, w->h);
        break;
    case Op::Snap: snap(*w, e.text); break;
    default: break;
    }
}

// ---------------------------------------------------------------- the table

void os_set_callbacks(const WsCallbacks* cb) { state().cb = *cb; }

WsHandle os_create_window(const char* title, int32_t, int32_t, int32_t width, int32_t height) {
    Offscreen& s = state();
    Window w;
    w.handle = s.next_handle++;
    w.w = std::max(width, 1);
    w.h = std::max(height, 1);
    w.title = title;
    w.serial = ++s.opened;
    s.windows.push_back(std::move(w));
    return s.windows.back().handle;
}

void os_destroy_window(WsHandle h) {
    Offscreen& s = state();
    auto it = std::find_if(s.windows.begin(), s.windows.end(), [h](const Window& w) { return w.handle == h; });
    if (it == s.windows.end()) return;
    s.windows.erase(it);
    s.controls.erase(std::remove_if(s.controls.begin(), s.controls.end(),
                                    [h](const Control& c) { return c.window == h; }),
                     s.controls.end());
    if (s.hover && !find_control(s.hover)) s.hover = 0;
    if (s.cb.destroyed) s.cb.destroyed(h);
}

void os_set_title(WsHandle h, const char* title) {
    if (Window* w = find_window(h)) w->title = title;
}

void os_set_client_size(WsHandle h, int32_t width, int32_t height) {
    if (Window* w = find_window(h)) {
        w->w = std::max(width, 1);
        w->h = std::max(height, 1);
        w->dirty = true;
    }
}

void os_client_size(WsHandle h, int32_t* width, int32_t* height) {
    Window* w = find_window(h);
    *width = w ? w->w : 0;
    *height = w ? w->h : 0;
}

void os_activate(WsHandle) {}

WsHandle os_create_child(WsHandle window, int32_t kind, const char* text, int32_t x, int32_t y, int32_t width,
                         int32_t height) {
    Offscreen& s = state();
    if (!find_window(window)) return 0;
    Control c{s.next_handle++, window, kind, x, y, width, height, text};
    s.controls.push_back(c);
    return c.handle;
}

void os_destroy_child(WsHandle h) {
    Offscreen& s = state();
    for (Window& w : s.windows)
        if (w.focus == h) w.focus = 0;
    if (s.hover == h) s.hover = 0;
    s.controls.erase(std::remove_if(s.controls.begin(), s.controls.end(),
                                    [h](const Control& c) { return c.handle == h; }),
                     s.controls.end());
}

void os_move_child(WsHandle h, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (Control* c = find_control(h)) {
        c->x = x;
        c->y = y;
        c->w = width;
        c->h = height;
    }
}

void os_set_text(WsHandle h, const char* text) {
    if (Control* c = find_control(h)) c->text = text;
}

// Off-screen the layer paints every control's text with the face's font.
void os_set_font(WsHandle, const char*, int32_t, int32_t) {}
int32_t os_draws_controls() { return 0; }

int32_t os_get_text(WsHandle h, char* buffer, int32_t capacity) {
    Control* c = find_control(h);
    std::string text = c ? c->text : std::string();
    if (capacity > 0) {
        size_t n = std::min(text.size(), size_t(capacity - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return int32_t(text.size());
}

void os_set_check(WsHandle h, int32_t checked) {
    if (Control* c = find_control(h)) c->checked = checked != 0;
}

int32_t os_get_check(WsHandle h) {
    Control* c = find_control(h);
    return c && c->checked ? 1 : 0;
}

void os_set_focus(WsHandle h) {
    Control* c = find_control(h);
    if (!c) return;
    if (Window* w = find_window(c->window)) w->focus = h;
}

void os_invalidate(WsHandle h) {
    if (Window* w = find_window(h)) {
        w->dirty = true;
    } else if (Control* c = find_control(h)) {
        if (Window* cw = find_window(c->window)) cw->dirty = true;
    }
}

void os_set_timer(WsHandle h, int32_t period) {
    Window* w = find_window(h);
    if (!w) return;
    w->period = std::max(period, 0);
    w->due = state().now + w->period;
}

// One pump: repaint what was invalidated, then take one entry of the script.
void os_pump() {
    Offscreen& s = state();
    for (size_t k = 0; k < s.windows.size(); k++) repaint(s.windows[k]);
    if (Entry* e = next_event(s)) run_entry(*e);
}

// Blocking for the next event: there is one while the script lasts; once it
// is used up every window is closed, so a program waiting for its windows
// always ends.
int32_t os_wait_event() {
    Offscreen& s = state();
    if (next_event(s)) return 1;
    while (!s.windows.empty()) os_destroy_window(s.windows.back().handle);
    return 0;
}

int64_t os_now_ms() { return state().now; }
// Virtual while a window is open (timers fire as the clock passes them);
// with no window a sleep is a real one, so waits on sound ports and the like
// keep their length.
void os_sleep_ms(int64_t ms) {
    if (ms <= 0) return;
    if (state().windows.empty()) {
        // real time, in short steps that a Ctrl-C cuts short
        for (int64_t left = std::min<int64_t>(ms, 60000); left > 0 && !interrupt_pending(); left -= 10)
            usleep(useconds_t(std::min<int64_t>(left, 10)) * 1000);
    }
    advance_to(state().now + ms);
}

void os_screen_size(int32_t* width, int32_t* height) {
    *width = 1024;
    *height = 768;
}

void os_cursor_pos(WsHandle, int32_t* x, int32_t* y) {
    *x = state().px;
    *y = state().py;
}

int32_t os_modifiers() { return state().mods_now; }

void os_message_box(const char* title, const char* text) {
    if (!view_debug()) return;
    std::fflush(stdout);
    std::fprintf(stderr, "[alert] %s: %s\n", title, text);
    std::fflush(stderr);
}

// The answer is the first `file`/`cancel` entry of the script not yet used.
int32_t os_file_dialog(const WsFileRequest*, char* answer, int32_t capacity) {
    Offscreen& s = state();
    if (!s.loaded) load_script(s);
    for (Entry& e : s.entries) {
        if (e.used || !is_answer(e)) continue;
        e.used = true;
        return e.op == Op::Cancel ? 0 : ws_pack_file_answer(e.files, answer, capacity);
    }
    return 0;
}

const WsBackend backend = {
    os_set_callbacks, os_create_window, os_destroy_window, os_set_title, os_set_client_size,
    os_client_size,   os_activate,      os_create_child,   os_destroy_child, os_move_child,
    os_set_text,      os_set_font,      os_draws_controls, os_get_text,      os_set_check,      os_get_check,     os_set_focus,
    os_invalidate,    os_set_timer,     os_pump,           os_wait_event,    os_now_ms,
    os_sleep_ms,      os_screen_size,   os_cursor_pos,     os_modifiers,     os_message_box,
    os_file_dialog,
};

} // namespace

const WsBackend* offscreen_backend() { return &backend; }

} // namespace tovan
