// Unit-test entry: the collector must be initialised before any value is made.
#include <gtest/gtest.h>

#include "platform/Memory.h"

int main(int argc, char** argv) {
    tovan::memory_init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
