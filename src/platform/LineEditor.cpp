// The line-editing library is called through its readline-compatible entry
// points, looked up at run time.
#include "platform/LineEditor.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Interrupt.h"

namespace tovan {

namespace {

using Generator = char* (*)(const char*, int);
using Attempted = char** (*)(const char*, int, int);

// Entry points filled in by line_editor_open. The last three fields point at variables inside the
// library, so writing through them changes its settings. A non-null handle marks the library as
// ready.
struct Library {
    void* handle = nullptr;
    char* (*readline)(const char*) = nullptr;
    int (*add_history)(const char*) = nullptr;
    int (*read_history)(const char*) = nullptr;
    int (*write_history)(const char*) = nullptr;
    int (*history_truncate_file)(const char*, int) = nullptr;
    void (*stifle_history)(int) = nullptr;
    char** (*completion_matches)(const char*, Generator) = nullptr;
    Attempted* attempted_completion = nullptr;
    const char** word_breaks = nullptr;
    int* append_character = nullptr;
};

// The library's callbacks carry no context argument, so the completer and its candidates are kept
// here between calls.
Library lib;
std::string history_file;
int history_max = 0;
LineCompleter completer = nullptr;
std::vector<std::string> candidates;
size_t next_candidate = 0;

// Stores the symbol's address in the slot, with the slot's own type; a missing symbol leaves null
// and returns false.
template <class F> bool bind(F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(lib.handle, name));
    return slot != nullptr;
}

// The library frees what the generator returns, with free().
char* generate(const char* text, int state) {
    // The library calls this repeatedly for one word: state 0 starts a new search, and later calls
    // hand out the next candidate until null ends the list.
    if (state == 0) {
        candidates = completer ? completer(text) : std::vector<std::string>{};
        next_candidate = 0;
    }
    if (next_candidate >= candidates.size()) return nullptr;
    return strdup(candidates[next_candidate++].c_str());
}

char** attempt_completion(const char* text, int, int) { return lib.completion_matches(text, generate); }

} // namespace

bool line_editor_open(const std::string& history_path, int history_limit) {
    // A later call keeps the first history path and limit.
    if (lib.handle) return true;
    lib.handle = dlopen("libedit.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) lib.handle = dlopen("libedit.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) return false;
    bool ok = bind(lib.readline, "readline") && bind(lib.add_history, "add_history") &&
              bind(lib.read_history, "read_history") && bind(lib.write_history, "write_history") &&
              bind(lib.stifle_history, "stifle_history") &&
              bind(lib.completion_matches, "rl_completion_matches") &&
              bind(lib.attempted_completion, "rl_attempted_completion_function");
    // These three are optional: a missing one stays null and is tested before use.
    bind(lib.history_truncate_file, "history_truncate_file");
    bind(lib.word_breaks, "rl_basic_word_break_characters");
    bind(lib.append_character, "rl_completion_append_character");
    if (!ok) {
        dlclose(lib.handle);
        lib.handle = nullptr;
        return false;
    }
    history_file = history_path;
    history_max = history_limit;
    lib.stifle_history(history_limit);
    if (!history_file.empty()) lib.read_history(history_file.c_str());
    *lib.attempted_completion = attempt_completion;
    // Words of the language may hold - ? ! * and the like; they end at
    // blanks, brackets, parens, quotes, slashes and colons.
    static const char breaks[] = " \t\n[](){}\"/:;'";
    if (lib.word_breaks) *lib.word_breaks = breaks;
    if (lib.append_character) *lib.append_character = ' ';
    return true;
}

// Needs a successful line_editor_open first, since it calls through lib.readline untested.
LineRead line_editor_read(const char* prompt, std::string* line) {
    // A Ctrl-C from before the prompt must not discard the line about to be typed.
    interrupt_clear();
    errno = 0;
    char* text = lib.readline(prompt);
    // Checked before the null test, because an interrupted read may also return null and would
    // pass for the end of input.
    if (interrupt_pending()) {
        interrupt_clear();
        std::free(text);
        return LineRead::Interrupted;
    }
    if (!text) return LineRead::End;
    line->assign(text);
    std::free(text);
    return LineRead::Line;
}

// Saves the history after every line, so earlier lines survive if the program ends abruptly. Empty
// lines are not kept, and an empty history path keeps history in memory only.
void line_editor_remember(const std::string& line) {
    if (!lib.handle || line.empty()) return;
    lib.add_history(line.c_str());
    if (history_file.empty()) return;
    lib.write_history(history_file.c_str());
    if (lib.history_truncate_file) lib.history_truncate_file(history_file.c_str(), history_max);
}

void line_editor_set_completer(LineCompleter c) { completer = c; }

} // namespace tovan
