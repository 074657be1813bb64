// Which network namespace this test process ended up in, for the check that
// a process falling back to the machine's loopback is left on it.

#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(network, namespace_of_this_process)
{
    char name[PATH_MAX];
    const ssize_t n = readlink("/proc/self/ns/net", name, sizeof name - 1);
    ASSERT_GT(n, 0);
    name[n] = '\0';
    std::printf("net namespace: %s\n", name);
}
