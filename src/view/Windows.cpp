// Window and child records, show / show one window / rebuild / reposition /
// sync, and the natives init-view-system, show, hide, unview, do-events,
// get-face and set-face. None of them raises: ill-typed fields take their
// defaults.
#include "view/Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "view/FaceFields.h"
#include "view/FltkLoader.h"
#include "view/ViewState.h"

namespace tovan {

namespace {

// The folded form of the symbol is the key used for lookups here, which makes them independent of
// letter case.
Symbol* folded(const char* name) { return intern(name)->folded; }

// The pointer refers to one static buffer and holds only until the next call, so one print
// statement cannot use two results.
const char* debug_text(const Cell& face) {
    static std::string text;
    Cell t = face_field(face, face_words().text);
    text = t.type == Type::String ? face_text(face) : std::string("(none)");
    return text.c_str();
}

// The title is cut to 511 bytes with its 8-byte prefix included, which leaves 503 for the face's
// text. An empty text gives the bare prefix name.
std::string window_title(const Cell& face) {
    std::string text = face_text(face);
    if (text.empty()) return "TOVAN";
    std::string title = "TOVAN - " + text;
    if (title.size() > 511) title.resize(511);
    return title;
}

// A cell that is not an object is ignored, so callers need not test it first.
void set_field(const Cell& face, const char* name, const Cell& value) {
    if (face.type == Type::Object) context_set(face.context, intern(name), value);
}

// Only none, unset and logic false are false; integer 0 and an empty string count as true.
bool truthy(const Cell& v) {
    if (v.type == Type::None || v.type == Type::Unset) return false;
    if (v.type == Type::Logic) return v.c != 0;
    return true;
}

// The window rectangle of a child: offset (0x0) and size (100x24, each axis
// at least 2).
void child_rect(const Cell& face, int64_t* x, int64_t* y, int64_t* w, int64_t* h) {
    *x = *y = 0;
    field_pair(face, face_words().offset, x, y);
    *w = 100;
    *h = 24;
    field_pair(face, face_words().size, w, h);
    *w = std::max<int64_t>(*w, 2);
    *h = std::max<int64_t>(*h, 2);
}

// Raises the window and gives it the focus, as the activation after opening.
void activate_window(WsHandle h) {
    // The active window is recorded here by the layer itself, without waiting for the back end to
    // report anything.
    ViewState& vs = view_state();
    window_system()->activate(h);
    vs.active = h;
    if (view_debug()) {
        std::printf("[activate] hwnd=%d fg=%d act=%d\n", int(h), int(vs.active), int(vs.active));
        std::fflush(stdout);
    }
}

// Face fields are 64-bit and the back end takes 32-bit numbers, so a value is limited to a million
// either way before it is narrowed; a plain cast could wrap a huge offset into a small one.
int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, -1000000, 1000000)); }

// Chooses the control for a face from its style word, compared in folded form. A style not listed,
// or a style field that is not a word, gives a canvas, which the layer paints itself.
FaceKind kind_of(const Cell& face) {
    Cell style = face_field(face, face_words().style);
    const char* name = style.type == Type::Word ? style.symbol->folded->name : "";
    std::string s = name;
    if (s == "button" || s == "btn" || s == "btn-enter" || s == "btn-cancel" || s == "btn-help")
        return FaceKind::Button;
    if (s == "check" || s == "check-line" || s == "check-mark" || s == "toggle" || s == "tog")
        return FaceKind::Check;
    if (s == "radio" || s == "radio-line" || s == "rotary") return FaceKind::Radio;
    if (s == "field" || s == "area") {
        // A field or area stays a native control only while it looks and behaves in the standard
        // way. An effect turns it into a canvas, and so does a feel object other than
        // ctx-text/edit. Without ctx-text/edit to compare with, the feel is not considered.
        Cell effect = face_field(face, face_words().effect);
        if (effect.type != Type::None && effect.type != Type::Unset) return FaceKind::Canvas;
        Cell feel = face_field(face, face_words().feel);
        Cell* ctx_text = context_find(g_eval.root, folded("ctx-text"));
        if (ctx_text && ctx_text->type == Type::Object) {
            Cell* edit = context_find(ctx_text->context, folded("edit"));
            if (edit && edit->type == Type::Object && feel.type == Type::Object &&
                feel.context != edit->context)
                return FaceKind::Canvas;
        }
        return s == "field" ? FaceKind::Field : FaceKind::Area;
    }
    return FaceKind::Canvas;
}

