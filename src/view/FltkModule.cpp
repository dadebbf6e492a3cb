// The display back end of the window-system interface, built as the module
// tovan-fltk.so and opened on the first window. A window is a double-buffered
// toolkit window whose whole client area is painted by the layer into an
// image and blitted; controls are the toolkit's own widgets standing on it.
// Every entry from the interpreter and every toolkit callback catches what
// it raises: nothing is thrown across either boundary.
#include <X11/Xlib.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <zlib.h>

#include "view/FltkModule.h"

using namespace tovan::fltk;

namespace {

// Runs an entry's body; whatever it throws stops there.
template <class F> void quietly(F body) {
    try {
        body();
    } catch (...) {
        trace("[fltk] an exception was stopped at the interface\n");
    }
}

intptr_t handle_of(Fl_Widget* w) { return w ? reinterpret_cast<intptr_t>(w->user_data()) : 0; }

// Labels: the toolkit reads '@' as a symbol escape.
std::string label_text(const char* text) {
    std::string utf8 = to_utf8(text), out;
    for (char c : utf8) {
        out += c;
        if (c == '@') out += '@';
    }
    return out;
}

int32_t modifiers_of(int state) {
    int32_t m = 0;
    if (state & FL_SHIFT) m |= WS_SHIFT;
    if (state & FL_CTRL) m |= WS_CTRL;
    if (state & FL_ALT) m |= WS_ALT;
    return m;
}

// The virtual key of a toolkit key; 0 for modifier keys and keys the layer
// has no value for.
int32_t virtual_key(int key) {
    if (key >= 'a' && key <= 'z') return key - 32;
    if (key >= '0' && key <= '9') return key;
    if (key == ' ') return 32;
    if (key >= FL_F + 1 && key <= FL_F + 12) return WS_KEY_F1 + key - FL_F - 1;
    switch (key) {
    case FL_BackSpace: return WS_KEY_BACK;
    case FL_Tab: return WS_KEY_TAB;
    case FL_Enter: case FL_KP_Enter: return WS_KEY_ENTER;
    case FL_Escape: return WS_KEY_ESCAPE;
    case FL_Page_Up: return WS_KEY_PAGE_UP;
    case FL_Page_Down: return WS_KEY_PAGE_DOWN;
    case FL_End: return WS_KEY_END;
    case FL_Home: return WS_KEY_HOME;
    case FL_Left: return WS_KEY_LEFT;
    case FL_Up: return WS_KEY_UP;
    case FL_Right: return WS_KEY_RIGHT;
    case FL_Down: return WS_KEY_DOWN;
    case FL_Insert: return WS_KEY_INSERT;
    case FL_Delete: return WS_KEY_DELETE;
    default: return 0;
    }
}

} // namespace

// ---------------------------------------------------------------- widgets

// A top-level window: paints the layer's image under its controls, routes
// the pointer to the canvas under it, reports resizes.
class FltkWindow : public Fl_Double_Window {
public:
    FltkWindow(WsHandle h, int x, int y, int w, int h2, const char* title)
        : Fl_Double_Window(x, y, w, h2), m_handle(h) {
        copy_label(title);
        user_data(reinterpret_cast<void*>(intptr_t(h)));
    }

    WsHandle handle() const { return m_handle; }
    void invalidate() {
        m_dirty = true;
        redraw();
    }
    // The painted image, three bytes a pixel (valid after the first draw).
    const uint8_t* rgb() const { return m_rgb.data(); }
    int image_width() const { return m_iw; }
    int image_height() const { return m_ih; }
    bool m_quiet_resize = false; // a size set by the layer is not reported back

    void resize(int x, int y, int w, int h) override {
        bool changed = w != this->w() || h != this->h();
        Fl_Double_Window::resize(x, y, w, h);
        if (!changed) return;
        m_dirty = true;
        if (!m_quiet_resize && state().cb.resize) {
            WsHandle me = m_handle;
            quietly([&] { state().cb.resize(me, w, h); });
        }
    }

    int handle(int event) override {
        switch (event) {
        case FL_ENTER:
            Fl_Double_Window::handle(event);
            return 1;
        case FL_LEAVE:
            leave_hover();
            return Fl_Double_Window::handle(event);
        case FL_PUSH:
        case FL_DRAG:
        case FL_RELEASE:
        case FL_MOVE: {
            Control* canvas = nullptr;
            Fl_Widget* at = widget_at(Fl::event_x(), Fl::event_y(), &canvas);
            if (event == FL_MOVE || event == FL_DRAG) {
                int r = at && !canvas ? Fl_Double_Window::handle(event) : 0;
                route(canvas, WS_MOUSE_MOVE);
                return r || canvas;
            }
            if (event == FL_PUSH && at && !canvas) return Fl_Double_Window::handle(event);
            route(canvas, event == FL_PUSH ? WS_MOUSE_DOWN : WS_MOUSE_UP);
            return 1;
        }
        default:
            return Fl_Double_Window::handle(event);
        }
    }

