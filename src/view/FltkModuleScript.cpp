// Event scripts on the display back end: the same entries as off-screen
// (see the README), read by a small reader of their notation and replayed as
// toolkit events through Fl::handle, so real widgets take the clicks and the
// typing. Time is real here: `tick n` lets the toolkit run for n ms.
#include <FL/Fl.H>
#include <FL/Enumerations.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <climits>
#include <unistd.h>

#include "view/FltkModule.h"

namespace tovan::fltk {

namespace {

enum class Tok { Word, Pair, Integer, Text, Char, Block, End };

struct Token {
    Tok kind = Tok::End;
    std::string text; // word name (lower case), string, char, file name
    // An Integer fills a alone; a Pair fills both, so 120x40 gives a = 120 and b = 40.
    int64_t a = 0, b = 0;
    std::vector<Token> items; // a block's
};

// A reader of the notation's few forms an event script uses.
class Reader {
public:
    explicit Reader(std::string text) : m_s(std::move(text)) {}

    // Chooses the token's form from its first character and reads a block by recursion into items.
    // Once the text runs out, it returns End on every further call.
    Token next() {
        skip();
        Token t;
        if (m_i >= m_s.size()) return t;
        char c = m_s[m_i];
        if (c == '[') {
            m_i++;
            t.kind = Tok::Block;
            for (;;) {
                skip();
                // A block left open ends with the text; without this test the loop would collect
                // End tokens forever.
                if (m_i >= m_s.size()) break;
                if (m_s[m_i] == ']') {
                    m_i++;
                    break;
                }
                t.items.push_back(next());
            }
            return t;
        }
        if (c == ']') {
            m_i++;
            return next();
        }
        if (c == '"' || c == '{') {
            t.kind = Tok::Text;
            t.text = quoted();
            return t;
        }
        if (c == '#' && m_i + 1 < m_s.size() && m_s[m_i + 1] == '"') {
            m_i++;
            t.kind = Tok::Char;
            t.text = quoted();
            return t;
        }
        if (c == '%') {
            m_i++;
            t.kind = Tok::Text;
            t.text = m_i < m_s.size() && m_s[m_i] == '"' ? quoted() : bare();
            return t;
        }
        std::string w = bare();
        size_t x = w.find_first_of("xX");
        // A lone minus needs its own test, since all_of is true over the empty range left after
        // the sign.
        auto digits = [](const std::string& d) {
            return !d.empty() && std::all_of(d.begin() + (d[0] == '-'), d.end(), ::isdigit) && d != "-";
        };
        // Both sides of the first x must be numbers: -5x10 becomes a Pair of -5 and 10, while
        // next, split into ne and t, falls through to Word.
        if (x != std::string::npos && digits(w.substr(0, x)) && digits(w.substr(x + 1))) {
            t.kind = Tok::Pair;
            t.a = std::atoll(w.substr(0, x).c_str());
            t.b = std::atoll(w.substr(x + 1).c_str());
        } else if (digits(w)) {
            t.kind = Tok::Integer;
            t.a = std::atoll(w.c_str());
        } else {
            t.kind = Tok::Word;
            // Folded so that load and key_of can compare names directly. A file name written with
            // % or in quotes is Text and keeps its capitals.
            for (char& ch : w) ch = char(std::tolower(uint8_t(ch)));
            t.text = w;
        }
        return t;
    }

private:
    void skip() {
        while (m_i < m_s.size()) {
            if (std::isspace(uint8_t(m_s[m_i]))) {
                m_i++;
            } else if (m_s[m_i] == ';') {
                while (m_i < m_s.size() && m_s[m_i] != '\n') m_i++;
            } else {
                break;
            }
        }
    }
    std::string bare() {
        size_t from = m_i;
        while (m_i < m_s.size() && !std::isspace(uint8_t(m_s[m_i])) && m_s[m_i] != '[' && m_s[m_i] != ']') m_i++;
        if (m_i == from) m_i++;
        return m_s.substr(from, m_i - from);
    }
    // "..." with ^ escapes, or {...} nested and taken as it stands.
    std::string quoted() {
        std::string out;
        char open = m_s[m_i++];
        int depth = 1;
        while (m_i < m_s.size()) {
            char c = m_s[m_i++];
            if (open == '"' && c == '"') break;
            if (open == '{' && c == '{') depth++;
            if (open == '{' && c == '}' && --depth == 0) break;
            if (c == '^' && m_i < m_s.size()) {
                // The character after ^ is consumed here and never reaches the closing test, so ^"
                // puts a quote in the text. A letter gives its control code: ^C is 67 - 64 = 3.
                char e = m_s[m_i++];
                if (e == '/') c = '\n';
                else if (e == '-') c = '\t';
                else if (std::isalpha(uint8_t(e))) c = char(std::toupper(uint8_t(e)) - 64);
                else c = e;
            }
            out += c;
        }
        return out;
    }

