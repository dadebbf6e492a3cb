// get-env, set-env, list-env, run and launch. Programs are started with an
// argument vector, never through a shell, so no text a script passes can
// change what command runs.
#include "io/Host.h"

#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Series.h"
#include "io/Files.h"
#include "platform/FileSystem.h"
#include "text/Molder.h"

namespace tovan {

namespace {

constexpr size_t max_command_text = 2040;

std::string formed(const Cell& v) { return mold_text(v, MoldMode::Form); }

// The text of a file, url or string from its index, or the formed text of
// anything else; none gives no text.
bool value_text(const Cell& v, std::string* text) {
    if (v.type == Type::None || v.type == Type::Unset) return false;
    if (v.type == Type::File || v.type == Type::Url || v.type == Type::String) {
        *text = text_from_index(v);
        if (text->size() > max_command_text) text->resize(max_command_text);
    } else {
        *text = formed(v);
        if (text->size() > 2047) text->resize(2047);
    }
    return true;
}

void native_get_env(Cell& out, Cell* args, int) {
    std::string value;
    if (get_environment(formed(args[0]), &value)) out = make_string(value.data(), value.size());
    else out = make_none();
}

void native_set_env(Cell& out, Cell* args, int) {
    set_environment(formed(args[0]), formed(args[1]));
    out = make_none();
}

void native_list_env(Cell& out, Cell*, int) {
    auto list = environment_list();
    out = make_block(static_cast<int64_t>(list.size() * 2) + 1);
    for (const auto& [name, value] : list) {
        series_append_cell(out.series, make_string(name.data(), name.size()));
        series_append_cell(out.series, make_string(value.data(), value.size()));
    }
}

// Hands a document or address to the desktop's opener.
void open_with_desktop(const std::string& text) { spawn_detached({"xdg-open", text}); }

void native_run(Cell& out, Cell* args, int) {
    std::string text;
    if (value_text(args[0], &text)) open_with_desktop(text);
    out = make_none();
}

void native_launch(Cell& out, Cell* args, int count) {
    std::string self = own_executable();
    if (self.empty()) self = "tovan-view";
    std::vector<std::string> argv{self};
    if (refinement_used(args, count, 8)) argv.push_back("-i");
    else if (refinement_used(args, count, 2)) argv.push_back("-u");
    std::string text;
    bool has_text = value_text(args[0], &text);
    if (has_text) {
        argv.push_back("-s");
        argv.push_back(text);
    }
    if (!spawn_detached(argv)) open_with_desktop(has_text ? text : self);
    if (refinement_used(args, count, 5)) {
        std::fflush(stdout);
        std::exit(0);
    }
    out = make_none();
}

const NativeBinding bindings[] = {
    {"get-env", native_get_env}, {"set-env", native_set_env}, {"list-env", native_list_env},
    {"run", native_run},         {"launch", native_launch},
};

} // namespace

NativeGroup host_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
