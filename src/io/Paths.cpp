// Path texts. The host uses "/" as its separator, so the host form of a file
// is its own text; clean-path resolves ".", ".." and empty segments against
// the working directory.
#include "io/Paths.h"

#include <string>
#include <vector>

#include "core/Series.h"
#include "io/Files.h"
#include "platform/FileSystem.h"

namespace tovan {

namespace {

constexpr size_t max_segments = 256;
// A longer segment is cut to this length, not refused.
constexpr size_t max_segment_length = 255;

bool is_file_or_string(const Cell& v) { return v.type == Type::File || v.type == Type::String; }

Cell file_of(const std::string& text) { return make_string(text.data(), text.size(), Type::File); }

// Values that are neither file nor string pass through unchanged. The result holds the text from
// the value's index, not from the head of its series.
void native_to_local_file(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (!is_file_or_string(v)) {
        out = v;
        return;
    }
    std::string t = text_from_index(v);
    out = make_string(t.data(), t.size());
}

void native_to_tovan_file(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (!is_file_or_string(v)) {
        out = v;
        return;
    }
    out = file_of(text_from_index(v));
}

// Works on the text alone, so links are not resolved and the path need not exist. "/a/./b//../c"
// keeps a and b, drops b at "..", then adds c, giving "/a/c". A trailing slash is lost: "/a/"
// gives "/a".
void native_clean_path(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (!is_file_or_string(v)) {
        out = v;
        return;
    }
    std::string t = text_from_index(v);
    std::string source;
    if (!t.empty() && t[0] == '/') {
        source = t;
    } else {
        std::string cwd;
        // Without a working directory a relative path can't be made absolute, so the value is
        // returned as it came.
        if (!current_directory(&cwd)) {
            out = v;
            return;
        }
        source = cwd + "/" + t;
    }
    std::vector<std::string> kept;
    size_t i = 0;
    while (i <= source.size()) {
        // The last segment has no slash after it; taking the end of the text as j puts i past the
        // end and stops the loop.
        size_t j = source.find('/', i);
        if (j == std::string::npos) j = source.size();
        std::string segment = source.substr(i, j - i);
        if (segment.size() > max_segment_length) segment.resize(max_segment_length);
        if (segment == "..") {
            // At the root there is nothing to drop, so "/../a" gives "/a".
            if (!kept.empty()) kept.pop_back();
        } else if (!segment.empty() && segment != "." && kept.size() < max_segments) {
            kept.push_back(segment);
        }
        i = j + 1;
    }
    std::string result;
    for (const std::string& s : kept) result += "/" + s;
    if (result.empty()) result = "/";
    out = file_of(result);
}

// Splits after the last slash, which stays with the directory: "a/b.txt" gives "a/" and "b.txt",
// and "a/" gives "a/" and an empty file. A value that isn't a path gets a block with nothing
// appended.
void native_split_path(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    out = make_block(2);
    if (!is_file_or_string(v)) return;
    std::string t = text_from_index(v);
    size_t slash = t.rfind('/');
    if (slash == std::string::npos) {
        series_append_cell(out.series, file_of("./"));
        series_append_cell(out.series, file_of(t));
        return;
    }
    series_append_cell(out.series, file_of(t.substr(0, slash + 1)));
    series_append_cell(out.series, file_of(t.substr(slash + 1)));
}

// Adds a final slash only when there is none, and keeps the value's type. The cut comes first, so
// the slash is never lost and the result has at most 4091 characters.
void native_dirize(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    if (v.type != Type::File && v.type != Type::Url && v.type != Type::String) {
        out = v;
        return;
    }
    std::string t = text_from_index(v);
    if (t.size() > 4090) t.resize(4090);
    if (t.empty() || t.back() != '/') t += '/';
    out = make_string(t.data(), t.size(), v.type);
}

void native_suffix(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    out = make_none();
    if (v.type != Type::File && v.type != Type::Url && v.type != Type::String) return;
    std::string t = text_from_index(v);
    // Scans backwards, so "x.tar.gz" gives ".gz". Meeting a slash first means the last segment has
    // no dot: "a.b/c" gives none.
    for (size_t i = t.size(); i-- > 0;) {
        if (t[i] == '/') return;
        if (t[i] == '.') {
            out = file_of(t.substr(i));
            return;
        }
    }
}

// delete-dir dir: removes the directory and everything in it (links are
// removed, not followed); true when it is gone. An empty path, which would
// name the current directory, removes nothing.
void native_delete_dir(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    bool removed = false;
    if ((v.type == Type::File || v.type == Type::String) && !text_from_index(v).empty()) {
        removed = remove_tree(local_path(v));
    }
    out = make_logic(removed);
}

const NativeBinding bindings[] = {
    {"to-local-file", native_to_local_file}, {"to-tovan-file", native_to_tovan_file},
    {"clean-path", native_clean_path},       {"split-path", native_split_path},
    {"dirize", native_dirize},               {"suffix?", native_suffix},
    {"delete-dir", native_delete_dir},
};

} // namespace

// The count follows from the table, so a new native needs only its row in bindings.
NativeGroup path_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