    std::string m_s;
    size_t m_i = 0;
};

enum class Op { Click, Down, Up, Move, Key, Type, Tick, Close, Resize, Answer, Cancel, Window, Snap };

// One step of the script. x and y serve several operations: a pointer position, the new size for
// Resize, the milliseconds of a Tick in x, or the window number in x.
struct Entry {
    Op op;
    int32_t x = 0, y = 0;
    int keysym = 0;
    int32_t mods = 0;
    std::string text; // typed text, the key's characters
    std::vector<std::string> files;
    bool used = false;
};

// Replay state shared by the event steps and the dialog answers. entries does not grow after load,
// so run can hold a reference into it while an event is handled.
struct Script {
    bool decided = false;
    bool active = false;
    std::vector<Entry> entries;
    size_t next = 0;
    int aimed = 0;
    int32_t px = 0, py = 0;
};

Script& script() {
    static Script* s = new Script();
    return *s;
}

// The toolkit key and characters of a key entry's key; false for none.
bool key_of(const Token& t, Entry* e) {
    if (t.kind == Tok::Char && !t.text.empty()) {
        unsigned char c = uint8_t(t.text[0]);
        // These codes stand for Ctrl plus a letter: 3 becomes keysym c with WS_CTRL and keeps 3 as
        // its text. 8, 9 and 13 are left out because they are Backspace, Tab and Enter.
        if (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 13) {
            e->mods |= WS_CTRL;
            e->keysym = 'a' + c - 1;
            e->text = std::string(1, char(c));
            return true;
        }
        if (c == 8) e->keysym = FL_BackSpace;
        else if (c == 9) e->keysym = FL_Tab;
        else if (c == 13 || c == 10) e->keysym = FL_Enter;
        else if (c == 27) e->keysym = FL_Escape;
        else e->keysym = std::tolower(c);
        if (c >= 'A' && c <= 'Z') e->mods |= WS_SHIFT;
        e->text = (e->mods & WS_CTRL) && std::isalpha(c) ? std::string(1, char(std::toupper(c) - 64))
                                                           : to_utf8(std::string(1, char(c)).c_str());
        return true;
    }
    if (t.kind != Tok::Word) return false;
    static const struct {
        const char* name;
        int keysym;
        const char* text;
    } table[] = {{"page-up", FL_Page_Up, ""}, {"page-down", FL_Page_Down, ""}, {"end", FL_End, ""},
                 {"home", FL_Home, ""},       {"left", FL_Left, ""},           {"up", FL_Up, ""},
                 {"right", FL_Right, ""},     {"down", FL_Down, ""},           {"insert", FL_Insert, ""},
                 {"delete", FL_Delete, ""},   {"backspace", FL_BackSpace, "\b"}, {"tab", FL_Tab, "\t"},
                 {"enter", FL_Enter, "\r"},   {"escape", FL_Escape, "\x1b"}};
    for (const auto& k : table)
        if (t.text == k.name) {
            e->keysym = k.keysym;
            e->text = k.text;
            return true;
        }
    const std::string& name = t.text;
    if (name.size() >= 2 && name[0] == 'f' && std::isdigit(uint8_t(name[1]))) {
        int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12) {
            e->keysym = FL_F + n;
            return true;
        }
    }
    // Prefixes may come in whatever order: ctrl-shift-a leaves a with both modifiers and the text
    // 97 - 96 = 1. Only a single letter may follow them; a named key takes its modifiers as
    // separate words, as in key ctrl enter.
    std::string rest = name;
    int32_t m = 0;
    for (;;) {
        if (rest.rfind("ctrl-", 0) == 0) { m |= WS_CTRL; rest.erase(0, 5); }
        else if (rest.rfind("shift-", 0) == 0) { m |= WS_SHIFT; rest.erase(0, 6); }
        else if (rest.rfind("alt-", 0) == 0) { m |= WS_ALT; rest.erase(0, 4); }
        else break;
    }
    if (m && rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z') {
        e->mods |= m;
        e->keysym = rest[0];
        e->text = (m & WS_CTRL) ? std::string(1, char(rest[0] - 96)) : std::string(1, char(rest[0]));
        return true;
    }
    return false;
}

// Reads the whole file into tokens, then makes entries in one forward pass. An argument of the
// wrong form is consumed along with its entry: click down 5x5 yields nothing, since down is taken
// as the position and 5x5 is then skipped as no word.
void load(Script& s, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "** event script %s cannot be read\n", path.c_str());
        return;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    Reader r(buffer.str());
    // The entries stand bare, or in one block.
    std::vector<Token> all;
    for (Token t = r.next(); t.kind != Tok::End; t = r.next()) all.push_back(t);
    // The copy is made first because the items live inside all[0], which the assignment replaces.
    if (all.size() == 1 && all[0].kind == Tok::Block) all = std::vector<Token>(all[0].items);
    // This End token is what take returns, without moving i, when the tokens run out. An entry cut
    // short thus gets an argument of the wrong kind or an empty text instead of reading past the
    // end.
    all.push_back(Token{});
    size_t i = 0;
    auto take = [&]() -> const Token& { return i < all.size() - 1 ? all[i++] : all.back(); };
    while (i < all.size() - 1) {
        const Token& v = take();
        if (v.kind != Tok::Word) continue;
        Entry e{};
        const std::string& op = v.text;
        if (op == "click" || op == "down" || op == "up" || op == "move" || op == "resize") {
            const Token& a = take();
            if (a.kind != Tok::Pair) continue;
            e.op = op == "click" ? Op::Click : op == "down" ? Op::Down : op == "up" ? Op::Up
                 : op == "move" ? Op::Move : Op::Resize;
            e.x = int32_t(a.a);
            e.y = int32_t(a.b);
        } else if (op == "key") {
            e.op = Op::Key;
            const Token* a = &take();
            while (a->kind == Tok::Word && (a->text == "ctrl" || a->text == "shift" || a->text == "alt")) {
                e.mods |= a->text == "ctrl" ? WS_CTRL : a->text == "shift" ? WS_SHIFT : WS_ALT;
                a = &take();
            }
            if (!key_of(*a, &e)) continue;
            // Converts a letter that key_of left plain because only its own prefixes counted
            // there: key ctrl shift-c arrives with the text c and leaves with 67 - 64 = 3.
            if (e.mods & WS_CTRL && e.text.size() == 1 && std::isalpha(uint8_t(e.text[0])))
                e.text = std::string(1, char(std::toupper(uint8_t(e.text[0])) - 64));
        } else if (op == "type") {
            const Token& a = take();
            e.op = Op::Type;
            e.text = a.text;
        } else if (op == "tick") {
            const Token& a = take();
            if (a.kind != Tok::Integer) continue;
            e.op = Op::Tick;
            // The upper limit is 24 hours in milliseconds; clamping before the cast also keeps the
            // value within int32_t.
            e.x = int32_t(std::clamp<int64_t>(a.a, 0, 86400000));
        } else if (op == "close") {
            e.op = Op::Close;
        } else if (op == "file" || op == "answer") {
            const Token& a = take();
            e.op = Op::Answer;
            if (a.kind == Tok::Block) {
                for (const Token& f : a.items) e.files.push_back(f.text);
            } else {
                e.files.push_back(a.text);
            }
        } else if (op == "cancel") {
            e.op = Op::Cancel;
        } else if (op == "window") {
            const Token& a = take();
            if (a.kind != Tok::Integer) continue;
            e.op = Op::Window;
            e.x = int32_t(a.a);
        } else if (op == "snap" || op == "snapshot") {
            e.op = Op::Snap;
            e.text = take().text;
        } else {
            std::fprintf(stderr, "** event script: unknown entry %s\n", op.c_str());
            continue;
        }
        s.entries.push_back(std::move(e));
    }
}