// parent-face of every face in block panes below `face`, to level 10.
void set_parent_faces(const Cell& face, int level) {
    // The level limit also ends the recursion when a pane contains one of its own ancestors.
    if (level >= 10) return;
    Cell pane = face_field(face, face_words().pane);
    if (pane.type != Type::Block) return;
    for (int64_t i = pane.index; i < pane.series->length; i++) {
        Cell sub = *pane.series->at(i);
        if (sub.type != Type::Object) continue;
        set_field(sub, "parent-face", face);
        set_parent_faces(sub, level + 1);
    }
}

// A face nested below a window's pane has no child record: its top-level
// canvas (reached through parent-face) is invalidated instead.
void invalidate_owner_canvas(const Cell& face) {
    // Climbs from the face itself through parent-face and stops at the first face that has a live
    // child record. The limit of 12 steps ends the walk if the links form a loop; when no record
    // is found nothing is repainted.
    Cell f = face;
    for (int k = 0; k < 12 && f.type == Type::Object; k++) {
        for (WindowRec* w = view_state().windows; w; w = w->next)
            for (ChildRec* c : w->children)
                if (same_face(c->face, f) && c->handle) {
                    window_system()->invalidate(c->handle);
                    return;
                }
        f = face_field(f, folded("parent-face"));
    }
}

// Hands a control the font its face asks for; the back end leaves a control
// whose font is unchanged alone, so every show may call this.
void apply_font(const ChildRec* c) {
    if (!c->handle || c->kind == FaceKind::Canvas) return;
    FontSpec spec = font_spec(c->face);
    int32_t style = (spec.bold ? WS_FONT_BOLD : 0) | (spec.italic ? WS_FONT_ITALIC : 0);
    window_system()->set_font(c->handle, spec.name.c_str(), spec.pixels, style);
}

} // namespace

// The back end for this process: the off-screen one when there is no display
// to use (DISPLAY empty or unset, TV2_HEADLESS set) or when no display back
// end can open it. A display back end goes first in the chain below.
const WsBackend* choose_window_system() {
    const char* display = std::getenv("DISPLAY");
    const char* headless = std::getenv("TV2_HEADLESS");
    // TV2_HEADLESS counts as soon as it is set, even to an empty value, while DISPLAY must hold
    // something.
    if (!display || !*display || headless) return offscreen_backend();
    return display_backend();
}

// The back end is chosen on the first call and kept for the process. Its callbacks are installed
// at the same moment, so code must reach the back end through here for events to arrive.
const WsBackend* window_system() {
    ViewState& vs = view_state();
    if (!vs.ws) {
        vs.ws = choose_window_system();
        vs.ws->set_callbacks(&layer_callbacks());
    }
    return vs.ws;
}

// Faces are the same when they share one context; two objects with equal fields are different
// faces.
bool same_face(const Cell& a, const Cell& b) {
    return a.type == Type::Object && b.type == Type::Object && a.context == b.context;
}

// Looks from the block's index on and only at the top level, so faces nested in a pane are not
// found.
bool block_holds_face(const Cell& block, const Cell& face) {
    if (block.type != Type::Block) return false;
    for (int64_t i = block.index; i < block.series->length; i++)
        if (same_face(*block.series->at(i), face)) return true;
    return false;
}

