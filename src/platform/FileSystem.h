// Host file system, environment and process services behind a small
// interface, so the rest of the program never calls the host directly.
#pragma once

#include <climits>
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

// True when the host can take the path exactly as written: no NUL byte
// (the host would end the name there) and no more characters than a host
// path holds. Every function below refuses other paths, as if the file did
// not exist or could not be opened, so a name is never cut to a different one.
bool host_path_ok(const std::string& path);

PathStatus path_status(const std::string& path);

enum class ReadStatus { Ok, CannotOpen, Failed, TooLarge };
// Reads a whole file to its end (whatever size the host reports), or its
// first `limit` bytes when limit >= 0. TooLarge when it holds more than
// `cap` bytes; Failed on a read error.
ReadStatus read_file(const std::string& path, std::string* out, int64_t limit = -1,
                     int64_t cap = INT64_MAX);

// A file opened for reading in blocks.
class FileReader {
public:
    // False when the file cannot be opened or is a directory.
    bool open(const std::string& path);
    // The size the host reports for a regular file, else 0; only a hint, as
    // files such as those of /proc report 0 and files may grow.
    int64_t size_hint() const { return m_size_hint; }
    // Up to n bytes: the count, 0 at the end of the file, -1 on an error.
    int64_t read(void* buffer, size_t n);
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

private:
    int m_fd = -1;
    int64_t m_size_hint = 0;
};

enum class WriteMode { Replace, Append };

// Writes a file so that a failure never costs its old content. Replacing a
// regular (or missing) file writes a temporary file in the same directory
// and renames it over the target only when every byte was written and the
// file closed without error. Appends, and targets that are not regular
// files (devices, pipes), are written in place. finish() tells whether
// every byte arrived; without it the temporary file is removed.
class FileWriter {
public:
    // False when the target (or its temporary file) cannot be opened.
    bool open(const std::string& path, WriteMode mode);
    // Queues bytes; a failure is remembered for finish().
    void write(const void* bytes, size_t n);
    // Flushes and closes; for a staged file renames it over the target.
    bool finish();
    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    ~FileWriter();

private:
    bool flush();
    void abandon();

    int m_fd = -1;
    bool m_failed = false;
    bool m_staged = false;     // writing a temporary file that replaces m_target
    bool m_open = false;
    std::string m_target;      // the file being replaced (links resolved)
    std::string m_staging;     // where the bytes go: the temporary file or the target
    std::string m_buffer;      // bytes not yet handed to the host
};

// Entry names of a directory in the host's order, without "." and "..".
bool list_directory(const std::string& path, std::vector<std::string>* names);
bool make_directory(const std::string& path);
bool rename_path(const std::string& from, const std::string& to);
bool remove_file(const std::string& path);
// Removes a directory with everything in it; symbolic links inside are
// removed, not followed. True when the directory is gone afterwards (or was
// never there); false for any path that resolves to the root, for a path
// that is not a directory and when something could not be removed.
bool remove_tree(const std::string& path);
bool current_directory(std::string* out);
std::string absolute_path(const std::string& path);

bool get_environment(const std::string& name, std::string* value);
// False (nothing set) when the name or value cannot be passed whole.
bool set_environment(const std::string& name, const std::string& value);
std::vector<std::pair<std::string, std::string>> environment_list();

// Starts a program with exactly these arguments (no shell) without waiting.
bool spawn_detached(const std::vector<std::string>& argv);
// The path of this program's executable, or empty when unknown.
std::string own_executable();

} // namespace tovan