Script& loaded() {
    Script& s = script();
    if (s.decided) return s;
    s.decided = true;
    if (state().events_path.empty()) return s;
    // Set before loading, so a file that cannot be read still counts as an active script, one with
    // no entries.
    s.active = true;
    load(s, state().events_path);
    return s;
}

bool is_answer(const Entry& e) { return e.op == Op::Answer || e.op == Op::Cancel; }

// The window picked by the last window entry, counted from 1 in opened, if find_window still knows
// it; otherwise the last one in order, or null when there is none.
FltkWindow* target() {
    ModuleState& st = state();
    Script& s = script();
    if (s.aimed > 0 && size_t(s.aimed) <= st.opened.size())
        if (FltkWindow* w = find_window(st.opened[size_t(s.aimed) - 1])) return w;
    return st.order.empty() ? nullptr : find_window(st.order.back());
}

void type_text(FltkWindow* w, const std::string& text) {
    for (char ch : text) {
        unsigned char c = uint8_t(ch);
        if (!find_window(window_handle(w))) return;
        // A newline goes out as Enter with a carriage return as its text. A capital is sent as its
        // lower-case keysym with shift, so A gives keysym a and the text A.
        int keysym = c == '\r' || c == '\n' ? FL_Enter : c == 8 ? FL_BackSpace : c == 9 ? FL_Tab : std::tolower(c);
        std::string chars = c == '\n' ? std::string("\r") : to_utf8(std::string(1, ch).c_str());
        deliver_key(w, keysym, chars, (c >= 'A' && c <= 'Z') ? WS_SHIFT : 0);
    }
}

