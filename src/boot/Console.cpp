// Command-line handling, the interactive console loop and running scripts.
#include "boot/Console.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "boot/Boot.h"
#include "boot/TopLevel.h"
#include "boot/Version.h"
#include "core/Error.h"
#include "core/Context.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "io/Load.h"
#include "platform/Stack.h"
#include "text/Molder.h"
#include "text/Scanner.h"

namespace tovan {

namespace {

constexpr size_t line_buffer_size = 8192;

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

int console_loop() {
    static char line[line_buffer_size];
    while (true) {
        std::fputs(prompt_text, stdout);
        std::fflush(stdout);
        if (!std::fgets(line, sizeof line, stdin)) return 0;
        if (line[0] == '\n' || line[0] == 0) continue;
        Cell block = load_block(line, std::strlen(line));
        print_result(run_top_level(block));
        std::fflush(stdout);
    }
}

// Runs a script file: an unreadable file is an untrapped error (status 1);
// errors inside the script are reported and the run still ends with 0.
int run_script(const char* path) {
    LoadResult loaded;
    try {
        loaded = read_script_file(path);
    } catch (const ScriptError& e) {
        report_script_error(e);
        return 1;
    }
    if (loaded.has_header) record_script_header(loaded.header);
    run_top_level(loaded.block);
    std::fflush(stdout);
    return 0;
}

int run_code(const char* code_text) {
    Cell block = load_block(code_text, std::strlen(code_text));
    run_top_level(block);
    std::fflush(stdout);
    return 0;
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
        if (arg[0] != '-') return run_script(arg);
        if (std::strcmp(arg, "-s") == 0) {
            if (i + 1 < argc) return run_script(argv[i + 1]);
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
