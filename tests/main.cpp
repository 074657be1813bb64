// Runs the tests on a loopback of the process's own where it can have one.
//   --network    says how the tests would run here, in a sentence, and ends
//   --namespace  takes the tests' network as they would, says which network
//                namespace it ended up in, and ends (on Linux)
//   --hold       takes the tests' network as they would, their turn on the
//                machine's port included where they fall back, says
//                "holding", and holds it until its standard input ends

#include "harness.hpp"

#include <climits>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    // Said once before a ctest run, which shows nothing of a passing test.
    if (argc == 2 && std::strcmp(argv[1], "--network") == 0) {
        std::printf("korvu-scene tests: %s.\n", harness::network_plan().c_str());
        return 0;
    }
#ifdef __linux__
    // For the check that a process which falls back stays on the machine's
    // network, not in a namespace half made.
    if (argc == 2 && std::strcmp(argv[1], "--namespace") == 0) {
        harness::isolate();
        char name[PATH_MAX];
        const ssize_t n = readlink("/proc/self/ns/net", name, sizeof name - 1);
        if (n < 0) {
            std::perror("readlink /proc/self/ns/net");
            return 1;
        }
        name[n] = '\0';
        std::printf("net namespace: %s\n", name);
        return 0;
    }
#endif
    // For the check that fallback runs take turns on one network's port,
    // and on that network's alone.
    if (argc == 2 && std::strcmp(argv[1], "--hold") == 0) {
        harness::isolate();
        std::printf("holding\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest before 1.12 reads its flags through GTEST_FLAG alone.
#ifndef GTEST_FLAG_GET
#define GTEST_FLAG_GET(name) ::testing::GTEST_FLAG(name)
#endif
    if (!GTEST_FLAG_GET(list_tests))
        std::printf("network: %s.\n", harness::isolate().c_str());
    return RUN_ALL_TESTS();
}