    // Mouse reports go to the canvas under the pointer (the toolkit would
    // send drags and the release to the widget first pushed).
    void route(Control* canvas, int32_t action) {
        ModuleState& s = state();
        WsHandle target = canvas ? canvas->handle : 0;
        if (s.hover && s.hover != target) leave_hover();
        if (!canvas || !s.cb.mouse) return;
        int32_t x = Fl::event_x(), y = Fl::event_y(), mods = modifiers_of(Fl::event_state()) | s.script_mods;
        // The toolkit re-sends the pointer after a release to settle what is
        // under it: a move that goes nowhere is not reported.
        bool still = target == s.last_target && x == s.last_x && y == s.last_y;
        s.last_target = target;
        s.last_x = x;
        s.last_y = y;
        if (action == WS_MOUSE_MOVE) {
            bool entered = s.hover != target;
            s.hover = target;
            if (still && !entered) return;
        }
        quietly([&] { s.cb.mouse(target, action, x, y, mods); });
    }

    void leave_hover() {
        ModuleState& s = state();
        WsHandle left = s.hover;
        s.hover = 0;
        if (left && find_control(left) && s.cb.mouse) {
            int32_t x = Fl::event_x(), y = Fl::event_y();
            quietly([&] { s.cb.mouse(left, WS_MOUSE_LEAVE, x, y, 0); });
        }
    }

    // The topmost child at the point and, when it is a canvas, its record.
    Fl_Widget* widget_at(int x, int y, Control** canvas) {
        *canvas = nullptr;
        for (int k = children() - 1; k >= 0; k--) {
            Fl_Widget* c = child(k);
            if (!c->visible() || x < c->x() || y < c->y() || x >= c->x() + c->w() || y >= c->y() + c->h()) continue;
            Control* rec = find_control(WsHandle(handle_of(c)));
            if (rec && rec->kind == WS_CANVAS) *canvas = rec;
            return c;
        }
        return nullptr;
    }

    void draw() override {
        if (damage() & ~FL_DAMAGE_CHILD) {
            repaint();
            fl_draw_image(m_rgb.data(), 0, 0, m_iw, m_ih, 3, m_iw * 3);
            draw_children();
        } else {
            Fl_Widget* const* a = array();
            for (int k = children(); k--;) update_child(**a++);
        }
    }

    // Blits the part of the painted image under a child.
    void blit(const Fl_Widget* c) const {
        int x0 = std::max(c->x(), 0), y0 = std::max(c->y(), 0);
        int x1 = std::min(c->x() + c->w(), m_iw), y1 = std::min(c->y() + c->h(), m_ih);
        if (x1 <= x0 || y1 <= y0) return;
        fl_draw_image(m_rgb.data() + (size_t(y0) * m_iw + x0) * 3, x0, y0, x1 - x0, y1 - y0, 3, m_iw * 3);
    }

private:
    void repaint() {
        if (!m_dirty && m_iw == w() && m_ih == h()) return;
        m_dirty = false;
        m_iw = std::max(w(), 1);
        m_ih = std::max(h(), 1);
        std::vector<uint8_t> rgbt(size_t(m_iw) * m_ih * 4, 0);
        m_rgb.assign(size_t(m_iw) * m_ih * 3, 224);
        if (state().cb.paint) {
            WsHandle me = m_handle;
            int iw = m_iw, ih = m_ih;
            quietly([&] { state().cb.paint(me, rgbt.data(), iw, ih); });
        }
        for (size_t k = 0, n = size_t(m_iw) * m_ih; k < n; k++) std::memcpy(&m_rgb[k * 3], &rgbt[k * 4], 3);
    }

    WsHandle m_handle;
    bool m_dirty = true;
    int m_iw = 0, m_ih = 0;
    std::vector<uint8_t> m_rgb;
};