// Follows system/view/screen-face and answers none when a step is missing, so callers can pass the
// result straight to same_face, which is false for none.
Cell screen_face() {
    Cell* sys = context_find(g_eval.root, folded("system"));
    if (!sys || sys->type != Type::Object) return make_none();
    Cell view = face_field(*sys, folded("view"));
    Cell screen = face_field(view, folded("screen-face"));
    return screen.type == Type::Object ? screen : make_none();
}

// The focal-face field of the screen face wins; the global word of that name is asked only when
// the field holds no object. With the debug switch on, each call prints a trace line.
Cell focal_face() {
    Cell found = face_field(screen_face(), folded("focal-face"));
    if (found.type != Type::Object) {
        Cell* word = context_find(g_eval.root, folded("focal-face"));
        found = word && word->type == Type::Object ? *word : make_none();
    }
    if (view_debug()) {
        Cell style = face_field(found, face_words().style);
        std::printf("[focusdbg] focal type=%d style=%s\n", int(found.type),
                    found.type != Type::Object ? "(nonobj)"
                    : style.type == Type::Word ? style.symbol->name
                                               : "(noword)");
        std::fflush(stdout);
    }
    return found;
}

WindowRec* window_of_handle(WsHandle h) {
    // Records of closed windows stay in the list with handle 0, so a search for 0 would otherwise
    // find one of them.
    if (!h) return nullptr;
    for (WindowRec* w = view_state().windows; w; w = w->next)
        if (w->handle == h) return w;
    return nullptr;
}

ChildRec* child_of_handle(WsHandle h) {
    // A child whose control could not be created has handle 0, and it must not be taken for a
    // match either.
    if (!h) return nullptr;
    for (WindowRec* w = view_state().windows; w; w = w->next)
        for (ChildRec* c : w->children)
            if (c->handle == h) return c;
    return nullptr;
}

bool any_window_open() {
    for (WindowRec* w = view_state().windows; w; w = w->next)
        if (w->handle) return true;
    return false;
}

// Closes the window but leaves its record in the list, so a caller walking the list can go on to
// `next`. The loop flag drops when the last open window goes.
void destroy_window(WindowRec* w) {
    WsHandle h = w->handle;
    if (!h) return;
    // The handle and children are cleared before the back end is called because it reports
    // `destroyed` from there: by then no lookup finds this window, and a nested call returns at
    // once.
    w->handle = 0;
    w->children.clear();
    window_system()->destroy_window(h);
    if (!any_window_open()) view_state().running = false;
}

// Answers the timer period in milliseconds, 0 when the face has no rate. Numbers are times per
// second: 4 gives 250 and 0.5 gives 2000. A time is the period itself. Rates of zero or below give
// 50.
int64_t rate_period(const Cell& face) {
    Cell rate = face_field(face, folded("rate"));
    switch (rate.type) {
    case Type::Integer:
        return rate.c > 0 ? 1000 / rate.c : 50;
    case Type::Decimal:
        // The cap keeps the quotient of a tiny rate within what the conversion to int64_t can
        // hold.
        return rate.dec > 0 ? int64_t(std::min(1000.0 / rate.dec, 1e12)) : 50;
    case Type::Time: {
        int64_t ms = rate.b * 1000 + rate.aux / 1000000;
        return ms > 0 ? ms : 50;
    }
    default:
        return 0;
    }
}

// A window has one timer, so it must run at the shortest period found in the face and everything
// below it: 1000 on the window and 250 on a nested face give 250. The depth limit ends the walk
// for panes that contain themselves.
int64_t window_rate(const Cell& face, int depth) {
    if (face.type != Type::Object || depth >= 13) return 0;
    int64_t best = rate_period(face);
    auto consider = [&](const Cell& sub) {
        // A period of 0 means no rate and must not win as the smallest.
        int64_t r = window_rate(sub, depth + 1);
        if (r && (!best || r < best)) best = r;
    };
    Cell pane = face_field(face, face_words().pane);
    if (pane.type == Type::Object) consider(pane);
    if (pane.type == Type::Block)
        for (int64_t i = pane.index; i < pane.series->length; i++) consider(*pane.series->at(i));
    return best;
}

