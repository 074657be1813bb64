// Sends the system refuses, and standard descriptors closed: the status
// still tells the truth, nothing crashes, standard output stays unwritten.

#include "harness.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

using harness::run_tool;

#ifdef REFUSE_SEND_PATH
// The libraries preloaded into the tool are built for this machine: an
// emulated tool of another architecture cannot load them.
const char *const preload_unreachable =
    "a library preloaded into the tool must be of its architecture; this one is the build "
    "machine's, and the tool runs under emulation";

// Runs the tool with these libraries preloaded.
harness::options preloading(const std::vector<std::string> &libraries)
{
    std::string list;
    for (const auto &library : libraries)
        list += (list.empty() ? "" : ":") + harness::preloadable(library);
    // A sanitized build's runtime must otherwise be the first library loaded.
    const char *asan = std::getenv("ASAN_OPTIONS");
    harness::options opt;
    opt.env = {"LD_PRELOAD=" + list, std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                         ":verify_asan_link_order=0"};
    return opt;
}
#endif

class faults : public harness::port_test {};

#ifdef __linux__
// Where no route leads to the local host, liblo's reason reaches the user.
TEST_F(faults, send_refused_without_loopback)
{
    const std::string why = harness::netns_unavailable(false);
    if (!why.empty())
        GTEST_SKIP() << why;
    harness::options ns;
    ns.netns = true;
    const std::string top = std::to_string(harness::scene_count);
    const auto r = run_tool({top}, ns);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Could not send scene " + top + ": Network is unreachable\n");

    // The checks still come before any attempt to send.
    const auto refused = run_tool({std::to_string(harness::scene_count + 1)}, ns);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, harness::range_line);
}
#endif

// What a run comes to: its arguments, whether every send is refused, its
// status, what it says on standard error, the scene that arrives (0 for
// none) and whether it gets as far as making its socket.
struct outcome {
    const char *name;
    std::vector<std::string> args;
    bool refused;
    int status;
    std::string err;
    int sent;
    bool made_socket;
};

// The standard descriptors closed in the tool, none to all.
struct closed_set {
    const char *name;
    std::vector<int> fds;
};

void PrintTo(const outcome &o, std::ostream *os)
{
    *os << o.name;
}

void PrintTo(const closed_set &c, std::ostream *os)
{
    *os << c.name;
}

class closed_fds : public faults,
                   public ::testing::WithParamInterface<std::tuple<outcome, closed_set>> {};

// Every outcome stays what it is whichever descriptors are closed: the
// status tells the truth, nothing crashes, standard output stays unwritten
// and standard error, where it is open, says what it would. A descriptor
// closed at start is held by /dev/null before the socket is made, so the
// socket never takes one of them and a diagnostic never goes into it.
TEST_P(closed_fds, outcome)
{
    const auto &[want, closed] = GetParam();
    harness::options opt;
#ifdef REFUSE_SEND_PATH
    const harness::scratch dir;
    ASSERT_EQ(dir.error(), "");
    const std::string report = (dir.path() / "sockets").string();
    if (harness::emulated()) {
        if (want.refused)
            GTEST_SKIP() << preload_unreachable;
    } else {
        std::vector<std::string> libraries{REPORT_SOCKET_PATH};
        if (want.refused)
            libraries.emplace_back(REFUSE_SEND_PATH);
        opt = preloading(libraries);
        opt.env.push_back("KORVU_SOCKET_REPORT=" + report);
    }
#endif
    opt.closed = closed.fds;
    const auto r = run_tool(want.args, opt);
    const auto &fds = closed.fds;
    auto is_closed = [&](int fd) { return std::find(fds.begin(), fds.end(), fd) != fds.end(); };
    EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
    EXPECT_EQ(r.status, want.status);
    if (!is_closed(1)) {
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, is_closed(2) ? "" : want.err);
    if (want.sent != 0)
        expect_sent(want.sent);
    else
        expect_nothing_sent();
#ifdef REFUSE_SEND_PATH
    if (harness::emulated())
        return;
    // The one socket, and where each standard descriptor led when it was made.
    std::string seen;
    if (FILE *in = std::fopen(report.c_str(), "re")) {
        char line[4096];
        while (std::fgets(line, sizeof line, in) != nullptr)
            seen += line;
        std::fclose(in);
    }
    if (!want.made_socket) {
        EXPECT_EQ(seen, "");
        return;
    }
    const auto socket_line = seen.substr(0, seen.find('\n'));
    ASSERT_EQ(socket_line.rfind("socket ", 0), 0U) << seen;
    EXPECT_GT(std::stoi(socket_line.substr(7)), 2) << seen;
    for (int fd = 0; fd <= 2; ++fd) {
        const std::string line = "\n" + std::to_string(fd) + " ";
        const auto at = seen.find(line);
        ASSERT_NE(at, std::string::npos) << seen;
        const auto target =
            seen.substr(at + line.size(), seen.find('\n', at + 1) - at - line.size());
        if (is_closed(fd))
            EXPECT_EQ(target, "/dev/null") << "descriptor " << fd;
        else
            EXPECT_EQ(target.rfind(fd == 0 ? "/dev/null" : "pipe:", 0), 0U)
                << "descriptor " << fd << ": " << target;
    }
#endif
}

// A send can be refused only where a library can be preloaded to refuse it.
std::vector<outcome> outcomes()
{
    std::vector<outcome> all{
        {"usage", {"1", "2"}, false, 1, harness::usage_line(harness::tool()), 0, false},
        {"range", {"0"}, false, 1, harness::range_line, 0, false},
        {"sent", {"6"}, false, 0, "", 6, true},
    };
#ifdef REFUSE_SEND_PATH
    all.push_back({"send_refused",
                   {"8"},
                   true,
                   1,
                   "Could not send scene 8: Operation not permitted\n",
                   0,
                   true});
#endif
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    stdio, closed_fds,
    ::testing::Combine(::testing::ValuesIn(outcomes()),
                       ::testing::Values(closed_set{"none", {}}, closed_set{"stdin", {0}},
                                         closed_set{"stdout", {1}}, closed_set{"stderr", {2}},
                                         closed_set{"stdout_stderr", {1, 2}},
                                         closed_set{"all", {0, 1, 2}})),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

} // namespace