namespace {

FltkWindow* owner_of(const Fl_Widget* w) {
    return w->window() ? find_window(WsHandle(handle_of(w->window()))) : nullptr;
}

// A canvas: the window paints it; it shows its part of the window's image.
class CanvasWidget : public Fl_Widget {
public:
    CanvasWidget(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override {
        if (FltkWindow* w = owner_of(this)) w->blit(this);
    }
    int handle(int) override { return 0; }
};

// A button: up, it shows the layer's painted button; pressed, the toolkit's.
class ButtonWidget : public Fl_Button {
public:
    ButtonWidget(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
    void draw() override {
        FltkWindow* w = owner_of(this);
        if (!value() && w && w->image_width() > 0) w->blit(this);
        else Fl_Button::draw();
    }
};

void report_focus(Fl_Widget* w) {
    WsHandle h = WsHandle(handle_of(w));
    if (state().cb.focus) quietly([&] { state().cb.focus(h); });
}

class FieldWidget : public Fl_Input {
public:
    FieldWidget(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {}
    int handle(int event) override {
        int r = Fl_Input::handle(event);
        if (event == FL_FOCUS) report_focus(this);
        return r;
    }
};

class AreaWidget : public Fl_Text_Editor {
public:
    AreaWidget(int x, int y, int w, int h) : Fl_Text_Editor(x, y, w, h), m_text(new Fl_Text_Buffer()) {
        buffer(m_text);
        wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    }
    ~AreaWidget() override {
        buffer(static_cast<Fl_Text_Buffer*>(nullptr));
        delete m_text;
    }
    int handle(int event) override {
        int r = Fl_Text_Editor::handle(event);
        if (event == FL_FOCUS) report_focus(this);
        return r;
    }
    Fl_Text_Buffer* text() { return m_text; }

private:
    Fl_Text_Buffer* m_text;
};

void click_callback(Fl_Widget* w, void*) {
    WsHandle h = WsHandle(handle_of(w));
    if (state().cb.click) quietly([&] { state().cb.click(h); });
}

// The close request: the toolkit also asks for it on Escape, which does not
// close a window here.
void close_callback(Fl_Widget* w, void*) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    deliver_close(static_cast<FltkWindow*>(w));
}

// The window's one timer: re-armed first, so a handler that stops or
// changes it has the last word.
void timer_callback(void* data) {
    WsHandle h = WsHandle(reinterpret_cast<intptr_t>(data));
    auto it = state().periods.find(h);
    if (!find_window(h) || it == state().periods.end() || it->second <= 0) return;
    Fl::repeat_timeout(double(it->second) / 1000.0, timer_callback, data);
    if (state().cb.timer) quietly([&] { state().cb.timer(h); });
}

} // namespace

namespace tovan::fltk {

ModuleState& state() {
    static ModuleState* s = new ModuleState();
    return *s;
}

void trace(const char* format, ...) {
    if (!state().debug) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

FltkWindow* find_window(WsHandle h) {
    auto it = state().windows.find(h);
    return it == state().windows.end() ? nullptr : it->second;
}

WsHandle window_handle(const FltkWindow* w) { return w->handle(); }

bool own_window(const Fl_Window* w) {
    for (const auto& [h, mine] : state().windows)
        if (static_cast<const Fl_Window*>(mine) == w) return true;
    return false;
}

Control* find_control(WsHandle h) {
    auto it = state().controls.find(h);
    return it == state().controls.end() ? nullptr : &it->second;
}

namespace {

// Code points of cp1252 bytes 0x80-0x9F (0 where the byte is undefined).
const uint16_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

char cp1252_of(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return char(cp);
    for (int i = 0; i < 32; i++)
        if (cp1252_high[i] && cp1252_high[i] == cp) return char(0x80 + i);
    return '?';
}

} // namespace

std::string to_utf8(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        uint32_t cp = *p;
        if (cp >= 0x80 && cp < 0xA0) cp = cp1252_high[cp - 0x80] ? cp1252_high[cp - 0x80] : '?';
        put_utf8(out, cp);
    }
    return out;
}

std::string from_utf8(const char* text) {
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t cp = *p;
        int more = cp < 0x80 ? 0 : (cp >> 5) == 6 ? 1 : (cp >> 4) == 14 ? 2 : (cp >> 3) == 30 ? 3 : -1;
        if (more < 0) {
            out += '?';
            p++;
            continue;
        }
        cp &= more == 0 ? 0x7F : more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
        p++;
        bool ok = true;
        for (int i = 0; i < more; i++, p++) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
        }
        out += ok ? cp1252_of(cp) : '?';
    }
    return out;
}

void deliver_close(FltkWindow* w) {
    WsHandle h = w->handle();
    if (state().cb.close) quietly([&] { state().cb.close(h); });
}

// A resize from outside, as a window manager makes it: asked of the display
// server, and seen when the toolkit reads the server's report of the new
// size (given up after two seconds). A window not yet on the display is
// sized directly.
void deliver_resize(FltkWindow* w, int32_t width, int32_t height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!w->shown()) {
        w->size(width, height);
        return;
    }
    WsHandle h = w->handle();
    XResizeWindow(fl_display, fl_xid(w), unsigned(width), unsigned(height));
    XFlush(fl_display);
    for (int64_t until = clock_ms() + 2000; clock_ms() < until;) {
        Fl::wait(0.01);
        if (!find_window(h) || (w->w() == width && w->h() == height)) break;
    }
}

