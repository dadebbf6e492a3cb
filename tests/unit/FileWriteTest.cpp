// write and save never lose a file's old content: a write that fails part
// way (here through the file size limit, which fails a write the way a full
// disk does) answers none and leaves the old file whole, with no temporary
// file behind. A replaced file keeps its permissions, and a link keeps
// pointing at the file it named.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NativeCall.h"
#include "io/Files.h"
#include "io/Load.h"
#include "platform/FileSystem.h"

namespace tovan {
namespace {

// A scratch directory removed with everything in it at the end.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char name[] = "/tmp/tovan-write-XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~ScratchDir() { remove_tree(path); }
};

// Lowers the file size limit for the scope; writes past it fail with EFBIG.
struct FileSizeLimit {
    rlimit old{};
    void (*old_handler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        old_handler = signal(SIGXFSZ, SIG_IGN);
        rlimit lowered{bytes, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, old_handler);
    }
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    list_directory(dir, &names);
    return names;
}

TEST(FileWrite, AFailedWriteKeepsTheOldContent) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string path = dir.path + "/keep.txt";
    std::string file = "%" + path;
    std::string big = "{" + std::string(5000, 'n') + "}";
    std::string hex_n;
    for (int i = 0; i < 5000; i++) hex_n += "6E";
    struct Case {
        NativeGroup group;
        const char* call;
        std::string args;
    };
    const Case cases[] = {
        {file_natives(), "write", file + " " + big},
        {file_natives(), "write/binary", file + " #{" + hex_n + "}"},
        {file_natives(), "write/lines", file + " [" + big + " " + big + "]"},
        {file_natives(), "write/part", file + " " + big + " 4000"},
        {load_natives(), "save", file + " [" + big + "]"},
    };
    for (const Case& c : cases) {
        put(path, "old content");
        {
            FileSizeLimit limit(1000);
            EXPECT_EQ(test::call_path(c.group, c.call, c.args).result, "none") << c.call;
        }
        EXPECT_EQ(contents(path), "old content") << c.call;
        EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"keep.txt"}) << c.call;
    }
    // An append writes in place and reports that it could not finish.
    put(path, "old content");
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(test::call_path(file_natives(), "write/append", file + " " + big).result, "none");
    }
    EXPECT_EQ(contents(path).compare(0, 11, "old content"), 0);
    // Within the limit the same writes succeed.
    EXPECT_EQ(test::call_path(file_natives(), "write", file + " " + big).result, file);
    EXPECT_EQ(contents(path), std::string(5000, 'n'));
}

TEST(FileWrite, AReplacedFileKeepsItsModeAndItsLinks) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string target = dir.path + "/target.txt", link = dir.path + "/link.txt";
    put(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(test::call_path(file_natives(), "write", "%" + link + " {new}").result, "%" + link);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(contents(target), "new");
}

} // namespace
} // namespace tovan
