// Starting programs passes each argument through untouched: no shell ever
// sees the text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/FileSystem.h"

using namespace tovan;

// Runs a real touch on a file name full of shell syntax and checks which files appear, then sends
// a variable through the process environment and back. The started program runs on its own, so the
// first test polls for its file.
TEST(Host, SpawnPassesArgumentsLiterally) {
    char dir_template[] = "/tmp/tovan-host-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    std::string dir = dir_template;
    // a shell would have created "<dir>/a" and run a second command
    std::string literal = dir + "/a b;touch x$(echo y)";
    ASSERT_TRUE(spawn_detached({"touch", literal}));
    bool created = false;
    // Waits at most about two seconds, 100 rounds of 20 ms.
    for (int i = 0; i < 100 && !created; i++) {
        created = path_status(literal).kind == PathKind::File;
        if (!created) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(created);
    EXPECT_EQ(path_status(dir + "/a").kind, PathKind::Missing);
    // rmdir removes only an empty directory, so the file goes first.
    std::remove(literal.c_str());
    rmdir(dir.c_str());
}

TEST(Host, EnvironmentRoundTrip) {
    set_environment("TOVAN_HOST_TEST", "value with spaces");
    std::string v;
    ASSERT_TRUE(get_environment("TOVAN_HOST_TEST", &v));
    EXPECT_EQ(v, "value with spaces");
    bool listed = false;
    // The listing must agree with the single look-up.
    for (const auto& [name, value] : environment_list()) {
        if (name == "TOVAN_HOST_TEST" && value == "value with spaces") listed = true;
    }
    EXPECT_TRUE(listed);
}
