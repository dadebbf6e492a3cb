// Files and directories: local path resolution against the script's
// directory, reading and writing, listings and file tests.
#pragma once

#include <string>

#include "natives/Native.h"

namespace tovan {

// The text of a series value from its index.
std::string text_from_index(const Cell& v);
// The host path of a file! or string! (resolved against system/script/path);
// for other values the base directory itself.
std::string local_path(const Cell& v);
// A block of file! names of a directory (directories end in "/"), or none.
Cell directory_listing(const std::string& path);
// A block of strings, one per line: lines end at line feeds, a carriage
// return before the line feed is dropped from a non-empty line, and a final
// unterminated line is kept when not empty.
Cell split_lines(const char* text, size_t n);
// True when the path text asks for a listing: it ends in "/" or is "." or "..".
bool names_directory(const std::string& path);

NativeGroup file_natives();

} // namespace tovan