void run(Entry& e) {
    Script& s = script();
    // Marked before delivery, so a script_step call made while this event is being handled goes on
    // to the next entry rather than repeating this one.
    e.used = true;
    if (e.op == Op::Tick) {
        run_for_ms(e.x);
        return;
    }
    if (e.op == Op::Window) {
        s.aimed = e.x;
        return;
    }
    FltkWindow* w = target();
    if (!w) return;
    // Kept from before the press, since handling a press may remove the window; the release is
    // sent only if the handle is still known.
    WsHandle h = window_handle(w);
    switch (e.op) {
    case Op::Click:
        deliver_pointer(w, FL_PUSH, e.x, e.y);
        if (find_window(h)) deliver_pointer(w, FL_RELEASE, e.x, e.y);
        break;
    case Op::Down: deliver_pointer(w, FL_PUSH, e.x, e.y); break;
    case Op::Up: deliver_pointer(w, FL_RELEASE, e.x, e.y); break;
    case Op::Move: deliver_pointer(w, FL_MOVE, e.x, e.y); break;
    case Op::Key: deliver_key(w, e.keysym, e.text, e.mods); break;
    case Op::Type: type_text(w, e.text); break;
    case Op::Close: deliver_close(w); break;
    case Op::Resize: deliver_resize(w, e.x, e.y); break;
    case Op::Snap:
        if (!snap_window(w, e.text)) std::fprintf(stderr, "** event script: cannot write %s\n", e.text.c_str());
        break;
    default: break;
    }
}

} // namespace

bool script_active() { return loaded().active; }

// Replays one entry, or returns false when no event is left. next stays on the entry just run,
// whose used flag makes the following call pass it; answers are passed too but stay unused for
// script_file_answer.
bool script_step() {
    Script& s = loaded();
    while (s.next < s.entries.size() && (s.entries[s.next].used || is_answer(s.entries[s.next]))) s.next++;
    if (s.next >= s.entries.size()) return false;
    run(s.entries[s.next]);
    return true;
}

// Looks at the first unused answer without consuming it: -1 for none, 0 for cancel, otherwise the
// number of files listed.
int script_answer_count() {
    for (const Entry& e : loaded().entries)
        if (!e.used && is_answer(e)) return e.op == Op::Cancel ? 0 : int(e.files.size());
    return -1;
}

