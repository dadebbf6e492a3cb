// Command-line handling, the interactive console loop and running scripts.
#include "boot/Console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "boot/Boot.h"
#include "boot/TopLevel.h"
#include "boot/Version.h"
#include "core/Error.h"
#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "io/Load.h"
#include "platform/Interrupt.h"
#include "platform/LineEditor.h"
#include "platform/Stack.h"
#include "text/Molder.h"
#include "text/Scanner.h"

namespace tovan {

namespace {

constexpr size_t line_buffer_size = 8192;
constexpr int history_limit = 1000; // lines kept in the history file
constexpr const char* continuation_prompt = ".. ";

bool names_equal_folded_n(const char* name, const std::string& prefix) {
    for (size_t i = 0; i < prefix.size(); i++) {
        if (fold_char(name[i]) != fold_char(prefix[i])) return false;
    }
    return true;
}

void print_result(const Cell& result) {
    if (code(result.type) >= 2) std::printf(result_format, mold_text(result).c_str());
}

// Records a command-line script's header in system/script: the header block
// and its title (a file, URL or string after title:), else "Untitled".
void record_script_header(const Cell& header) {
    Cell* sys = context_find(g_eval.root, intern("system"));
    if (!sys || sys->type != Type::Object) return;
    Cell* script = context_find(sys->context, intern("script"));
    if (!script || script->type != Type::Object) return;
    Cell title = make_string("Untitled");
    Series* h = header.series;
    for (int64_t i = header.index; i + 1 < h->length; i++) {
        const Cell& v = *h->at(i);
        if (v.type == Type::SetWord && names_equal_folded(v.symbol->name, "title")) {
            const Cell& t = *h->at(i + 1);
            if (t.type == Type::File || t.type == Type::Url || t.type == Type::String) title = t;
        }
    }
    Context* ctx = script->context;
    context_set(ctx, intern("header"), header);
    context_set(ctx, intern("title"), title);
}

// The console on pipes: one line is one input, as it always was.
int plain_console_loop() {
    static char line[line_buffer_size];
    while (true) {
        std::fputs(prompt_text, stdout);
        std::fflush(stdout);
        if (!std::fgets(line, sizeof line, stdin)) {
            if (interrupt_pending()) { // Ctrl-C while waiting for a line
                interrupt_clear();
                std::clearerr(stdin);
                std::fputc('\n', stdout);
                continue;
            }
            return 0;
        }
        if (line[0] == '\n' || line[0] == 0) continue;
        Cell block = load_block(line, std::strlen(line));
        print_result(run_top_level(block));
        std::fflush(stdout);
    }
}

// Words of the current context chain that start with the prefix (letter case
// ignored), each once, for Tab completion.
std::vector<std::string> complete_word(const std::string& prefix) {
    std::set<std::string> found;
    for (const Context* ctx = g_eval.current; ctx; ctx = ctx->parent) {
        for (int32_t e = 0; e < ctx->count; e++) {
            const char* name = ctx->names[e]->name;
            if (std::strlen(name) >= prefix.size() && names_equal_folded_n(name, prefix)) found.insert(name);
        }
    }
    return {found.begin(), found.end()};
}

std::string history_path() {
    const char* home = std::getenv("HOME");
    if (!home || !*home || access(home, W_OK) != 0) return {};
    return std::string(home) + "/.tovan_history";
}

// The console on a terminal: line editing and history, and a line that
// leaves a block or string open continues on the next one.
int terminal_console_loop() {
    line_editor_set_completer(complete_word);
    std::string pending;
    std::string line;
    while (true) {
        LineRead read = line_editor_read(pending.empty() ? prompt_text : continuation_prompt, &line);
        if (read == LineRead::Interrupted) { // Ctrl-C abandons the line or the unfinished input
            pending.clear();
            std::fputc('\n', stdout);
            continue;
        }
        if (read == LineRead::End) {
            std::fputc('\n', stdout); // the shell's prompt starts on a fresh line
            return 0;
        }
        std::string text = pending.empty() ? line : pending + "\n" + line;
        if (text_left_open(text.data(), text.size())) {
            pending = text;
            continue;
        }
        pending.clear();
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        line_editor_remember(text);
        Cell block = load_block(text.data(), text.size());
        print_result(run_top_level(block));
        std::fflush(stdout);
    }
}

int console_loop() {
    interrupt_install_handler();
    if (isatty(0) && isatty(1) && line_editor_open(history_path(), history_limit)) return terminal_console_loop();
    return plain_console_loop();
}

// Hands the words after the script path to the script, as strings, in
// system/script/args and system/options/args.
void set_script_arguments(int argc, char** argv, int first) {
    Cell args = make_block(argc > first ? argc - first : 1);
    for (int i = first; i < argc; i++) series_append_cell(args.series, make_string(argv[i]));
    Cell* sys = context_find(g_eval.root, intern("system"));
    if (!sys || sys->type != Type::Object) return;
    for (const char* holder : {"script", "options"}) {
        Cell* object = context_find(sys->context, intern(holder));
        if (object && object->type == Type::Object) context_set(object->context, intern("args"), args);
    }
}

// Runs a script file: an unreadable file is an untrapped error (status 1),
// and so is an error that escapes the script.
int run_script(const char* path) {
    LoadResult loaded;
    try {
        loaded = read_script_file(path);
    } catch (const ScriptError& e) {
        report_script_error(e);
        return 1;
    }
    if (loaded.has_header) record_script_header(loaded.header);
    bool failed = false;
    run_top_level(loaded.block, &failed);
    std::fflush(stdout);
    return failed ? 1 : 0;
}

int run_code(const char* code_text) {
    Cell block = load_block(code_text, std::strlen(code_text));
    bool failed = false;
    run_top_level(block, &failed);
    std::fflush(stdout);
    return failed ? 1 : 0;
}

} // namespace

int program_main(int argc, char** argv) {
    stack_init();
    try {
        boot();
    } catch (const ScriptError& e) {
        report_script_error(e);
        return 1;
    }
    std::printf(banner_format, version_text, build_tag);
    if (argc <= 1) return console_loop();
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            set_script_arguments(argc, argv, i + 1);
            return run_script(arg);
        }
        if (std::strcmp(arg, "-s") == 0) {
            if (i + 1 < argc) {
                set_script_arguments(argc, argv, i + 2);
                return run_script(argv[i + 1]);
            }
            continue;
        }
        if (std::strcmp(arg, "--do") == 0) {
            if (i + 1 < argc) return run_code(argv[i + 1]);
            continue;
        }
        if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--version") == 0) {
            std::printf(version_format, build_tag);
            return 0;
        }
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            std::printf("%s\n%s\n", usage_line_1, usage_line_2);
            return 0;
        }
        // -q, --quiet and unknown options are ignored
    }
    return 0;
}

} // namespace tovan
