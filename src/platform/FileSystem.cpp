// POSIX implementation of the host services.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tovan {

PathStatus path_status(const std::string& path) {
    struct stat st;
    PathStatus s;
    if (::stat(path.c_str(), &st) != 0) return s;
    s.kind = S_ISDIR(st.st_mode) ? PathKind::Directory : S_ISREG(st.st_mode) ? PathKind::File : PathKind::Other;
    s.size = static_cast<int64_t>(st.st_size);
    s.modified_seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    s.modified_nanos = static_cast<int32_t>(st.st_mtim.tv_nsec);
    return s;
}

bool read_file(const std::string& path, std::string* out, int64_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out->clear();
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        int64_t want = limit >= 0 && limit < st.st_size ? limit : st.st_size;
        out->reserve(static_cast<size_t>(want));
    }
    char buf[1 << 16];
    while (limit < 0 || static_cast<int64_t>(out->size()) < limit) {
        size_t chunk = sizeof buf;
        if (limit >= 0 && static_cast<int64_t>(chunk) > limit - static_cast<int64_t>(out->size())) {
            chunk = static_cast<size_t>(limit - static_cast<int64_t>(out->size()));
        }
        ssize_t n = ::read(fd, buf, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

int64_t read_file_into(const std::string& path, uint8_t* buffer, int64_t capacity) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    int64_t got = 0;
    while (got < capacity) {
        ssize_t n = ::read(fd, buffer + got, static_cast<size_t>(capacity - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    return got;
}

bool FileWriter::open(const std::string& path, bool append) {
    m_file = std::fopen(path.c_str(), append ? "ab" : "wb");
    return m_file != nullptr;
}

void FileWriter::write(const void* bytes, size_t n) {
    if (m_file && n) std::fwrite(bytes, 1, n, static_cast<FILE*>(m_file));
}

FileWriter::~FileWriter() {
    if (m_file) std::fclose(static_cast<FILE*>(m_file));
}

bool list_directory(const std::string& path, std::vector<std::string>* names) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        names->emplace_back(e->d_name);
    }
    ::closedir(d);
    return true;
}

bool make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }
bool rename_path(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}
bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

namespace {

int remove_entry(const char* path, const struct stat*, int kind, struct FTW*) {
    // Deepest entries first; a link is removed itself, never followed.
    return (kind == FTW_DP ? ::rmdir(path) : ::unlink(path)) == 0 ? 0 : 1;
}

} // namespace

bool remove_tree(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back(); // "link/" would follow the link
    if (p.empty() || p == "/") return false;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return false;
    ::nftw(p.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return ::lstat(p.c_str(), &st) != 0 && errno == ENOENT;
}

bool current_directory(std::string* out) {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return false;
    *out = buf;
    return true;
}

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd;
    if (!current_directory(&cwd)) return path;
    std::string rest = path;
    if (rest.rfind("./", 0) == 0) rest = rest.substr(2);
    return cwd + "/" + rest;
}

bool get_environment(const std::string& name, std::string* value) {
    const char* v = std::getenv(name.c_str());
    if (!v) return false;
    *value = v;
    return true;
}

void set_environment(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::pair<std::string, std::string>> environment_list() {
    std::vector<std::pair<std::string, std::string>> list;
    for (char** e = environ; e && *e; e++) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        list.emplace_back(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
    }
    return list;
}

bool spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A double fork keeps the started program from becoming our zombie.
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        pid_t pid;
        int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
        ::_exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string own_executable() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return buf;
}

} // namespace tovan
