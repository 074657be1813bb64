// Runs the tests on a loopback of the process's own where it can have one.

#include "harness.hpp"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Said once before a ctest run, which shows nothing of a passing test.
    if (argc == 2 && std::strcmp(argv[1], "--network") == 0) {
        std::printf("korvu-scene tests: %s.\n", harness::network_plan().c_str());
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests))
        std::printf("network: %s.\n", harness::isolate().c_str());
    return RUN_ALL_TESTS();
}
