// Event translation: the layer's window procedures (the callbacks the back
// end calls) turn pointer, key, resize, close and timer reports into event
// objects for the faces' feels and actions; hit testing finds the face under
// the pointer; the pumps lend `wait` and `do-events` their event loops.
// Every call into script code runs under a trap, so a failing handler
// prints its line and the loop goes on.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/Context.h"
#include "core/Equality.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "gfx/Image.h"
#include "platform/Interrupt.h"
#include "text/Molder.h"
#include "view/EventTrap.h"
#include "view/FaceFields.h"
#include "view/Surface.h"
#include "view/ViewState.h"
#include "view/Windows.h"

namespace tovan {

namespace {

// `face_field` and `context_find` are given the folded symbol here, while `context_add` and
// `context_set` take the plain interned one.
Symbol* folded(const char* name) { return intern(name)->folded; }

// Faces one timer tick or one key search may visit.
constexpr int64_t event_face_limit = 10000;

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...) {
    // The test comes after the arguments are evaluated, so call sites that mold values or read
    // extra fields check `view_debug` themselves first.
    if (!view_debug()) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Runs a callback body; a script-level exit escaping it is held for the
// layer to raise once the back end has returned.
template <class F> void guarded(F body) {
    ViewState& vs = view_state();
    // While an exception is held, further callbacks do nothing. This keeps the first one from
    // being overwritten and stops script code from running until `rethrow_pending_event` has
    // cleared it.
    if (vs.pending) return;
    try {
        body();
    } catch (...) {
        // The exception must not travel through the back end's own frames, so it is stored as a
        // pointer and the callback returns normally.
        vs.pending = std::current_exception();
    }
}

Cell word(const char* name) { return make_word(Type::Word, intern(name), g_eval.root); }

// Calls feel/<which> of the face; false when it is not callable or failed.
bool call_feel(const Cell& face, const char* which, Cell* args, int count, Cell* out) {
    *out = make_none();
    // The feel is read afresh on each call, so a handler replaced by script takes effect at the
    // next event.
    Cell feel = face_field(face, face_words().feel);
    if (feel.type != Type::Object) return false;
    Cell fn = face_field(feel, folded(which));
    if (!is_handler(fn)) return false;
    return call_under_event_trap(fn, args, count, out);
}

// Lets `cb_mouse` choose between engage and the face's action without calling anything.
bool has_engage(const Cell& face) {
    Cell feel = face_field(face, face_words().feel);
    return feel.type == Type::Object && is_handler(face_field(feel, folded("engage")));
}

// The handler's result is dropped: unlike detect, engage cannot decline an event by what it
// returns.
void engage(const Cell& face, const char* action, const Cell& event) {
    Cell args[3] = {face, word(action), event};
    Cell out;
    call_feel(face, "engage", args, 3, &out);
}

// ---------------------------------------------------------------- hit testing

bool inside(const Cell& face, int64_t px, int64_t py, int64_t* ox, int64_t* oy) {
    int64_t w, h;
    // A face without a size pair cannot be hit, whereas a missing offset counts as 0x0.
    if (!field_pair(face, face_words().size, &w, &h)) return false;
    *ox = *oy = 0;
    field_pair(face, face_words().offset, ox, oy);
    // The right and bottom edges are exclusive. A face at 10x20 of size 100x24 takes x from 10 to
    // 109 and y from 20 to 43.
    return px >= *ox && py >= *oy && px < *ox + w && py < *oy + h;
}

// Finds the deepest face under a point given in `face`'s own coordinates. `x` and `y` are
// rewritten into the found face's coordinates, and change only when a face is returned. A none
// result means that nothing inside was hit, and the caller then falls back on `face` itself.
Cell hit_test(const Cell& face, int64_t& x, int64_t& y, int depth) {
    // The depth limit ends the descent in deeply nested or self-containing panes; the face reached
    // just before it becomes the result.
    if (face.type != Type::Object || depth >= 9) return make_none();
    Cell pane = face_field(face, face_words().pane);
    int64_t ox, oy;
    if (pane.type == Type::Block) {
        // The walk runs from last to first, so where sub-faces overlap the later one in the block
        // wins.
        for (int64_t i = pane.series->length - 1; i >= pane.index; i--) {
            Cell sub = *pane.series->at(i);
            if (sub.type != Type::Object || !inside(sub, x, y, &ox, &oy)) continue;
            // Shifting by the sub-face's offset must come before the recursion, which expects
            // local coordinates. With the point at 50,45 and an offset of 10x5, the search goes on
            // at 40,40.
            x -= ox;
            y -= oy;
            Cell deeper = hit_test(sub, x, y, depth + 1);
            return deeper.type == Type::Object ? deeper : sub;
        }
        return make_none();
    }
    if (pane.type == Type::Object) {
        Cell off = face_field(pane, face_words().offset);
        // A single pane face needs a real offset pair to be hit; sub-faces in a block do without
        // one.
        if (off.type != Type::Pair || !inside(pane, x, y, &ox, &oy)) return make_none();
        x -= ox;
        y -= oy;
        Cell deeper = hit_test(pane, x, y, depth + 1);
        return deeper.type == Type::Object ? deeper : pane;
    }
    // An iterated pane is a handler that makes its rows on demand, so it is called twice: first
    // with the point, to learn which row lies there, then with that row's number, to get the row's
    // face.
    if (is_handler(pane)) {
        Cell args[2] = {face, make_pair(x, y)};
        Cell id;
        bool ok = call_under_event_trap(pane, args, 2, &id);
        if (view_debug()) {
            Cell t = face_field(face, face_words().text);
            trace("[pane-hit] face=%s xy=%lld,%lld id=%s\n", t.type == Type::String ? face_text(face).c_str() : "?",
                  (long long)x, (long long)y, ok ? mold_text(id).c_str() : "ERR");
        }
        // Row numbers start at 1. A failed call, a non-integer, zero or a negative number all mean
        // that no row is there.
        if (!ok || id.type != Type::Integer || id.c <= 0) return make_none();
        Cell row;
        Cell args2[2] = {face, id};
        ok = call_under_event_trap(pane, args2, 2, &row);
        trace("[pane-row] id=%lld ok=%d text=%s\n", (long long)id.c, ok ? 1 : 0,
              row.type == Type::Object ? face_text(row).c_str() : "?");
        if (!ok || row.type != Type::Object) return make_none();
        // The row is taken as hit on the handler's word, with no `inside` test. The shift depends
        // on `field_pair` succeeding because `ox` and `oy` have no starting value in this branch.
        field_pair(row, face_words().offset, &ox, &oy) ? (x -= ox, y -= oy) : 0;
        Cell deeper = hit_test(row, x, y, depth + 1);
        return deeper.type == Type::Object ? deeper : row;
    }
    return make_none();
}

// ---------------------------------------------------------------- keys

// The key value of a virtual key; none when the key has no value here.
Cell key_value(int32_t vk, bool ctrl) {
    switch (vk) {
    case 8: case 9: case 13: case 27: return make_char(uint8_t(vk));
    case 33: return word("page-up");
    case 34: return word("page-down");
    case 35: return word("end");
    case 36: return word("home");
    case 37: return word("left");
    case 38: return word("up");
    case 39: return word("right");
    case 40: return word("down");
    case 45: return word("insert");
    case 46: return word("delete");
    default: break;
    }
    // Control with a letter gives the matching control character: 65 - 64 is 1 for Ctrl-A, and 90
    // - 64 is 26 for Ctrl-Z. A letter without control has no value here; `cb_character` is the
    // callback that carries characters.
    if (vk >= 65 && vk <= 90) return ctrl ? make_char(uint8_t(vk - 64)) : make_none();
    // The function keys run from 112, which gives `f1`, to 123, which gives `f12`.
    if (vk >= 112 && vk <= 123) return word(("f" + std::to_string(vk - 111)).c_str());
    return make_none();
}

// Searches depth first, testing a face before its pane, so an outer or earlier face wins when two
// share a key. `visits` is passed by reference and so counts over the whole search, which bounds
// the work even when panes refer back to each other.
Cell keycode_search(const Cell& face, const Cell& key, int depth, int64_t& visits) {
    if (face.type != Type::Object || depth >= 13 || ++visits > event_face_limit) return make_none();
    // The keycode may be one char or word, or a block of which any value may match.
    Cell code = face_field(face, folded("keycode"));
    if ((code.type == Type::Char || code.type == Type::Word) && values_equal(code, key, false)) return face;
    if (code.type == Type::Block)
        for (int64_t i = code.index; i < code.series->length; i++)
            if (values_equal(*code.series->at(i), key, false)) return face;
    Cell pane = face_field(face, face_words().pane);
    if (pane.type == Type::Object) return keycode_search(pane, key, depth + 1, visits);
    if (pane.type == Type::Block)
        for (int64_t i = pane.index; i < pane.series->length; i++) {
            Cell found = keycode_search(*pane.series->at(i), key, depth + 1, visits);
            if (found.type == Type::Object) return found;
        }
    return make_none();
}

// ---------------------------------------------------------------- timers

void time_events(const Cell& face, int depth, int64_t& visits) {
    if (face.type != Type::Object || depth >= 13 || ++visits > event_face_limit) return;
    int64_t period = rate_period(face);
    // The period only decides whether the face takes part: a nonzero one earns an event at each
    // tick that reaches the face.
    if (period) {
        Cell event = make_event("time", 0, 0, make_none(), face, face, 0);
        if (view_debug()) {
            Cell feel = face_field(face, face_words().feel);
            trace("[time] depth=%d rate=%lld feel=%s\n", depth, (long long)period,
                  mold_text(face_field(feel, folded("engage"))).c_str());
        }
        engage(face, "time", event);
    }
    // The pane is read after the face's own handler has run, so changes the handler made to it are
    // seen in this same tick.
    Cell pane = face_field(face, face_words().pane);
    if (pane.type == Type::Object) time_events(pane, depth + 1, visits);
    if (pane.type == Type::Block) {
        // The sub-faces are copied out first because their handlers run inside the loop and may
        // change the pane block. A face removed during the tick is still visited, and one added
        // waits for the next tick.
        std::vector<Cell, GcAllocator<Cell>> subs(pane.series->cells() + pane.index,
                                                  pane.series->cells() + pane.series->length);
        for (const Cell& sub : subs) time_events(sub, depth + 1, visits);
    }
}

// The options field may be the word `resize` itself or a block that contains it; `cb_resize`
// ignores windows with neither.
bool resizable(const Cell& face) {
    Cell options = face_field(face, folded("options"));
    const Symbol* resize = folded("resize");
    if (is_word_named(options, resize)) return true;
    if (options.type == Type::Block)
        for (int64_t i = options.index; i < options.series->length; i++)
            if (is_word_named(*options.series->at(i), resize)) return true;
    return false;
}

// ---------------------------------------------------------------- callbacks


void cb_paint(WsHandle window, uint8_t* rgbt, int32_t width, int32_t height) {
    guarded([&] {
        WindowRec* w = window_of_handle(window);
        // The image wraps the back end's buffer directly, so what is drawn on the surface lands in
        // the window's pixels.
        ImageRec image{width, height, rgbt};
        Surface s(&image);
        if (!w) {
            s.fill_rect(0, 0, width, height, {224, 224, 224});
            return;
        }
        // The background goes first because the children are drawn over it in list order.
        paint_window_background(s, w->face, 0, width, height, height);
        // a host that draws its controls needs only the background under them
        const bool host_controls = window_system()->draws_controls() != 0;
        for (ChildRec* c : w->children) {
            if (!c->handle) continue;
            if (host_controls && c->kind != FaceKind::Canvas && c->kind != FaceKind::Button) continue;
            // These are the defaults for a child whose face lacks an offset or a size pair.
            int64_t x = 0, y = 0, cw = 100, ch = 24;
            field_pair(c->face, face_words().offset, &x, &y);
            field_pair(c->face, face_words().size, &cw, &ch);
            cw = std::clamp<int64_t>(cw, 2, width);
            ch = std::clamp<int64_t>(ch, 2, height);
            // Translation and clip apply to this child alone. Each case leaves by `break`, so the
            // matching restore below is reached before the next child.
            s.save();
            s.translate(x, y);
            s.intersect_clip(0, 0, cw, ch);
            bool checked = (c->kind == FaceKind::Check || c->kind == FaceKind::Radio) &&
                           window_system()->get_check(c->handle);
            switch (c->kind) {
            case FaceKind::Canvas: {
                WindowPlace place{w->face, y, height};
                paint_canvas(s, c->face, FaceKind::Canvas, cw, ch, &place);
                break;
            }
            case FaceKind::Button:
                paint_button(s, c->face, cw, ch, ButtonState::Normal);
                break;
            case FaceKind::Field:
            case FaceKind::Area:
            {
                // a white box in a grey frame around the text the control holds
                s.fill_rect(0, 0, cw, ch, {255, 255, 255});
                s.outline_rect(0, 0, cw, ch, {128, 128, 128});
                paint_control_text(s, c->face, control_text(c->handle), c->kind, cw, ch);
                break;
            }
            case FaceKind::Check:
            case FaceKind::Radio: {
                // The 13-pixel box is centred vertically: a height of 24 gives (24 - 13) / 2 = 5,
                // so it spans 5 to 18. A control lower than the box starts at 0 instead of above
                // its own top.
                int64_t top = std::max<int64_t>(0, (ch - 13) / 2);
                s.fill_rect(0, top, 13, top + 13, {255, 255, 255});
                s.outline_rect(0, top, 13, top + 13, {64, 64, 64});
                // The mark is inset 3 pixels on each side, which leaves a 7-pixel square.
                if (checked) s.fill_rect(3, top + 3, 10, top + 10, {0, 0, 0});
                // the label, beside the box
                if (cw > 16) {
                    // The label starts 3 pixels past the box, and its width shrinks by the same 16
                    // pixels so that it still ends at the control's edge.
                    s.translate(16, 0);
                    paint_control_text(s, c->face, face_text(c->face), FaceKind::Field, cw - 16, ch);
                }
                break;
            }
            }
            s.restore();
        }
    });
}

// Turns a pointer report into an event for the innermost face under it. The point goes from window
// to canvas coordinates, then `hit_test` narrows both face and point, and finally either the
// engage handler or the action runs.
void cb_mouse(WsHandle canvas, int32_t action, int32_t x, int32_t y, int32_t mods) {
    guarded([&] {
        ChildRec* c = child_of_handle(canvas);
        if (!c || !c->owner->handle) return;
        WindowRec* w = c->owner;
        static const char* names[] = {"down", "up", "over", "away"};
        // The action code indexes the name table, so it is clamped to the table's four entries.
        const char* act = names[std::clamp(action, 0, 3)];
        // This comes before script code runs, as in the key, click, close and character callbacks.
        sync_native_values(w);
        int64_t px = x, py = y;
        Cell f = c->face;
        // Climbs from the canvas to the window, taking off each offset on the way. A canvas at
        // 20x30 directly in the window turns 50,45 into 30,15. The window face's own offset is not
        // subtracted, and the step limit ends a looping parent chain.
        for (int k = 0; k < 12 && f.type == Type::Object && !same_face(f, w->face); k++) {
            int64_t ox, oy;
            if (field_pair(f, face_words().offset, &ox, &oy)) {
                px -= ox;
                py -= oy;
            }
            f = face_field(f, folded("parent-face"));
        }
        // The search works on copies; when it finds nothing, the canvas itself is the target and
        // keeps the canvas coordinates.
        int64_t hx = px, hy = py;
        Cell target = hit_test(c->face, hx, hy, 0);
        if (target.type == Type::Object) {
            px = hx;
            py = hy;
        } else {
            target = c->face;
        }
        if (view_debug()) {
            Cell t = face_field(target, face_words().text);
            trace("[hit-target] text=%s pane=%d size=%s off=%s xy=%lld,%lld\n",
                  t.type == Type::String ? face_text(target).c_str() : "?",
                  int(face_field(target, face_words().pane).type),
                  pair_text(face_field(target, face_words().size)).c_str(),
                  pair_text(face_field(target, face_words().offset)).c_str(), (long long)px, (long long)py);
        }
        // The event's offset is relative to the target face, not to the window.
        Cell event = make_event(act, px, py, make_none(), target, w->face, mods);
        trace("[mouse] act=%s target=%s local=%lld,%lld\n", act,
              face_field(target, face_words().text).type == Type::String ? face_text(target).c_str() : "?",
              (long long)px, (long long)py);
        // A face with an engage handler gets each pointer event and its action is not run from
        // here. Without one, only the release of the button counts, and it runs the action.
        if (has_engage(target)) {
            engage(target, act, event);
        } else if (action == WS_MOUSE_UP) {
            run_action(target);
        }
        // Handlers for a press or release may have moved faces, so the children are placed again;
        // moves skip this work.
        if (action == WS_MOUSE_UP || action == WS_MOUSE_DOWN) reposition_children(w);
        window_system()->invalidate(canvas);
    });
}

int32_t cb_key(WsHandle window, int32_t vk, int32_t mods, int32_t x, int32_t y) {
    // Kept outside the body because `guarded` returns nothing; the lambda sets it by reference.
    int32_t consumed = 0;
    guarded([&] {
        WindowRec* w = window_of_handle(window);
        if (!w) return;
        Cell key = key_value(vk, (mods & WS_CTRL) != 0);
        trace("[key] vk=%d ctrl=%d key=%s\n", vk, (mods & WS_CTRL) ? 1 : 0,
              key.type == Type::Char ? "char" : key.type == Type::Word ? key.symbol->name : "none");
        if (key.type == Type::None) return;
        sync_native_values(w);
        if (view_debug())
            for (ChildRec* c : w->children) {
                if (c->kind != FaceKind::Field && c->kind != FaceKind::Area) continue;
                Cell t = face_field(c->face, face_words().text);
                trace("[key] sync %s hwnd=%d focus=%d len=%d text=%s\n", c->kind == FaceKind::Field ? "field" : "area",
                      int(c->handle), int(view_state().focus), int(control_text(c->handle).size()),
                      t.type == Type::String ? face_text(c->face).c_str() : "(non-string)");
            }
        Cell event = make_event("key", x, y, key, w->face, w->face, mods);
        // The window's detect sees the key first. The keycode search runs only when detect lets
        // the event through.
        if (detect_consumes(w->face, event)) {
            trace("[key] handled by window detect\n");
            consumed = 1;
            return;
        }
        trace("[key] not handled\n");
        int64_t visits = 0;
        Cell found = keycode_search(w->face, key, 0, visits);
        if (found.type != Type::Object) return;
        consumed = 1;
        run_action(found);
        reposition_children(w);
    });
    // A held exception also reports the key as consumed, whether this key raised it or it was
    // already waiting.
    return view_state().pending ? 1 : consumed;
}

void cb_click(WsHandle child) {
    guarded([&] {
        ChildRec* c = child_of_handle(child);
        if (!c) return;
        WindowRec* w = c->owner;
        sync_native_values(w);
        run_action(c->face);
        trace("[action] reposition\n");
        reposition_children(w);
    });
}

void cb_focus(WsHandle child) {
    guarded([&] {
        ChildRec* c = child_of_handle(child);
        Cell screen = screen_face();
        // The focus handle is recorded even when there is no screen face to store the focal face
        // in.
        if (c) view_state().focus = child;
        if (!c || screen.type != Type::Object) return;
        // The focal face is kept both in the screen object and in the root context, and the two
        // must be set together to agree.
        context_set(screen.context, intern("focal-face"), c->face);
        context_set(g_eval.root, intern("focal-face"), c->face);
    });
}

void cb_resize(WsHandle window, int32_t width, int32_t height) {
    guarded([&] {
        WindowRec* w = window_of_handle(window);
        // The `resizing` flag drops a resize reported while an earlier one for the same window is
        // still being handled, so handlers and rebuilds do not nest.
        if (!w || w->resizing || width < 2 || height < 2 || !resizable(w->face)) return;
        // The destructor clears the flag on an exception too; otherwise the window would ignore
        // later resizes.
        struct Flag {
            WindowRec* w;
            ~Flag() { w->resizing = false; }
        } flag{w};
        w->resizing = true;
        // The size is stored before the event is sent, so the detect handler already finds the new
        // value in the face.
        context_set(w->face.context, intern("size"), make_pair(width, height));
        Cell event = make_event("resize", width, height, make_none(), w->face, w->face, 0);
        // The answer is ignored: the children are rebuilt whether or not detect consumed the
        // event.
        detect_consumes(w->face, event);
        rebuild_children(w);
    });
}

void cb_close(WsHandle window) {
    guarded([&] {
        WindowRec* w = window_of_handle(window);
        if (!w) return;
        sync_native_values(w);
        Cell event = make_event("close", 0, 0, make_none(), w->face, w->face, 0);
        // Detect can keep the window open by returning something other than an object. A detect
        // handler that fails has the same effect, since `detect_consumes` then answers true.
        if (detect_consumes(w->face, event)) return;
        Cell screen = screen_face();
        Cell pane = face_field(screen, face_words().pane);
        if (pane.type == Type::Block) {
            for (int64_t i = 0; i < pane.series->length; i++) {
                if (same_face(*pane.series->at(i), w->face)) {
                    // Closing a listed window means taking its face out of the screen's pane and
                    // showing the screen again. The direct destroy below serves a window whose
                    // face is not in that list.
                    series_remove(pane.series, i, 1);
                    show_value(screen);
                    return;
                }
            }
        }
        destroy_window(w);
    });
}

void cb_timer(WsHandle window) {
    guarded([&] {
        // Ticks that arrive while the modal count is above zero are dropped, not saved up.
        if (view_state().modal > 0) return;
        trace("[timer] wp=1\n");
        WindowRec* w = window_of_handle(window);
        if (!w) return;
        int64_t visits = 0;
        time_events(w->face, 0, visits);
    });
}

// Runs no script and so needs no `guarded`, which means the record is updated even while an
// exception is held. Clearing `running` when the last window goes is what ends `run_until_closed`.
void cb_destroyed(WsHandle window) {
    if (WindowRec* w = window_of_handle(window)) {
        w->handle = 0;
        w->children.clear();
    }
    if (!any_window_open()) view_state().running = false;
}

// A character for a drawn face goes to the window's detect as a key event:
// the window feel of layouts hands it on to the focal face.
void cb_character(WsHandle window, int32_t ch, int32_t mods) {
    guarded([&] {
        WindowRec* w = window_of_handle(window);
        // The value must fit the single byte of a char, and zero is no character.
        if (!w || ch <= 0 || ch > 255) return;
        trace("[key] char=%d\n", int(ch));
        sync_native_values(w);
        Cell event = make_event("key", 0, 0, make_char(uint8_t(ch)), w->face, w->face, mods);
        // No keycode search follows, so the detect handler's answer is not needed.
        detect_consumes(w->face, event);
    });
}

// The entries are matched by position, so their order must follow the fields of `WsCallbacks`.
const WsCallbacks callbacks = {cb_paint, cb_mouse, cb_key, cb_click, cb_focus,
                               cb_resize, cb_close, cb_timer, cb_destroyed, cb_character};

// Looks from the newest window back for a feel that has a `pop-detect` field, whatever its value.
// Failing that, the last of two or more windows counts as the popup; a lone window does not.
Cell popup_face() {
    Cell pane = face_field(screen_face(), face_words().pane);
    if (pane.type != Type::Block) return make_none();
    for (int64_t i = pane.series->length - 1; i >= pane.index; i--) {
        Cell face = *pane.series->at(i);
        Cell feel = face_field(face, face_words().feel);
        if (feel.type == Type::Object && context_find(feel.context, folded("pop-detect"))) return face;
    }
    if (pane.series->length - pane.index >= 2) {
        Cell last = *pane.series->at(pane.series->length - 1);
        if (last.type == Type::Object) return last;
    }
    return make_none();
}

} // namespace

const WsCallbacks& layer_callbacks() { return callbacks; }

Cell make_event(const char* type, int64_t x, int64_t y, const Cell& key, const Cell& face, const Cell& window,
                int32_t mods) {
    // Eleven is the number of fields added below; keep the two in step.
    Context* ctx = context_new(g_eval.root, 11);
    context_add(ctx, intern("type"), word(type));
    context_add(ctx, intern("time"), make_none());
    context_add(ctx, intern("offset"), make_pair(x, y));
    context_add(ctx, intern("key"), key);
    context_add(ctx, intern("face"), face);
    context_add(ctx, intern("window"), window);
    context_add(ctx, intern("value"), make_none());
    // Masking leaves the flag's own bit, and any nonzero result reads as true.
    context_add(ctx, intern("shift"), make_logic(mods & WS_SHIFT));
    context_add(ctx, intern("control"), make_logic(mods & WS_CTRL));
    context_add(ctx, intern("alt"), make_logic(mods & WS_ALT));
    context_add(ctx, intern("double-click"), make_logic(false));
    return make_object(ctx);
}

bool detect_consumes(const Cell& window_face, const Cell& event) {
    Cell feel = face_field(window_face, face_words().feel);
    // Checked up front so that a false from `call_feel` below can only mean that the handler
    // failed.
    if (feel.type != Type::Object || !is_handler(face_field(feel, folded("detect")))) return false;
    Cell args[2] = {window_face, event};
    Cell out;
    // A failed handler counts as having consumed the event, so no further handling follows its
    // error line.
    if (!call_feel(window_face, "detect", args, 2, &out)) return true;
    // Returning an object, normally the event itself, passes the event on; none or another value
    // consumes it.
    return out.type != Type::Object;
}

// A face without an action needs no test here, since the trap ignores values that are neither
// handler nor block.
void run_action(const Cell& face) { run_under_action_trap(face_field(face, folded("action")), face); }

void rethrow_pending_event() {
    ViewState& vs = view_state();
    if (!vs.pending) return;
    std::exception_ptr e = vs.pending;
    // Cleared before the raise because `guarded` skips callbacks for as long as an exception is
    // held.
    vs.pending = nullptr;
    std::rethrow_exception(e);
}

void pump_once() {
    window_system()->pump();
    rethrow_pending_event();
}

// Runs the loop until the last window closes, `running` is cleared, the back end stops waiting or
// a held exception is raised.
void run_until_closed() {
    ViewState& vs = view_state();
    const WsBackend* ws = window_system();
    // With no window open, no close could end the loop, so it is not entered.
    if (!any_window_open()) {
        vs.running = false;
        return;
    }
    vs.running = true;
    // Resets `running` on each way out, including an exception raised by a rethrow.
    struct Stop {
        ~Stop() { view_state().running = false; }
    } stop;
    for (;;) {
        ws->pump();
        // Pumping and waiting can both run callbacks, so a held exception is checked for after
        // each of them.
        rethrow_pending_event();
        if (!vs.running || !any_window_open()) break;
        if (!ws->wait_event()) break;
        rethrow_pending_event();
    }
    // Needed for the breaks above: a failed wait may leave an exception that the loop did not get
    // to raise.
    rethrow_pending_event();
}

bool popup_open() { return popup_face().type == Type::Object; }

void run_popup() {
    // The popup is looked up once, and the loop lasts while that same face stays in the screen's
    // pane. Opening another window on top does not change which one is waited for.
    Cell face = popup_face();
    const WsBackend* ws = window_system();
    while (any_window_open() && block_holds_face(face_field(screen_face(), face_words().pane), face)) {
        ws->pump();
        rethrow_pending_event();
        // The short sleep keeps the loop from spinning; it may deliver callbacks, hence the check
        // after it.
        ws->sleep_ms(10);
        rethrow_pending_event();
        if (!ws->wait_event()) break;
    }
    rethrow_pending_event();
}

int64_t view_now_ms() { return window_system()->now_ms(); }

// A pending Ctrl-C ends the sleep at once; the waiting loop then stops.
void view_sleep_ms(int64_t ms) {
    if (interrupt_pending()) return;
    window_system()->sleep_ms(ms);
    // Raises here what a callback held during the sleep, so the script that is waiting receives
    // it.
    rethrow_pending_event();
}

} // namespace tovan
