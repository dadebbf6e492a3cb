// read, write, exists?, size?, dir?, make-dir, rename and delete over host
// paths. Missing files answer none or false; only a directory named without
// its trailing slash is an error.
#include "io/Files.h"

#include <cstdlib>
#include <vector>

#include "core/Context.h"
#include "core/HostTime.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "io/NetClients.h"
#include "io/NetReply.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "text/Molder.h"

namespace tovan {

namespace {


std::string base_directory() {
    Cell* sys = context_find(g_eval.root, intern("system"));
    if (sys && sys->type == Type::Object) {
        Cell* script = context_find(sys->context, intern("script"));
        if (script && script->type == Type::Object) {
            Cell* path = context_find(script->context, intern("path"));
            if (path && path->type == Type::File) return text_from_index(*path);
        }
    }
    return "./";
}

bool is_url(const Cell& v) { return v.type == Type::Url; }

bool has_scheme(const std::string& url, const char* prefix) { return net::starts_with_folded(url, prefix); }

// read of a URL, by its scheme; anything not handled here goes to HTTP(S).
Cell read_url(const std::string& url, bool binary, bool lines) {
    if (has_scheme(url, "dns://")) return dns_read(url);
    if (has_scheme(url, "ftp://")) return ftp_read(url, binary, lines);
    if (has_scheme(url, "pop://")) return pop_read(url);
    if (has_scheme(url, "imap://")) return imap_read(url);
    Cell body = http_get(url);
    if (body.type != Type::String) return body;
    if (binary) return make_binary(body.series->bytes(), static_cast<size_t>(body.series->length));
    if (lines) return split_lines(body.series->chars(), static_cast<size_t>(body.series->length));
    return body;
}

// write to a URL: only FTP stores; the destination on success, else none.
Cell write_url(const Cell& target, const Cell& value, bool append) {
    std::string url = text_from_index(target);
    if (!has_scheme(url, "ftp://")) return make_none();
    std::string data;
    if (value.type == Type::Binary) {
        data.assign(reinterpret_cast<const char*>(value.series->bytes()), static_cast<size_t>(value.series->length));
    } else if (value.type == Type::String) {
        data = text_from_index(value);
    } else {
        data = mold_text(value, MoldMode::Mold);
    }
    Cell stored = ftp_write(url, reinterpret_cast<const uint8_t*>(data.data()), data.size(), append);
    return stored.type == Type::None ? make_none() : target;
}

// Bytes beyond what a file's reported size promised, in a buffer that
// grows in place (a collected buffer would leave each outgrown copy behind
// until the next collection).
class Overflow {
public:
    Overflow() = default;
    Overflow(const Overflow&) = delete;
    Overflow& operator=(const Overflow&) = delete;
    ~Overflow() { std::free(m_data); }