namespace {

void send_pointer(FltkWindow* w, int event, int32_t x, int32_t y) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = w->x_root() + x;
    Fl::e_y_root = w->y_root() + y;
    Fl::e_state = (event == FL_PUSH || event == FL_DRAG ? FL_BUTTON1 : 0) | state().script_mods;
    Fl::e_keysym = FL_Button + 1;
    Fl::e_clicks = 0;
    Fl::e_is_click = event == FL_RELEASE;
    Fl::handle(event, w);
}

} // namespace

// A pointer event as the display would report it: the window the pointer
// comes into hears of it first, and one it moves out of with no button
// held hears that it left (while a button is held the pointer stays with
// the window, which sees the drag wherever it goes).
void deliver_pointer(FltkWindow* w, int event, int32_t x, int32_t y) {
    ModuleState& s = state();
    WsHandle h = w->handle();
    bool inside = x >= 0 && y >= 0 && x < w->w() && y < w->h();
    if (inside && s.pointer_in != h) {
        if (FltkWindow* old = find_window(s.pointer_in)) send_pointer(old, FL_LEAVE, -1, -1);
        s.pointer_in = h;
        if (!find_window(h)) return;
        send_pointer(w, FL_ENTER, x, y);
    }
    if (!inside && event == FL_MOVE && !s.button_held) {
        if (s.pointer_in == h) {
            s.pointer_in = 0;
            send_pointer(w, FL_LEAVE, x, y);
        }
        return;
    }
    if (!find_window(h)) return;
    if (event == FL_PUSH) s.button_held = true;
    if (event == FL_RELEASE) s.button_held = false;
    send_pointer(w, event, x, y);
}

// A key press as the toolkit would deliver it: key and text together.
void deliver_key(FltkWindow* w, int keysym, const std::string& text, int32_t mods) { press_key(w, keysym, text, mods); }

void press_key(Fl_Window* w, int keysym, const std::string& text, int32_t mods) {
    static char buffer[16];
    size_t n = std::min(text.size(), sizeof buffer - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    Fl::e_keysym = keysym;
    Fl::e_text = buffer;
    Fl::e_length = int(n);
    Fl::e_state = (mods & WS_SHIFT ? FL_SHIFT : 0) | (mods & WS_CTRL ? FL_CTRL : 0) | (mods & WS_ALT ? FL_ALT : 0);
    state().script_mods = 0;
    Fl::handle(FL_KEYDOWN, w);
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
}

int64_t clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Lets the toolkit run (timers, redraws, display events) for `ms`.
void run_for_ms(int64_t ms) {
    int64_t until = clock_ms() + std::max<int64_t>(ms, 0);
    for (;;) {
        int64_t left = until - clock_ms();
        if (left <= 0) break;
        Fl::wait(double(left) / 1000.0);
    }
    Fl::check();
}

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 3; k >= 0; k--) out.push_back(uint8_t(v >> (8 * k)));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
    put32(out, uint32_t(length));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    put32(out, uint32_t(crc32(crc32(0L, Z_NULL, 0), out.data() + start, uInt(length + 4))));
}

