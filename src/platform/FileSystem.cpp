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

// The POSIX headers do not promise a declaration of this variable, so it is declared here for
// environment_list and spawn_detached.
extern char** environ;

namespace tovan {

namespace {

// The longest path the host takes, without its terminating NUL.
constexpr size_t host_path_limit = PATH_MAX - 1;
constexpr size_t read_block = size_t(1) << 16;
constexpr size_t write_block = size_t(1) << 16;

// Makes one read, repeated only when a signal interrupts it. The count in *got may be less than n,
// and 0 means the end of the file, so callers loop.
bool read_all(int fd, void* buffer, size_t n, ssize_t* got) {
    for (;;) {
        *got = ::read(fd, buffer, n);
        if (*got < 0 && errno == EINTR) continue;
        return *got >= 0;
    }
}

// The host may accept only part of a block, so the pointer and the remaining count advance until
// nothing is left. With n of 0 it succeeds without touching the descriptor.
bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t done = ::write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so appending "/" and a name always
// yields a path in the same directory.
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The permissions a new file gets: 0666 less the process's mask.
mode_t new_file_mode() {
    // The mask can only be read by setting it, so the old value is put back at once. A mask of 022
    // gives 0666 & ~022 = 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool host_path_ok(const std::string& path) {
    return path.size() <= host_path_limit && path.find('\0') == std::string::npos;
}

PathStatus path_status(const std::string& path) {
    struct stat st;
    PathStatus s;
    // Every failure returns the defaults, so an unusable path and a link whose target is gone both
    // report Missing.
    if (!host_path_ok(path) || ::stat(path.c_str(), &st) != 0) return s;
    s.kind = S_ISDIR(st.st_mode) ? PathKind::Directory : S_ISREG(st.st_mode) ? PathKind::File : PathKind::Other;
    s.size = static_cast<int64_t>(st.st_size);
    s.modified_seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    s.modified_nanos = static_cast<int32_t>(st.st_mtim.tv_nsec);
    return s;
}

// Reads block by block until the end or the limit; the reported size only guides the reservation.
// On Failed or TooLarge, *out still holds the blocks read so far.
ReadStatus read_file(const std::string& path, std::string* out, int64_t limit, int64_t cap) {
    FileReader f;
    if (!f.open(path)) return ReadStatus::CannotOpen;
    out->clear();
    int64_t hint = f.size_hint();
    if (limit >= 0 && limit < hint) hint = limit;
    // A hint above the cap reserves nothing, so a huge file cannot claim memory before the loop
    // refuses it.
    if (hint > 0 && hint <= cap) out->reserve(static_cast<size_t>(hint));
    char buf[read_block];
    while (limit < 0 || static_cast<int64_t>(out->size()) < limit) {
        size_t chunk = sizeof buf;
        // The last block shrinks to what the limit leaves: with full reads and a limit of 100000,
        // the blocks are 65536 and 34464 bytes.
        if (limit >= 0 && static_cast<int64_t>(chunk) > limit - static_cast<int64_t>(out->size())) {
            chunk = static_cast<size_t>(limit - static_cast<int64_t>(out->size()));
        }
        int64_t n = f.read(buf, chunk);
        if (n < 0) return ReadStatus::Failed;
        if (n == 0) break;
        // Checked before appending, so *out never grows past the cap.
        if (static_cast<int64_t>(out->size()) + n > cap) return ReadStatus::TooLarge;
        out->append(buf, static_cast<size_t>(n));
    }
    return ReadStatus::Ok;
}

bool FileReader::open(const std::string& path) {
    if (!host_path_ok(path)) return false;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return false;
    struct stat st;
    // Opening a directory for reading succeeds on the host, so the kind is checked on the open
    // descriptor. Resetting m_fd keeps the destructor from closing it a second time.
    if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_size_hint = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<int64_t>(st.st_size) : 0;
    return true;
}

int64_t FileReader::read(void* buffer, size_t n) {
    ssize_t got;
    if (m_fd < 0 || !read_all(m_fd, buffer, n, &got)) return -1;
    return static_cast<int64_t>(got);
}

FileReader::~FileReader() {
    if (m_fd >= 0) ::close(m_fd);
}

// Picks one of three ways to write: appending in place, writing a device or pipe in place, or
// staging a temporary file that finish() renames. Only the last sets m_staged, which tells
// finish() and abandon() that there is a file to rename or remove.
bool FileWriter::open(const std::string& path, WriteMode mode) {
    if (!host_path_ok(path)) return false;
    m_target = path;
    m_staging = path;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (mode == WriteMode::Append) {
        m_fd = ::open(path.c_str(), flags | O_APPEND, 0666);
        m_open = m_fd >= 0;
        return m_open;
    }
    // A link is followed: the file it names is replaced, the link stays.
    char resolved[PATH_MAX];
    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return false;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or pipe has no content to lose: written in place.
        m_fd = ::open(path.c_str(), flags | O_TRUNC, 0666);
        m_open = m_fd >= 0;
        return m_open;
    }
    // Renaming over the link itself would replace the link, so the target becomes the file it
    // leads to.
    if (exists && ::realpath(path.c_str(), resolved)) m_target = resolved;
    // The temporary file shares the target's directory because a rename cannot cross file systems.
    // For "notes.txt" the template is "./.write-XXXXXX", and mkostemp overwrites the X characters
    // in the string itself.
    m_staging = directory_of(m_target) + "/.write-XXXXXX";
    // The template can be longer than the target's own name, so a path that passed the first check
    // can still fail here.
    if (!host_path_ok(m_staging)) return false;
    m_fd = ::mkostemp(&m_staging[0], O_CLOEXEC);
    if (m_fd < 0) return false;
    m_staged = true;
    m_open = true;
    // The new content keeps the old file's permissions.
    ::fchmod(m_fd, exists ? (st.st_mode & 07777) : new_file_mode());
    return true;
}

void FileWriter::write(const void* bytes, size_t n) {
    // After the first failure further bytes are dropped, as the result can no longer be complete.
    if (!m_open || m_failed || n == 0) return;
    m_buffer.append(static_cast<const char*>(bytes), n);
    // Small writes gather until 64 KiB are queued, then go out in one call.
    if (m_buffer.size() >= write_block) flush();
}

bool FileWriter::flush() {
    if (m_fd < 0) return !m_failed;
    // The failure is kept in m_failed because write() returns nothing; finish() reports it.
    if (!m_buffer.empty() && !write_all(m_fd, m_buffer.data(), m_buffer.size())) m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

// The order matters: flush, sync, close, then rename, so any earlier error leaves the target as it
// was and removes the temporary file. A second call returns false because m_open is cleared.
bool FileWriter::finish() {
    if (!m_open) return false;
    flush();
    if (m_fd >= 0) {
        // The data must be on the disk before the new name points at it.
        if (m_staged && ::fdatasync(m_fd) != 0) m_failed = true;
        // Some hosts report a delayed write error only at close, so its result counts too.
        if (::close(m_fd) != 0) m_failed = true;
        m_fd = -1;
    }
    m_open = false;
    if (!m_staged) return !m_failed;
    m_staged = false;
    if (!m_failed && ::rename(m_staging.c_str(), m_target.c_str()) == 0) return true;
    ::unlink(m_staging.c_str());
    return false;
}

// Runs from the destructor. After finish() the descriptor and m_staged are already reset, so
// nothing is closed or removed twice.
void FileWriter::abandon() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (m_staged) ::unlink(m_staging.c_str());
    m_staged = false;
    m_open = false;
}

FileWriter::~FileWriter() { abandon(); }

bool list_directory(const std::string& path, std::vector<std::string>* names) {
    if (!host_path_ok(path)) return false;
    DIR* d = ::opendir(path.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        names->emplace_back(e->d_name);
    }
    ::closedir(d);
    return true;
}

bool make_directory(const std::string& path) { return host_path_ok(path) && ::mkdir(path.c_str(), 0777) == 0; }
bool rename_path(const std::string& from, const std::string& to) {
    return host_path_ok(from) && host_path_ok(to) && std::rename(from.c_str(), to.c_str()) == 0;
}
bool remove_file(const std::string& path) { return host_path_ok(path) && ::unlink(path.c_str()) == 0; }

namespace {

int remove_entry(const char* path, const struct stat*, int kind, struct FTW*) {
    // Deepest entries first; a link is removed itself, never followed.
    return (kind == FTW_DP ? ::rmdir(path) : ::unlink(path)) == 0 ? 0 : 1;
}

} // namespace

bool remove_tree(const std::string& path) {
    if (!host_path_ok(path)) return false;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back(); // "link/" would follow the link
    if (p.empty() || p == "/") return false;
    // "/.", "/tmp/.." or a link to "/" name the root as well.
    char resolved[PATH_MAX];
    if (::realpath(p.c_str(), resolved) && std::strcmp(resolved, "/") == 0) return false;
    struct stat st;
    // lstat looks at the name itself, so a link to a directory is refused below rather than
    // emptied. A path that does not exist counts as removed.
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return false;
    ::nftw(p.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    // The outcome is judged by whether the directory is gone, not by the result of the walk.
    return ::lstat(p.c_str(), &st) != 0 && errno == ENOENT;
}

bool current_directory(std::string* out) {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return false;
    *out = buf;
    return true;
}

// Joins the path to the current directory without resolving it: in "/home", "./a" becomes
// "/home/a" while "../a" becomes "/home/../a". If the current directory is unknown, the path comes
// back unchanged.
std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd;
    if (!current_directory(&cwd)) return path;
    std::string rest = path;
    if (rest.rfind("./", 0) == 0) rest = rest.substr(2);
    return cwd + "/" + rest;
}

bool get_environment(const std::string& name, std::string* value) {
    if (name.find('\0') != std::string::npos) return false;
    const char* v = std::getenv(name.c_str());
    if (!v) return false;
    *value = v;
    return true;
}

bool set_environment(const std::string& name, const std::string& value) {
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) return false;
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::vector<std::pair<std::string, std::string>> environment_list() {
    std::vector<std::pair<std::string, std::string>> list;
    for (char** e = environ; e && *e; e++) {
        const char* eq = std::strchr(*e, '=');
        // Splits at the first '=', so "A=b=c" gives "A" and "b=c"; an entry without one is
        // skipped.
        if (!eq) continue;
        list.emplace_back(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
    }
    return list;
}

bool spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    for (const std::string& a : argv) {
        if (a.find('\0') != std::string::npos) return false; // the program would get a shorter text
    }
    // The pointers borrow the strings in argv, which outlive the call, and the list must end with
    // a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A double fork keeps the started program from becoming our zombie.
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        pid_t pid;
        // The middle process starts the program, searching PATH for a name without a slash, and
        // exits at once. Its exit code carries only whether the start worked.
        int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
        ::_exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    // Waits for the short-lived middle process only, not for the started program, and retries when
    // a signal interrupts.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string own_executable() {
    char buf[PATH_MAX];
    // readlink adds no NUL, so one byte of the buffer is held back for it.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return buf;
}

} // namespace tovan