namespace {

struct DialogDriver {
    bool active = false;
    bool file_request = false; // the first dialog takes a file/cancel entry
    // Set once a dialog with a name field has had its answer; dialogs after that, such as a
    // question, are confirmed with Enter.
    bool file_answered = false;
    Fl_Window* last = nullptr; // the dialog answered last, and when
    int64_t answered_at = 0;
    int64_t started = 0;
};

DialogDriver& driver() {
    static DialogDriver* d = new DialogDriver();
    return *d;
}

// A window on the display that is not one of the layer's.
Fl_Window* shown_dialog() {
    if (Fl_Window* m = Fl::modal(); m && m->shown() && !own_window(m)) return m;
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
        if (w->shown() && !own_window(w)) return w;
    return nullptr;
}

// shown() can be true before the X server has mapped the window, so the server itself is asked;
// answer sends its keys only after this holds.
bool viewable(Fl_Window* w) {
    Window xid = fl_xid(w);
    XWindowAttributes a;
    return xid && XGetWindowAttributes(fl_display, xid, &a) && a.map_state == IsViewable;
}

Fl_File_Input* name_field(Fl_Group* g) {
    for (int k = 0; k < g->children(); k++) {
        Fl_Widget* c = g->child(k);
        if (auto* f = dynamic_cast<Fl_File_Input*>(c)) return f;
        if (Fl_Group* sub = c->as_group())
            if (Fl_File_Input* f = name_field(sub)) return f;
    }
    return nullptr;
}

void answer(Fl_Window* dialog) {
    DialogDriver& d = driver();
    trace("[dialog] shown \"%s\"\n", dialog->label() ? dialog->label() : "");
    // Recorded before the key goes out, so a later round of watch_dialogs finds this dialog
    // already answered and only times it.
    d.last = dialog;
    d.answered_at = clock_ms();
    Fl_File_Input* field = d.file_request && !d.file_answered ? name_field(dialog) : nullptr;
    if (!field) {
        trace("[dialog] confirmed\n");
        press_key(dialog, FL_Enter, "\r", 0);
        return;
    }
    d.file_answered = true;
    char files[PATH_MAX * 2];
    // 0 means a cancel entry or no answer left in the script; both end in Escape.
    if (!script_file_answer(files, int32_t(sizeof files))) {
        trace("[dialog] cancelled\n");
        press_key(dialog, FL_Escape, "\x1b", 0);
        return;
    }
    // a relative answer is a file of the working directory
    std::string path = files;
    char cwd[PATH_MAX];
    if (!path.empty() && path[0] != '/' && getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    trace("[dialog] file %s\n", path.c_str());
    field->take_focus();
    field->value(to_utf8(path.c_str()).c_str());
    press_key(dialog, FL_Enter, "\r", 0);
}

// Timer callback that re-arms itself every 20 ms. It answers a dialog once it is viewable, then
// allows it 2000 ms to close before hiding it; the 5000 ms limit for one not yet viewable counts
// from answer_dialogs_start.
void watch_dialogs(void*) {
    DialogDriver& d = driver();
    // A stop made while a round is running cannot remove the timeout that round sets at its end;
    // this test lets the extra round finish without setting another.
    if (!d.active) return;
    Fl_Window* dialog = shown_dialog();
    int64_t now = clock_ms();
    if (dialog && dialog == d.last) {
        if (now - d.answered_at > 2000) {
            trace("[dialog] still open after its answer: closed\n");
            dialog->hide();
        }
    } else if (dialog && viewable(dialog)) {
        answer(dialog);
    } else if (dialog && now - d.started > 5000) {
        trace("[dialog] never came up on the display: closed\n");
        dialog->hide();
    }
    Fl::repeat_timeout(0.02, watch_dialogs);
}

} // namespace

void answer_dialogs_start(bool file_request) {
    DialogDriver& d = driver();
    d = DialogDriver{};
    d.active = true;
    d.file_request = file_request;
    d.started = clock_ms();
    Fl::add_timeout(0.02, watch_dialogs);
}

void answer_dialogs_stop() {
    driver().active = false;
    Fl::remove_timeout(watch_dialogs);
}

// Takes the first unused answer wherever script_step stands, the same one script_answer_count
// reports, and uses it up whatever the packing returns. With no answer left the result is 0, as
// for cancel.
int32_t script_file_answer(char* answer, int32_t capacity) {
    for (Entry& e : loaded().entries) {
        if (e.used || !is_answer(e)) continue;
        e.used = true;
        return e.op == Op::Cancel ? 0 : ws_pack_file_answer(e.files, answer, capacity);
    }
    return 0;
}

} // namespace tovan::fltk