// Three bytes a pixel to an opaque PNG (eight bits, RGB).
bool write_rgb_png(const std::string& path, const uint8_t* rgb, int width, int height) {
    size_t row = 1 + size_t(width) * 3;
    std::vector<uint8_t> raw(row * size_t(height), 0);
    for (int y = 0; y < height; y++) std::memcpy(&raw[size_t(y) * row + 1], rgb + size_t(y) * width * 3, row - 1);
    uLongf packed_length = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_length);
    if (compress2(packed.data(), &packed_length, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
    std::vector<uint8_t> file = {137, 80, 78, 71, 13, 10, 26, 10}, header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    for (uint8_t b : {8, 2, 0, 0, 0}) header.push_back(b);
    put_chunk(file, "IHDR", header.data(), header.size());
    put_chunk(file, "IDAT", packed.data(), packed_length);
    put_chunk(file, "IEND", nullptr, 0);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

// What the display shows of the window, read back after every pending
// redraw has reached the server.
bool snap_window(FltkWindow* w, const std::string& path) {
    if (!w->shown()) return false;
    Fl::flush();
    XSync(fl_display, False);
    Fl::check();
    int width = w->w(), height = w->h();
    std::vector<uint8_t> rgb(size_t(width) * height * 3, 0);
    w->make_current();
    if (!fl_read_image(rgb.data(), 0, 0, width, height)) return false;
    return write_rgb_png(path, rgb.data(), width, height);
}

void destroy_window_now(WsHandle h);

void close_all_windows() {
    while (!state().order.empty()) destroy_window_now(state().order.back());
}

} // namespace tovan::fltk

// ---------------------------------------------------------------- the table

namespace {

// Sees every event before the widgets: key presses go to the layer first,
// and a key it consumes never reaches a control (nor its character).
int dispatch_hook(int event, Fl_Window* window) {
    if (event == FL_KEYDOWN && window) {
        // a dialog's user data is its own business: only a window of ours is
        // the window its handle names
        FltkWindow* w = find_window(WsHandle(handle_of(window)));
        if (w && static_cast<Fl_Window*>(w) != window) w = nullptr;
        int32_t vk = virtual_key(Fl::event_key());
        if (w && vk && state().cb.key) {
            int32_t consumed = 0;
            WsHandle h = w->handle();
            int32_t mods = modifiers_of(Fl::event_state()), x = Fl::event_x(), y = Fl::event_y();
            quietly([&] { consumed = state().cb.key(h, vk, mods, x, y); });
            if (consumed) return 1;
        }
        // Characters typed while no field or area holds the keyboard go to
        // the layer (a face the program draws may have the focus).
        Control* focused = Fl::focus() ? find_control(WsHandle(handle_of(Fl::focus()))) : nullptr;
        bool typing = focused && focused->window == (w ? w->handle() : 0) &&
                      (focused->kind == WS_FIELD || focused->kind == WS_AREA);
        if (w && !typing && state().cb.character && !(Fl::event_state() & (FL_CTRL | FL_ALT))) {
            WsHandle h = w->handle();
            int32_t mods = modifiers_of(Fl::event_state());
            std::string text = from_utf8(Fl::event_text() ? Fl::event_text() : "");
            for (char ch : text) {
                uint8_t c = uint8_t(ch);
                if ((c >= 32 && c != 127) || c == 8 || c == 9 || c == 13)
                    quietly([&] { state().cb.character(h, c, mods); });
                if (!find_window(h)) return 1;
            }
        }
    }
    return Fl::handle_(event, window);
}

void fl_set_callbacks(const WsCallbacks* cb) { state().cb = *cb; }

WsHandle fl_create_window(const char* title, int32_t x, int32_t y, int32_t width, int32_t height) {
    WsHandle made = 0;
    quietly([&] {
        ModuleState& s = state();
        WsHandle h = s.next_handle++;
        Fl_Group::current(nullptr);
        FltkWindow* w = new FltkWindow(h, x, y, std::max(width, 1), std::max(height, 1), to_utf8(title).c_str());
        w->end();
        w->resizable(nullptr);
        w->size_range(20, 20);
        w->xclass("TovanViewWindow");
        w->callback(close_callback);
        s.windows[h] = w;
        s.order.push_back(h);
        s.opened.push_back(h);
        made = h;
    });
    return made;
}

} // namespace

namespace tovan::fltk {

// Removes the window's records at once and hands the widget to the toolkit
// to delete when it is safe (it may be inside one of its own handlers).
void destroy_window_now(WsHandle h) {
    ModuleState& s = state();
    FltkWindow* w = find_window(h);
    if (!w) return;
    Fl::remove_timeout(timer_callback, reinterpret_cast<void*>(intptr_t(h)));
    s.periods.erase(h);
    for (auto it = s.controls.begin(); it != s.controls.end();)
        it = it->second.window == h ? s.controls.erase(it) : std::next(it);
    if (s.hover && !find_control(s.hover)) s.hover = 0;
    s.windows.erase(h);
    s.order.erase(std::remove(s.order.begin(), s.order.end(), h), s.order.end());
    w->hide();
    Fl::delete_widget(w);
    if (s.cb.destroyed) quietly([&] { s.cb.destroyed(h); });
}

} // namespace tovan::fltk

namespace {

void fl_destroy_window(WsHandle h) { quietly([&] { destroy_window_now(h); }); }

void fl_set_title(WsHandle h, const char* title) {
    quietly([&] {
        if (FltkWindow* w = find_window(h)) w->copy_label(to_utf8(title).c_str());
    });
}

void fl_set_client_size(WsHandle h, int32_t width, int32_t height) {
    quietly([&] {
        FltkWindow* w = find_window(h);
        if (!w) return;
        w->m_quiet_resize = true;
        w->size(std::max(width, 1), std::max(height, 1));
        w->m_quiet_resize = false;
        w->invalidate();
    });
}

void fl_client_size(WsHandle h, int32_t* width, int32_t* height) {
    FltkWindow* w = find_window(h);
    *width = w ? w->w() : 0;
    *height = w ? w->h() : 0;
}

// Raising and focusing after the window manager has seen the window: a
// zero-delay timeout.
void activate_later(void* data) {
    quietly([&] {
        if (FltkWindow* w = find_window(WsHandle(reinterpret_cast<intptr_t>(data)))) {
            w->show();
            if (!Fl::focus() || Fl::focus()->window() != w) w->take_focus();
        }
    });
}

void fl_activate(WsHandle h) {
    quietly([&] {
        FltkWindow* w = find_window(h);
        if (!w) return;
        w->show();
        Fl::add_timeout(0.0, activate_later, reinterpret_cast<void*>(intptr_t(h)));
    });
}

WsHandle fl_create_child(WsHandle window, int32_t kind, const char* text, int32_t x, int32_t y, int32_t width,
                         int32_t height) {
    WsHandle made = 0;
    quietly([&] {
        ModuleState& s = state();
        FltkWindow* w = find_window(window);
        if (!w) return;
        WsHandle h = s.next_handle++;
        int cw = std::max(width, 1), ch = std::max(height, 1);
        Fl_Group::current(nullptr);
        Fl_Widget* widget = nullptr;
        switch (kind) {
        case WS_BUTTON: {
            auto* b = new ButtonWidget(x, y, cw, ch);
            b->copy_label(label_text(text).c_str());
            b->callback(click_callback);
            widget = b;
            break;
        }
        case WS_FIELD: {
            auto* f = new FieldWidget(x, y, cw, ch);
            f->value(to_utf8(text).c_str());
            f->when(FL_WHEN_NEVER);
            widget = f;
            break;
        }
        case WS_AREA: {
            auto* a = new AreaWidget(x, y, cw, ch);
            a->text()->text(to_utf8(text).c_str());
            widget = a;
            break;
        }
        case WS_CHECK:
        case WS_RADIO: {
            Fl_Button* b = kind == WS_CHECK ? static_cast<Fl_Button*>(new Fl_Check_Button(x, y, cw, ch))
                                            : static_cast<Fl_Button*>(new Fl_Round_Button(x, y, cw, ch));
            if (kind == WS_RADIO) {
                b->type(FL_RADIO_BUTTON);
                b->when(FL_WHEN_RELEASE_ALWAYS); // a click on a checked radio still acts
            }
            b->copy_label(label_text(text).c_str());
            b->callback(click_callback);
            widget = b;
            break;
        }
        default:
            widget = new CanvasWidget(x, y, cw, ch);
            break;
        }
        // A click on a button leaves the keyboard with the field that has it.
        if (kind == WS_BUTTON || kind == WS_CHECK || kind == WS_RADIO) widget->clear_visible_focus();
        widget->user_data(reinterpret_cast<void*>(intptr_t(h)));
        w->add(widget);
        s.controls[h] = Control{h, window, kind, widget};
        w->invalidate();
        made = h;
    });
    return made;
}

void fl_destroy_child(WsHandle h) {
    quietly([&] {
        ModuleState& s = state();
        Control* c = find_control(h);
        if (!c) return;
        Fl_Widget* widget = c->widget;
        s.controls.erase(h);
        if (s.hover == h) s.hover = 0;
        if (Fl::focus() == widget) Fl::focus(nullptr);
        if (widget->parent()) widget->parent()->remove(widget);
        Fl::delete_widget(widget);
    });
}

void fl_move_child(WsHandle h, int32_t x, int32_t y, int32_t width, int32_t height) {
    quietly([&] {
        if (Control* c = find_control(h)) c->widget->resize(x, y, std::max(width, 1), std::max(height, 1));
    });
}

void fl_set_text(WsHandle h, const char* text) {
    quietly([&] {
        Control* c = find_control(h);
        if (!c) return;
        if (c->kind == WS_FIELD) static_cast<Fl_Input*>(c->widget)->value(to_utf8(text).c_str());
        else if (c->kind == WS_AREA) static_cast<AreaWidget*>(c->widget)->text()->text(to_utf8(text).c_str());
        else if (c->kind != WS_CANVAS) c->widget->copy_label(label_text(text).c_str());
        c->widget->redraw();
    });
}

// The toolkit font for a family name and style: each family and style is
// registered once under a free font number, its name led by the style
// letter the toolkit's font loader reads (' ' plain, 'B' bold, 'I' italic,
// 'P' both) and the family handed to fontconfig as it stands, so the
// controls resolve a name as the face painter does ("Arial" to its metric
// twin, an unknown name to the default sans face). No name at all is the
// toolkit's own sans family.
Fl_Font toolkit_font(const char* name, int32_t style) {
    int styled = (style & WS_FONT_BOLD ? FL_BOLD : 0) | (style & WS_FONT_ITALIC ? FL_ITALIC : 0);
    if (!name || !*name) return FL_HELVETICA + styled;
    static const char letters[] = {' ', 'B', 'I', 'P'};
    std::string key = std::string(1, letters[styled]) + name;
    ModuleState& s = state();
    auto known = s.fonts.find(key);
    if (known != s.fonts.end()) return known->second;
    s.font_names.push_back(key);
    Fl_Font font = s.next_font++;
    Fl::set_font(font, s.font_names.back().c_str());
    s.fonts[key] = font;
    return font;
}

void fl_set_font(WsHandle h, const char* name, int32_t pixels, int32_t style) {
    quietly([&] {
        Control* c = find_control(h);
        if (!c || c->kind == WS_CANVAS) return;
        Fl_Font font = toolkit_font(name, style);
        Fl_Fontsize size = std::clamp(pixels, 1, 1024);
        bool changed = false;
        if (c->kind == WS_FIELD) {
            auto* f = static_cast<Fl_Input*>(c->widget);
            changed = f->textfont() != font || f->textsize() != size;
            f->textfont(font);
            f->textsize(size);
        } else if (c->kind == WS_AREA) {
            auto* a = static_cast<AreaWidget*>(c->widget);
            changed = a->textfont() != font || a->textsize() != size;
            a->textfont(font);
            a->textsize(size);
            // the display measures its lines when it is laid out
            if (changed) a->resize(a->x(), a->y(), a->w(), a->h());
        } else {
            changed = c->widget->labelfont() != font || c->widget->labelsize() != size;
            c->widget->labelfont(font);
            c->widget->labelsize(size);
        }
        if (!changed) return;
        c->widget->redraw();
        trace("[fltk] font child=%d \"%s\" %dpx style=%d -> toolkit font %d \"%s\"\n", int(h), name,
              int(pixels), int(style), int(font), Fl::get_font(font));
    });
}

// The toolkit's own controls stand over the window's image; only buttons
// show the layer's painting (see ButtonWidget).
int32_t fl_draws_controls() { return 1; }

int32_t fl_get_text(WsHandle h, char* buffer, int32_t capacity) {
    int32_t length = 0;
    quietly([&] {
        Control* c = find_control(h);
        std::string text;
        if (c && c->kind == WS_FIELD) {
            text = from_utf8(static_cast<Fl_Input*>(c->widget)->value());
        } else if (c && c->kind == WS_AREA) {
            char* all = static_cast<AreaWidget*>(c->widget)->text()->text();
            text = from_utf8(all);
            std::free(all);
        } else if (c && c->widget->label()) {
            std::string label = from_utf8(c->widget->label());
            for (size_t i = 0; i < label.size(); i++) {
                text += label[i];
                if (label[i] == '@' && i + 1 < label.size() && label[i + 1] == '@') i++;
            }
        }
        if (capacity > 0) {
            size_t n = std::min(text.size(), size_t(capacity - 1));
            std::memcpy(buffer, text.data(), n);
            buffer[n] = 0;
        }
        length = int32_t(text.size());
    });
    return length;
}

void fl_set_check(WsHandle h, int32_t checked) {
    quietly([&] {
        Control* c = find_control(h);
        if (c && (c->kind == WS_CHECK || c->kind == WS_RADIO)) {
            auto* b = static_cast<Fl_Button*>(c->widget);
            if (c->kind == WS_RADIO && checked) b->setonly();
            else b->value(checked ? 1 : 0);
        }
    });
}

int32_t fl_get_check(WsHandle h) {
    Control* c = find_control(h);
    return c && (c->kind == WS_CHECK || c->kind == WS_RADIO) && static_cast<Fl_Button*>(c->widget)->value() ? 1 : 0;
}

void fl_set_focus(WsHandle h) {
    quietly([&] {
        if (Control* c = find_control(h)) c->widget->take_focus();
    });
}

void fl_invalidate(WsHandle h) {
    quietly([&] {
        if (FltkWindow* w = find_window(h)) w->invalidate();
        else if (Control* c = find_control(h))
            if (FltkWindow* cw = find_window(c->window)) cw->invalidate();
    });
}

void fl_set_timer(WsHandle h, int32_t period) {
    quietly([&] {
        void* data = reinterpret_cast<void*>(intptr_t(h));
        Fl::remove_timeout(timer_callback, data);
        if (!find_window(h) || period <= 0) {
            state().periods.erase(h);
            return;
        }
        state().periods[h] = period;
        Fl::add_timeout(double(period) / 1000.0, timer_callback, data);
    });
}

// One pump: what the display has queued, then one entry of the event script.
void fl_pump() {
    quietly([&] {
        Fl::check();
        if (script_active()) {
            script_step();
            Fl::check();
        }
    });
}

// The next event; with an event script, one is there while the script
// lasts, and once it is used up every window is closed.
int32_t fl_wait_event() {
    int32_t more = 0;
    quietly([&] {
        if (script_active()) {
            more = 1;
            if (!script_step()) {
                close_all_windows();
                more = 0;
            }
            return;
        }
        if (state().windows.empty()) return;
        Fl::wait(1e20);
        more = state().windows.empty() ? 0 : 1;
    });
    return more;
}

int64_t fl_now_ms() { return clock_ms(); }

void fl_sleep_ms(int64_t ms) {
    quietly([&] {
        if (state().windows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(ms, 60000)));
        else run_for_ms(ms);
    });
}

void fl_screen_size(int32_t* width, int32_t* height) {
    *width = state().screen_w;
    *height = state().screen_h;
}

void fl_cursor_pos(WsHandle h, int32_t* x, int32_t* y) {
    *x = *y = 0;
    quietly([&] {
        int rx = 0, ry = 0;
        Fl::get_mouse(rx, ry);
        FltkWindow* w = find_window(h);
        *x = w ? rx - w->x_root() : rx;
        *y = w ? ry - w->y_root() : ry;
    });
}

int32_t fl_modifiers() { return modifiers_of(Fl::event_state()) | state().script_mods; }

// Under an event script the box would wait for a person: it is traced instead.
void fl_message_box(const char* title, const char* text) {
    quietly([&] {
        bool scripted = script_active();
        if (scripted) {
            trace("[alert] %s: %s\n", title, text);
            answer_dialogs_start(false);
        }
        fl_message_title(to_utf8(title).c_str());
        fl_message("%s", to_utf8(text).c_str());
        if (scripted) answer_dialogs_stop();
    });
}

// Filters as the chooser reads them: "name\tpattern" lines, several
// patterns (separated by ';') as one {a,b} alternative; "*.*" is every file.
std::string chooser_filters(const char* filters) {
    std::string out;
    for (const char* p = filters; *p;) {
        std::string name = p;
        p += name.size() + 1;
        std::string pattern = p;
        p += pattern.size() + 1;
        std::string alternatives;
        size_t count = 0;
        for (size_t start = 0; start <= pattern.size();) {
            size_t end = pattern.find(';', start);
            if (end == std::string::npos) end = pattern.size();
            std::string one = pattern.substr(start, end - start);
            if (one == "*.*") one = "*";
            if (!one.empty()) {
                alternatives += (count++ ? "," : "") + one;
            }
            start = end + 1;
        }
        if (count > 1) alternatives = "{" + alternatives + "}";
        if (!out.empty()) out += '\n';
        out += to_utf8(name.c_str()) + '\t' + alternatives;
    }
    return out;
}

int32_t fl_file_dialog(const WsFileRequest* request, char* answer, int32_t capacity) {
    int32_t chosen = 0;
    quietly([&] {
        // several files at once are not chosen through the replay
        bool scripted = script_active();
        if (scripted && script_answer_count() > 1) {
            chosen = script_file_answer(answer, capacity);
            return;
        }
        Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
        Fl_Native_File_Chooser chooser;
        chooser.type(request->save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE
                     : request->multiple ? Fl_Native_File_Chooser::BROWSE_MULTI_FILE
                                         : Fl_Native_File_Chooser::BROWSE_FILE);
        std::string title = to_utf8(request->title), filters = chooser_filters(request->filters);
        chooser.title(title.c_str());
        chooser.filter(filters.c_str());
        if (*request->directory) chooser.directory(request->directory);
        if (*request->file) chooser.preset_file(request->file);
        if (request->save) chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
        if (scripted) answer_dialogs_start(true);
        int shown = chooser.show();
        if (scripted) answer_dialogs_stop();
        if (shown != 0) return;
        // Paths are handed back as the file system names them.
        std::vector<std::string> files;
        for (int i = 0; i < chooser.count(); i++) files.emplace_back(chooser.filename(i));
        chosen = tovan::ws_pack_file_answer(files, answer, capacity);
    });
    return chosen;
}

const WsBackend backend = {
    fl_set_callbacks, fl_create_window, fl_destroy_window, fl_set_title,   fl_set_client_size,
    fl_client_size,   fl_activate,      fl_create_child,   fl_destroy_child, fl_move_child,
    fl_set_text,      fl_set_font,      fl_draws_controls, fl_get_text,      fl_set_check,      fl_get_check,     fl_set_focus,
    fl_invalidate,    fl_set_timer,     fl_pump,           fl_wait_event,    fl_now_ms,
    fl_sleep_ms,      fl_screen_size,   fl_cursor_pos,     fl_modifiers,     fl_message_box,
    fl_file_dialog,
};

} // namespace

// The display is opened here first, so a display that does not exist is an
// answer of null rather than the toolkit ending the process.
extern "C" __attribute__((visibility("default"))) const WsBackend* tovan_fltk_open(int32_t debug, const char* events_path) {
    const WsBackend* answer = nullptr;
    quietly([&] {
        ModuleState& s = state();
        s.debug = debug != 0;
        s.events_path = events_path ? events_path : "";
        Display* d = XOpenDisplay(nullptr);
        if (!d) {
            trace("[fltk] the display %s cannot be opened\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
            return;
        }
        fl_open_display(d);
        s.screen_w = DisplayWidth(d, DefaultScreen(d));
        s.screen_h = DisplayHeight(d, DefaultScreen(d));
        Fl::event_dispatch(dispatch_hook);
        Fl::visual(FL_RGB);
        trace("[fltk] display open, screen %dx%d\n", int(s.screen_w), int(s.screen_h));
        answer = &backend;
    });
    return answer;
}
