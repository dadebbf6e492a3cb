// Host file system, environment and process services behind a small
// interface, so the rest of the program never calls the host directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovan {

enum class PathKind { Missing, File, Directory, Other };

struct PathStatus {
    PathKind kind = PathKind::Missing;
    int64_t size = 0;
    int64_t modified_seconds = 0; // last modification, seconds since the epoch
    int32_t modified_nanos = 0;
};

PathStatus path_status(const std::string& path);
// Reads a whole file, or its first `limit` bytes when limit >= 0.
bool read_file(const std::string& path, std::string* out, int64_t limit = -1);
// Reads up to `capacity` bytes of a regular file straight into `buffer`;
// returns the count read, or -1 when the file cannot be opened.
int64_t read_file_into(const std::string& path, uint8_t* buffer, int64_t capacity);
// Opens a file for writing (appending when asked); false when it cannot be opened.
class FileWriter {
public:
    bool open(const std::string& path, bool append);
    void write(const void* bytes, size_t n);
    ~FileWriter();

private:
    void* m_file = nullptr;
};
// Entry names of a directory in the host's order, without "." and "..".
bool list_directory(const std::string& path, std::vector<std::string>* names);
bool make_directory(const std::string& path);
bool rename_path(const std::string& from, const std::string& to);
bool remove_file(const std::string& path);
// Removes a directory with everything in it; symbolic links inside are
// removed, not followed. True when the directory is gone afterwards (or was
// never there); false for the root, for a path that is not a directory and
// when something could not be removed.
bool remove_tree(const std::string& path);
bool current_directory(std::string* out);
std::string absolute_path(const std::string& path);

bool get_environment(const std::string& name, std::string* value);
void set_environment(const std::string& name, const std::string& value);
std::vector<std::pair<std::string, std::string>> environment_list();

// Starts a program with exactly these arguments (no shell) without waiting.
bool spawn_detached(const std::vector<std::string>& argv);
// The path of this program's executable, or empty when unknown.
std::string own_executable();

} // namespace tovan
