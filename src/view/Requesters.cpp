// The requesters: alert's message box and the file dialog behind
// local-request-file and request-file. Nothing here raises; a cancelled or
// failed dialog answers false (none for request-file).
#include <algorithm>
#include <string>

#include "core/Series.h"
#include "text/Molder.h"
#include "view/ViewState.h"
#include "view/Windows.h"

namespace tovan {

namespace {

// A value as dialog text: the text types by their characters from the
// index, anything else formed; cut at `limit` characters.
std::string dialog_text(const Cell& v, size_t limit) {
    std::string text;
    switch (v.type) {
    case Type::String: case Type::File: case Type::Url: case Type::Email: case Type::Issue: case Type::Tag: {
        // The index may lie past the end, so it is clamped first: index 7 on a length of 5 gives
        // `from` 5 and an empty text, never a negative size.
        int64_t from = std::clamp<int64_t>(v.index, 0, v.series->length);
        text.assign(v.series->chars() + from, size_t(v.series->length - from));
        break;
    }
    default:
        text = mold_text(v, MoldMode::Form);
    }
    if (text.size() > limit) text.resize(limit);
    return text;
}

Cell make_file(const std::string& path) { return make_string(path.data(), path.size(), Type::File); }

// The dialog on a parameter block; true when files were chosen, which are
// then stored at positions 3 (directory) and 4 (files).
bool request_files(const Cell& parms) {
    // Cells are counted from the block's index, not its head. Four are required because p[2] and
    // p[3] are read here and overwritten on success; later cells are optional.
    if (parms.type != Type::Block || parms.series->length - parms.index < 4) return false;
    Cell* p = parms.series->cells_mut() + parms.index;
    int64_t count = parms.series->length - parms.index;
    std::string title = dialog_text(p[0], 255);
    std::string directory = dialog_text(p[2], 259);
    std::string file;
    // Only the first file of the block pre-fills the dialog; an empty block leaves the name blank.
    if (p[3].type == Type::Block && p[3].index < p[3].series->length)
        file = dialog_text(*p[3].series->at(p[3].index), 16639);
    std::string filters;
    if (count >= 6 && p[4].type == Type::Block && p[5].type == Type::Block) {
        // Names and patterns pair up by position, and the surplus of the longer block is ignored.
        // An index past the end makes `n` negative, so the loop does not run.
        int64_t n = std::min(p[4].series->length - p[4].index, p[5].series->length - p[5].index);
        for (int64_t i = 0; i < n && filters.size() <= 3839; i++) {
            std::string name = dialog_text(*p[4].series->at(p[4].index + i), 127);
            std::string pattern = dialog_text(*p[5].series->at(p[5].index + i), 255);
            // The NULs are added as characters, so the string keeps them: "Text" with "*.txt"
            // becomes "Text (*.txt)", NUL, "*.txt", NUL, 19 bytes.
            std::string entry = name + " (" + pattern + ")" + '\0' + pattern + '\0';
            // An entry can take 642 bytes, so a list of 3839 could still overrun 4096. The extra 1
            // reserves room for the list's closing NUL.
            if (filters.size() + entry.size() + 1 > 4096) break;
            filters += entry;
        }
    }
    if (filters.empty()) {
        static const char all_files[] = "All Files (*.*)\0*.*"; // its closing NUL ends the pair
        // The explicit size is needed because plain C-string assignment would stop at the inner
        // NUL and lose the pattern.
        filters.assign(all_files, sizeof all_files);
    }
    filters += '\0';
    auto truthy = [](const Cell& v) {
        return !(v.type == Type::None || v.type == Type::Unset || (v.type == Type::Logic && !v.c));
    };
    // The request only borrows these strings' buffers, so they must stay alive and unchanged until
    // the dialog returns. Several files are allowed unless the seventh cell is truthy; a truthy
    // eighth asks for the save dialog.
    WsFileRequest request{title.c_str(), directory.c_str(), file.c_str(), filters.c_str(),
                          !(count >= 7 && truthy(p[6])), count >= 8 && truthy(p[7])};
    std::string answer(16640, '\0');
    if (!window_system()->file_dialog(&request, &answer[0], int32_t(answer.size()))) return false;
    Cell files = make_block(4);
    std::string first;
    // Each step skips one path and its NUL; the empty string after the last path ends the walk.
    for (const char* s = answer.c_str(); *s; s += std::char_traits<char>::length(s) + 1) {
        if (first.empty()) first = s;
        series_append_cell(files.series, make_file(s));
    }
    if (first.empty()) return false;
    // Either slash counts, and the separator is dropped: "/home/a.txt" gives "/home".
    size_t cut = first.find_last_of("/\\");
    std::string dir = cut == std::string::npos ? std::string(".\\") : first.substr(0, cut);
    p = parms.series->cells_mut() + parms.index; // the block was not touched, but reload for clarity
    // The results go into the caller's own block, which is how both natives get them; a cancelled
    // dialog leaves it unchanged.
    p[2] = make_file(dir);
    p[3] = files;
    return true;
}

} // namespace

void native_alert(Cell& out, Cell* args, int) {
    out = make_none();
    // The text is formed before `modal` is raised, so an exception while forming it cannot leave
    // the count up.
    std::string text = mold_text(args[0], MoldMode::Form);
    ViewState& vs = view_state();
    vs.modal++;
    window_system()->message_box("TOVAN/Dezo", text.c_str());
    vs.modal--;
}

void native_local_request_file(Cell& out, Cell* args, int) { out = make_logic(request_files(args[0])); }

// Slots: /title title-line /file name /filter filt /keep /only /path /save.
void native_request_file(Cell& out, Cell* args, int count) {
    out = make_none();
    // A refinement's argument sits in the slot after it: /file is slot 2 and its name slot 3.
    auto used = [&](int slot) { return refinement_used(args, count, slot); };
    Cell parms = make_block(8);
    Series* s = parms.series;
    series_append_cell(s, used(0) && args[1].type == Type::String ? args[1] : make_string("Select a File:"));
    series_append_cell(s, make_string("Select"));
    series_append_cell(s, make_file("."));
    Cell files = make_block(2);
    if (used(2) && args[3].type == Type::File) series_append_cell(files.series, args[3]);
    // The caller's block is used directly; request_files replaces the cell that refers to it and
    // does not append to it.
    if (used(2) && args[3].type == Type::Block) files = args[3];
    series_append_cell(s, files);
    Cell names = make_block(1);
    series_append_cell(names.series, make_string("All Files"));
    series_append_cell(s, names);
    Cell patterns = make_block(1);
    Cell filt = used(4) ? args[5] : make_none();
    if (filt.type == Type::String) series_append_cell(patterns.series, filt);
    else if (filt.type == Type::Block && filt.index < filt.series->length)
        series_append_cell(patterns.series, *filt.series->at(filt.index));
    else series_append_cell(patterns.series, make_string("*.*"));
    series_append_cell(s, patterns);
    series_append_cell(s, used(7) ? make_logic(true) : make_none());
    series_append_cell(s, used(9) ? make_logic(true) : make_none());
    if (!request_files(parms)) return;
    Cell chosen = *s->at(3);
    // Without /only the answer is a block even for one file; with it, the first file itself.
    if (!used(7)) {
        out = chosen;
    } else if (chosen.type == Type::Block && chosen.index < chosen.series->length) {
        out = *chosen.series->at(chosen.index);
    }
}

} // namespace tovan