// Discards all controls of the window and creates them anew from the pane as it is now, one child
// for each object at the pane's top level. Faces deeper down get only their parent-face links.
// Text typed into a control but not yet read back by sync_native_values goes with the old control.
void rebuild_children(WindowRec* w) {
    const WsBackend* ws = window_system();
    if (!w->handle) return;
    ws->set_title(w->handle, window_title(w->face).c_str());
    // The records leave the window before their controls are destroyed, so a callback that arrives
    // meanwhile cannot reach a child that is going away.
    auto old = w->children;
    w->children.clear();
    for (ChildRec* c : old)
        if (c->handle) ws->destroy_child(c->handle);
    int32_t cw = 0, ch = 0;
    ws->client_size(w->handle, &cw, &ch);
    // A client size of 10 or less on an axis is replaced by the face's own size, since children
    // are cut to this size below and would otherwise shrink to almost nothing.
    if (cw <= 10 || ch <= 10) {
        int64_t fx = 400, fy = 300;
        field_pair(w->face, face_words().size, &fx, &fy);
        if (cw <= 10) cw = clamp32(fx);
        if (ch <= 10) ch = clamp32(fy);
    }
    Cell pane = face_field(w->face, face_words().pane);
    // Without a block pane there are no children, but the window is still repainted so that the
    // old ones disappear.
    if (pane.type != Type::Block) {
        ws->invalidate(w->handle);
        return;
    }
    // The pane may change under a handler later; the elements are taken now.
    std::vector<Cell, GcAllocator<Cell>> faces;
    for (int64_t i = pane.index; i < pane.series->length; i++)
        if (pane.series->at(i)->type == Type::Object) faces.push_back(*pane.series->at(i));
    for (const Cell& face : faces) {
        // These links let a later show of a nested face climb to the child that draws it. The
        // child's own pane starts at level 1.
        set_field(face, "parent-face", w->face);
        set_parent_faces(face, 1);
        ChildRec* c = gc_new<ChildRec>();
        c->face = face;
        c->kind = kind_of(face);
        c->owner = w;
        int64_t x, y, sw, sh;
        child_rect(face, &x, &y, &sw, &sh);
        sw = std::min<int64_t>(sw, cw);
        sh = std::min<int64_t>(sh, ch);
        // A canvas gets no text because the layer paints it; the other kinds show their text
        // themselves.
        std::string text = c->kind == FaceKind::Canvas ? std::string() : face_text(face);
        // The kind is passed as a plain number, so the values of FaceKind must match those of
        // WsChildKind.
        c->handle = ws->create_child(w->handle, int32_t(c->kind), text.c_str(), clamp32(x), clamp32(y),
                                     clamp32(sw), clamp32(sh));
        // The record is kept even when the control could not be created; its handle of 0 makes the
        // next show of that face rebuild the window's children.
        w->children.push_back(c);
        apply_font(c);
        if (c->handle && (c->kind == FaceKind::Check || c->kind == FaceKind::Radio)) {
            Cell data = face_field(face, folded("data"));
            // Either field can switch the mark on: a true `data` or a true `state` is enough.
            ws->set_check(c->handle, truthy(data) || truthy(face_field(face, folded("state"))) ? 1 : 0);
        }
    }
    ws->invalidate(w->handle);
}

