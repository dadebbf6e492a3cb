// Line editing and history for the console on a terminal, through the
// system's line-editing library. The library is loaded the first time an
// interactive console asks for it, so scripts and pipes never load it.
#pragma once

#include <string>
#include <vector>

namespace tovan {

enum class LineRead { Line, End, Interrupted };

// Loads the library and reads the history file (none when `history_path` is
// empty). False when the library cannot be loaded.
bool line_editor_open(const std::string& history_path, int history_limit);

// Reads one line (without its line end) after showing the prompt.
LineRead line_editor_read(const char* prompt, std::string* line);

// Adds a line to the history and appends it to the history file.
void line_editor_remember(const std::string& line);

// Tab completion: the candidates that start with a prefix.
using LineCompleter = std::vector<std::string> (*)(const std::string& prefix);
void line_editor_set_completer(LineCompleter completer);

} // namespace tovan