    // Room for `more` bytes at the end; false when memory runs out.
    bool reserve(int64_t more) {
        if (m_capacity - m_size >= more) return true;
        int64_t cap = m_capacity ? m_capacity : int64_t(1) << 16;
        while (cap - m_size < more) cap *= 2;
        void* grown = std::realloc(m_data, static_cast<size_t>(cap));
        if (!grown) return false;
        m_data = static_cast<uint8_t*>(grown);
        m_capacity = cap;
        return true;
    }
    uint8_t* end() { return m_data + m_size; }
    int64_t room() const { return m_capacity - m_size; }
    void grow(int64_t n) { m_size += n; }
    const uint8_t* data() const { return m_data; }
    int64_t size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    int64_t m_size = 0;
    int64_t m_capacity = 0;
};

constexpr int64_t read_block = int64_t(1) << 16;

// Reads a file to its end (or its first `limit` bytes) into a new string!
// or binary!; none when it cannot be opened or read. The size the host
// reports sizes the series, which a regular file then fills with one read;
// files of /proc report 0, devices and pipes have no size and files can
// grow, so whatever comes beyond it is gathered apart and added at the end.
// More than a series can hold raises no-memory.
Cell read_to_series(const std::string& path, int64_t limit, Type type) {
    FileReader f;
    if (!f.open(path)) return make_none();
    if (limit < 0 || limit > max_series_bytes) limit = max_series_bytes + 1; // one byte over shows the excess
    int64_t want = f.size_hint() < limit ? f.size_hint() : limit;
    Series* s = series_make(type == Type::Binary ? SeriesKind::Bytes : SeriesKind::Chars, want);
    while (s->length < want) {
        int64_t n = f.read(s->bytes() + s->length, static_cast<size_t>(want - s->length));
        if (n < 0) return make_none();
        if (n == 0) break;
        s->length += n;
    }
    if (s->length == want) {
        Overflow rest;
        for (;;) {
            int64_t room = limit - s->length - rest.size();
            if (room <= 0) break;
            if (rest.room() == 0 && !rest.reserve(read_block)) raise_error("no-memory");
            int64_t n = f.read(rest.end(), static_cast<size_t>(rest.room() < room ? rest.room() : room));
            if (n < 0) return make_none();
            if (n == 0) break;
            rest.grow(n);
        }
        if (s->length + rest.size() > max_series_bytes) raise_error("no-memory");
        if (rest.size() > 0) series_append_bytes(s, rest.data(), static_cast<size_t>(rest.size()));
    }
    if (s->kind == SeriesKind::Chars) s->bytes()[s->length] = 0;
    return make_series_cell(type, s);
}

void native_read(Cell& out, Cell* args, int count) {
    const Cell& source = args[0];
    bool binary = refinement_used(args, count, 1);
    bool lines = refinement_used(args, count, 5);
    bool part = refinement_used(args, count, 6);
    if (is_url(source)) {
        out = read_url(text_from_index(source), binary, lines);
        return;
    }
    std::string path = local_path(source);
    if (path_status(path).kind == PathKind::Directory) {
        if (names_directory(path)) {
            out = directory_listing(path);
            return;
        }
        raise_error("cannot-open", absolute_path(path));
    }
    int64_t limit = -1;
    if (part && args[7].type == Type::Integer) limit = args[7].c < 0 ? 0 : args[7].c;
    out = read_to_series(path, limit, binary ? Type::Binary : Type::String);
    if (lines && !binary && out.type == Type::String) {
        out = split_lines(out.series->chars(), static_cast<size_t>(out.series->length));
    }
}

// Writes the value as write does (its /lines and /part rules).
void write_value(FileWriter& f, const Cell& v, bool lines, int64_t limit) {
    if (lines) {
        if (is_any_block(v.type)) {
            for (int64_t i = v.index; i < v.series->length; i++) {
                std::string text = mold_text(*v.series->at(i), MoldMode::Form);
                text += '\n';
                f.write(text.data(), text.size());
            }
        } else {
            std::string text = mold_text(v, MoldMode::Form);
            text += '\n';
            f.write(text.data(), text.size());
        }
        return;
    }
    if (v.type == Type::String || v.type == Type::Binary) {
        int64_t from = v.type == Type::String ? v.index : 0;
        int64_t n = v.series->length - from;
        if (n < 0) n = 0;
        if (limit >= 0 && limit < n) n = limit;
        f.write(v.series->bytes() + from, static_cast<size_t>(n));
        return;
    }
    std::string text = mold_text(v, MoldMode::Mold);
    f.write(text.data(), text.size());
}

void native_write(Cell& out, Cell* args, int count) {
    const Cell& target = args[0];
    const Cell& value = args[1];
    bool append = refinement_used(args, count, 5);
    bool lines = refinement_used(args, count, 7);
    bool part = refinement_used(args, count, 8);
    if (is_url(target)) {
        out = write_url(target, value, append);
        return;
    }
    int64_t limit = part && args[9].type == Type::Integer ? (args[9].c < 0 ? 0 : args[9].c) : -1;
    FileWriter f;
    if (!f.open(local_path(target), append ? WriteMode::Append : WriteMode::Replace)) {
        out = make_none();
        return;
    }
    write_value(f, value, lines, limit);
    out = f.finish() ? target : make_none();
}

// Only files and strings name local paths; a URL or any other value is never
// answered for with the base directory.
bool names_local_path(const Cell& v) { return v.type == Type::File || v.type == Type::String; }

bool is_ftp_url(const Cell& v) { return v.type == Type::Url && has_scheme(text_from_index(v), "ftp://"); }

// A URL exists when its scheme's client can tell; of the clients only FTP
// answers such a query (for directories).
void native_exists(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (!names_local_path(v)) {
        out = make_logic(is_ftp_url(v) && ftp_dir(text_from_index(v)));
        return;
    }
    out = make_logic(path_status(local_path(v)).kind != PathKind::Missing);
}

void native_size(Cell& out, Cell* args, int) {
    if (!names_local_path(args[0])) {
        out = make_none();
        return;
    }
    PathStatus s = path_status(local_path(args[0]));
    out = s.kind == PathKind::Missing ? make_none() : make_integer(s.size);
}

// A file's last modification as a local date with its zone; none when the
// file is missing. The fraction of the second is dropped, as file dates are
// shown to the second.
void native_modified(Cell& out, Cell* args, int) {
    if (!names_local_path(args[0])) {
        out = make_none();
        return;
    }
    PathStatus s = path_status(local_path(args[0]));
    if (s.kind == PathKind::Missing) {
        out = make_none();
        return;
    }
    LocalInstant at = break_down_instant(static_cast<std::time_t>(s.modified_seconds), false);
    out = make_date(at.day, true, at.seconds, 0, at.zone_minutes);
}

void native_dir(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (v.type == Type::Url) {
        std::string text = text_from_index(v);
        out = make_logic(has_scheme(text, "ftp://") && ftp_dir(text));
        return;
    }
    out = make_logic(names_local_path(v) && path_status(local_path(v)).kind == PathKind::Directory);
}

void native_make_dir(Cell& out, Cell* args, int count) {
    const Cell& v = args[0];
    std::string path = local_path(v);
    if (refinement_used(args, count, 1) && (v.type == Type::File || v.type == Type::String)) {
        for (size_t i = 1; i < path.size(); i++) {
            if (path[i] == '/') make_directory(path.substr(0, i));
        }
    }
    make_directory(path);
    out = v;
}

void native_rename(Cell& out, Cell* args, int) {
    if (args[0].type == Type::File && args[1].type == Type::File) {
        rename_path(local_path(args[0]), local_path(args[1]));
    }
    out = args[0];
}

void native_delete(Cell& out, Cell* args, int) {
    if (args[0].type == Type::File) {
        std::string path = local_path(args[0]);
        if (path_status(path).kind != PathKind::Directory) remove_file(path);
    }
    out = args[0];
}

const NativeBinding bindings[] = {
    {"read", native_read},       {"write", native_write},   {"exists?", native_exists},
    {"size?", native_size},      {"dir?", native_dir},      {"make-dir", native_make_dir},
    {"rename", native_rename},   {"delete", native_delete},     {"modified?", native_modified},
};

} // namespace

Cell split_lines(const char* text, size_t n) {
    Cell block = make_block(16);
    size_t start = 0;
    for (size_t i = 0; i < n; i++) {
        if (text[i] != '\n') continue;
        size_t end = i;
        if (end > start && text[end - 1] == '\r') end--;
        series_append_cell(block.series, make_string(text + start, end - start));
        start = i + 1;
    }
    if (start < n) series_append_cell(block.series, make_string(text + start, n - start));
    return block;
}

std::string text_from_index(const Cell& v) {
    if (!v.has_series() || !v.series) return {};
    int64_t n = v.series->length - v.index;
    if (n <= 0) return {};
    return std::string(v.series->chars() + v.index, static_cast<size_t>(n));
}

// A path starting with "/" is absolute and used as it is; anything else is
// taken relative to the script's directory.
std::string local_path(const Cell& v) {
    std::string base = base_directory();
    if (v.type != Type::File && v.type != Type::String) return base;
    std::string t = text_from_index(v);
    std::string result;
    if (!t.empty() && t[0] == '/') result = t;
    else if (t.empty() || t == "." || t == "./") result = base;
    else result = base + t;
    return result;
}

bool names_directory(const std::string& path) {
    return (!path.empty() && path.back() == '/') || path == "." || path == "..";
}

Cell directory_listing(const std::string& path) {
    std::vector<std::string> names;
    if (!list_directory(path, &names)) return make_none();
    Cell block = make_block(static_cast<int64_t>(names.size()) + 1);
    std::string prefix = path;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (std::string& name : names) {
        if (path_status(prefix + name).kind == PathKind::Directory) name += '/';
        series_append_cell(block.series, make_string(name.data(), name.size(), Type::File));
    }
    return block;
}

NativeGroup file_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