// Moves and resizes the existing controls to match their faces. Unlike a rebuild it keeps the
// controls, and with them their typed text. Children without a control are passed over.
void reposition_children(WindowRec* w) {
    const WsBackend* ws = window_system();
    if (!w->handle) return;
    for (ChildRec* c : w->children) {
        if (!c->handle) continue;
        int64_t x, y, sw, sh;
        child_rect(c->face, &x, &y, &sw, &sh);
        ws->move_child(c->handle, clamp32(x), clamp32(y), clamp32(sw), clamp32(sh));
        ws->invalidate(c->handle);
        if (view_debug()) {
            Cell t = face_field(c->face, face_words().text);
            std::printf("[repos] %s %lld,%lld %lldx%lld\n", t.type == Type::String ? face_text(c->face).c_str() : "?",
                        (long long)x, (long long)y, (long long)sw, (long long)sh);
            std::fflush(stdout);
        }
    }
    ws->invalidate(w->handle);
}

std::string control_text(WsHandle child) {
    const WsBackend* ws = window_system();
    std::string text(256, '\0');
    int32_t n = ws->get_text(child, &text[0], int32_t(text.size()));
    // The back end answers the whole length even when it copied less. A length of 255 fits the
    // first buffer with its NUL; 256 does not and is read again into a buffer of 257.
    if (n >= int32_t(text.size())) {
        text.assign(size_t(n) + 1, '\0');
        n = ws->get_text(child, &text[0], int32_t(text.size()));
    }
    // Drops the NUL and the unused rest. The limits cover a negative answer and a text that grew
    // between the two reads.
    text.resize(size_t(std::max(0, std::min(n, int32_t(text.size()) - 1))));
    return text;
}

// Reads the controls back into their faces: the whole text of fields and
// areas (no length cut, so nothing typed is lost) and the check state.
void sync_native_values(WindowRec* w) {
    const WsBackend* ws = window_system();
    for (ChildRec* c : w->children) {
        if (!c->handle) continue;
        if (c->kind == FaceKind::Field || c->kind == FaceKind::Area) {
            std::string text = control_text(c->handle);
            // The face gets a new string each time, so positions held in its former text do not
            // follow the control's content.
            set_field(c->face, "text", make_string(text.data(), text.size()));
        } else if (c->kind == FaceKind::Check || c->kind == FaceKind::Radio) {
            set_field(c->face, "data", make_logic(ws->get_check(c->handle) != 0));
        }
    }
}

// Opens the face's window or brings an open one up to date: find or make the record, create or
// resize the window, rebuild its children, then set the timer. The children need a live window,
// hence that order.
void show_one_window(const Cell& face) {
    const WsBackend* ws = window_system();
    ViewState& vs = view_state();
    int64_t sx = 400, sy = 300;
    field_pair(face, face_words().size, &sx, &sy);
    sx = std::clamp<int64_t>(sx, 20, 16384);
    sy = std::clamp<int64_t>(sy, 20, 16384);
    // A face keeps one record for good, so showing it again after its window was closed reuses
    // that record.
    WindowRec* w = vs.windows;
    while (w && !same_face(w->face, face)) w = w->next;
    if (!w) {
        w = gc_new<WindowRec>();
        w->face = face;
        w->next = vs.windows;
        vs.windows = w;
    }
    if (view_debug()) {
        std::printf("[view] Show_One_Window text=%s size=%lldx%lld hwnd=%d\n", debug_text(face), (long long)sx,
                    (long long)sy, int(w->handle));
        std::fflush(stdout);
    }
    if (!w->handle) {
        int64_t ox = 60, oy = 60;
        field_pair(face, face_words().offset, &ox, &oy);
        w->handle = ws->create_window(window_title(face).c_str(), clamp32(ox), clamp32(oy), int32_t(sx), int32_t(sy));
        // The record stays with handle 0 when the window cannot be created, so the next show tries
        // again.
        if (!w->handle) return;
        vs.running = true;
        activate_window(w->handle);
    } else {
        int32_t cw = 0, ch = 0;
        ws->client_size(w->handle, &cw, &ch);
        // The size is set only when it differs, so an ordinary refresh causes no resize.
        if (cw != sx || ch != sy) ws->set_client_size(w->handle, int32_t(sx), int32_t(sy));
    }
    rebuild_children(w);
    // Callbacks can run during the rebuild and may have closed the window, so the handle is tested
    // again before the timer is set.
    if (!w->handle) return;
    int64_t rate = window_rate(face, 0);
    if (view_debug()) {
        std::printf("[rate] ms=%lld\n", (long long)rate);
        std::fflush(stdout);
    }
    // A period is held between 10 ms and one minute, so 5 becomes 10. Passing 0 stops a timer left
    // from an earlier show, when no face has a rate any more.
    ws->set_timer(w->handle, rate ? int32_t(std::clamp<int64_t>(rate, 10, 60000)) : 0);
}

