// Sends the system refuses, and standard descriptors closed: the status
// still tells the truth, nothing crashes, standard output stays unwritten.

#include "harness.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using harness::run_tool;

// The library that refuses sends is built for this machine: an emulated
// tool of another architecture cannot load it.
const char *const preload_unreachable =
    "a library preloaded into the tool must be of its architecture; this one is the build "
    "machine's, and the tool runs under emulation";

// Runs the tool with every send refused with EPERM, as a firewall does.
harness::options refusing()
{
    // A sanitized build's runtime must otherwise be the first library loaded.
    const char *asan = std::getenv("ASAN_OPTIONS");
    harness::options opt;
    opt.env = {"LD_PRELOAD=" REFUSE_SEND_PATH, std::string("ASAN_OPTIONS=") +
                                                   (asan != nullptr ? asan : "") +
                                                   ":verify_asan_link_order=0"};
    return opt;
}

class faults : public harness::port_test {};

TEST_F(faults, send_refused_by_firewall)
{
    if (harness::emulated())
        GTEST_SKIP() << preload_unreachable;
    const auto r = run_tool({"5"}, refusing());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Could not send scene 5: Operation not permitted\n");
    expect_nothing_sent();
}

// Where no route leads to the local host, liblo's reason reaches the user.
TEST_F(faults, send_refused_without_loopback)
{
    const std::string why = harness::netns_unavailable();
    if (!why.empty())
        GTEST_SKIP() << why;
    harness::options ns;
    ns.netns = true;
    const auto r = run_tool({"20"}, ns);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Could not send scene 20: Network is unreachable\n");

    // The checks still come before any attempt to send.
    const auto refused = run_tool({"21"}, ns);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, harness::range_line);
}

struct closed_case {
    const char *name;
    std::vector<int> fds;
};

void PrintTo(const closed_case &c, std::ostream *os)
{
    *os << c.name;
}

class closed_fds : public faults, public ::testing::WithParamInterface<closed_case> {
  protected:
    // Checks the run, then what it wrote wherever it could still write.
    void check(const harness::result &r, int status, const std::string &err)
    {
        const auto &fds = GetParam().fds;
        auto is_closed = [&](int fd) { return std::find(fds.begin(), fds.end(), fd) != fds.end(); };
        EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
        EXPECT_EQ(r.status, status);
        if (!is_closed(1)) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(r.err, is_closed(2) ? "" : err);
    }
};

TEST_P(closed_fds, success)
{
    harness::options opt;
    opt.closed = GetParam().fds;
    check(run_tool({"6"}, opt), 0, "");
    expect_sent(6);
}

TEST_P(closed_fds, range_refused)
{
    harness::options opt;
    opt.closed = GetParam().fds;
    check(run_tool({"0"}, opt), 1, harness::range_line);
    expect_nothing_sent();
}

TEST_P(closed_fds, usage)
{
    harness::options opt;
    opt.closed = GetParam().fds;
    check(run_tool({"1", "2"}, opt), 1, harness::usage_line(harness::tool()));
    expect_nothing_sent();
}

TEST_P(closed_fds, send_refused)
{
    if (harness::emulated())
        GTEST_SKIP() << preload_unreachable;
    harness::options opt = refusing();
    opt.closed = GetParam().fds;
    check(run_tool({"8"}, opt), 1, "Could not send scene 8: Operation not permitted\n");
    expect_nothing_sent();
}

INSTANTIATE_TEST_SUITE_P(stdio, closed_fds,
                         ::testing::Values(closed_case{"stdin", {0}}, closed_case{"stdout", {1}},
                                           closed_case{"stderr", {2}},
                                           closed_case{"stdout_stderr", {1, 2}},
                                           closed_case{"all", {0, 1, 2}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