namespace {

// Refreshes a face that is not a window. A face with its own control has that control updated, one
// nested deeper has the canvas that draws it repainted, and one whose control is missing causes a
// rebuild of its window.
void show_child(const Cell& face) {
    const WsBackend* ws = window_system();
    ViewState& vs = view_state();
    ChildRec* found = nullptr;
    for (WindowRec* w = vs.windows; w && !found; w = w->next)
        for (ChildRec* c : w->children)
            if (same_face(c->face, face)) {
                found = c;
                break;
            }
    bool focal = false;
    if (view_debug()) {
        std::printf("[show] child face\n");
        std::fflush(stdout);
        Cell focus = focal_face();
        Cell style = face_field(focus, face_words().style);
        focal = same_face(focus, face);
        // records are named by their handles: child and window
        std::printf("[show] entry=%d owner=%d hwnd=%d kind=%d focal-style=%s match=%d\n",
                    found ? int(found->handle) : 0, found ? int(found->owner->handle) : 0,
                    found ? int(found->handle) : 0, found ? int(found->kind) : -1,
                    style.type == Type::Word ? style.symbol->name : "?", focal ? 1 : 0);
        std::fflush(stdout);
    }
    if (!found) {
        invalidate_owner_canvas(face);
        return;
    }
    if (!found->handle) {
        rebuild_children(found->owner);
        return;
    }
    if (found->kind != FaceKind::Canvas) {
        apply_font(found);
        ws->set_text(found->handle, face_text(face).c_str());
    }
    ws->invalidate(found->handle);
    // With debugging on, the answer was already worked out above; asking again would print the
    // focus trace twice.
    if (!view_debug()) focal = same_face(focal_face(), face);
    // Only a field or area that is the focal face takes the keyboard. Its window is activated
    // first and the control focused after that, because activating also gives the window the
    // focus.
    if ((found->kind == FaceKind::Field || found->kind == FaceKind::Area) && focal) {
        ws->activate(found->owner->handle);
        vs.active = found->owner->handle;
        ws->set_focus(found->handle);
        vs.focus = found->handle;
        if (view_debug()) {
            std::printf("[focus] hwnd=%d top=%d focus=%d active=%d\n", int(found->handle),
                        int(found->owner->handle), int(vs.focus), int(vs.active));
            std::fflush(stdout);
        }
    }
}

} // namespace

// Sorts out what a shown value means. A block shows each object in it, the screen face closes and
// opens windows to match its pane, a face in that pane is a window, and any other object is
// treated as part of a window.
void show_value(const Cell& v) {
    if (v.type == Type::Block) {
        std::vector<Cell, GcAllocator<Cell>> items;
        // The objects are copied out first, so a change to the block while one of them is being
        // shown does not disturb this walk.
        for (int64_t i = v.index; i < v.series->length; i++)
            if (v.series->at(i)->type == Type::Object) items.push_back(*v.series->at(i));
        for (const Cell& item : items) show_value(item);
        return;
    }
    if (v.type != Type::Object) return;
    Cell screen = screen_face();
    Cell pane = face_field(screen, face_words().pane);
    // The screen face must be tested before the pane lookup, since it stands for all windows and
    // is not one itself.
    if (same_face(v, screen)) {
        for (WindowRec* w = view_state().windows; w; w = w->next) {
            // An open window whose face is no longer in the pane is closed; removing a face from
            // the pane and showing the screen face is thus how a program closes it. If the pane is
            // not a block, every open window goes.
            if (w->handle && !block_holds_face(pane, w->face)) {
                if (view_debug()) {
                    // Standard output is flushed first so that the trace lines of the two streams
                    // keep their order.
                    std::fflush(stdout);
                    std::fprintf(stderr, "[view] destroy stale window\n");
                }
                destroy_window(w);
            }
        }
        if (!any_window_open()) view_state().running = false;
        if (pane.type == Type::Block) show_value(pane);
        return;
    }
    if (block_holds_face(pane, v)) {
        show_one_window(v);
        return;
    }
    show_child(v);
}

// ---------------------------------------------------------------- natives

namespace {

void native_init_view_system(Cell& out, Cell*, int) {
    out = make_none();
    Cell* sys = context_find(g_eval.root, folded("system"));
    if (!sys || sys->type != Type::Object) return;
    Cell view = face_field(*sys, folded("view"));
    if (view.type != Type::Object) {
        view = make_object(context_new(g_eval.root));
        context_set(sys->context, intern("view"), view);
    }
    int32_t w = 1024, h = 768;
    window_system()->screen_size(&w, &h);
    // Each field is added only when absent, so calling this again keeps the values the program has
    // set.
    if (!context_find(view.context, folded("screen-gob"))) context_add(view.context, intern("screen-gob"), make_none());
    if (!context_find(view.context, folded("screen-size")))
        context_add(view.context, intern("screen-size"), make_pair(w, h));
    if (!context_find(view.context, folded("screen-offset")))
        context_add(view.context, intern("screen-offset"), make_pair(0, 0));
}

void native_show(Cell& out, Cell* args, int) {
    out = args[0];
    show_value(args[0]);
    // An exception cannot cross the back end's C boundary, so one raised in a callback is kept in
    // the view state. It is raised here, once the back end has returned.
    rethrow_pending_event();
}

void native_hide(Cell& out, Cell* args, int) { out = args[0]; }

void native_unview(Cell& out, Cell*, int) {
    out = make_none();
    // Closing leaves each record linked, so `next` is still good after the call.
    for (WindowRec* w = view_state().windows; w; w = w->next) destroy_window(w);
    view_state().running = false;
}

void native_do_events(Cell& out, Cell*, int) {
    out = make_none();
    run_until_closed();
}

void native_get_face(Cell& out, Cell* args, int) {
    out = make_none();
    if (args[0].type != Type::Object) return;
    // A missing text field leaves the answer none; otherwise the field's value is handed out
    // whatever its type.
    if (Cell* text = context_find(args[0].context, face_words().text)) out = *text;
}

void native_set_face(Cell& out, Cell* args, int) {
    out = args[1];
    // Only the field changes; the screen follows when the face is next shown. A first argument
    // that is not an object is ignored, and the second is answered either way.
    set_field(args[0], "text", args[1]);
}

} // namespace

void view_screen_size(int64_t* width, int64_t* height) {
    int32_t w = 0, h = 0;
    window_system()->screen_size(&w, &h);
    *width = w;
    *height = h;
}

NativeGroup window_natives() {
    static const NativeBinding bindings[] = {
        {"init-view-system", native_init_view_system},
        {"show", native_show},
        {"hide", native_hide},
        {"unview", native_unview},
        {"do-events", native_do_events},
        {"get-face", native_get_face},
        {"set-face", native_set_face},
        {"alert", native_alert},
        {"local-request-file", native_local_request_file},
        {"request-file", native_request_file},
    };
    // The table is static because the group refers to it after this function has returned. The
    // count comes from the array, so a new native needs just its row.
    return {bindings, int(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
