// Runs the built korvu-scene as a child process and listens where it sends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace harness {

// How a child run differs from a plain one.
struct options {
    std::vector<int> closed;      // standard descriptors closed in the child
    std::vector<std::string> env; // NAME=value entries added to the environment
    std::string cwd;              // directory to run in, if not this one
    std::string program;          // what to execute, if not the tool
    bool netns = false;           // run in a new network namespace, loopback down
};

struct result {
    int status = -1; // exit status, or -1 when the child was killed
    int signal = 0;  // the signal that killed it
    std::string out; // what it wrote on standard output
    std::string err; // what it wrote on standard error
};

// The binary under test: $KORVU_SCENE when set, else the one just built.
std::string tool();

// Whether the tool is one built for another machine, which $KORVU_SCENE
// runs under emulation: $KORVU_EMULATED names it.
bool emulated();

// Runs the program with exactly this argument vector, argv[0] included; an
// empty vector runs it with no arguments at all.
result run(const std::vector<std::string> &argv, const options &opt = {});

// Runs the tool as a user would: argv[0] is the tool's path.
result run_tool(const std::vector<std::string> &args, const options &opt = {});

// Runs ATTEMPT in a child, which ends by _exit, and returns what it
// returned: for what, once done, this process could not undo.
std::string tried_in_child(const std::function<std::string()> &attempt);

// Empty when a child can get a network namespace of its own, with its
// loopback up or left down, else why not.
std::string netns_unavailable(bool loopback_up);

// Moves this process into a new network namespace, its loopback brought up
// or left down: there a send to the local host reaches only this process
// and its children, or, with loopback down, fails as it does where no
// network leads to the local host. Empty on success, else the step that
// failed and why; a failure can leave the process in a namespace half made.
std::string enter_netns(bool loopback_up);

// Brings this network namespace's loopback up. Empty on success, else why
// not.
std::string bring_loopback_up();

// Gives this process a loopback of its own: a new network namespace with
// loopback up, so that neither a running korvu nor another test sees what
// its runs send to port 4444. Where none can be had, or KORVU_NO_NETNS is
// set, it stays on the machine's loopback and waits its turn for the port
// with every other test process of the machine. Returns how the tests will
// run, in a sentence.
std::string isolate();

// How isolate() would run the tests here, in a sentence, without doing it.
std::string network_plan();

// A path to LIBRARY that LD_PRELOAD takes whole. The loader splits its value
// at blanks and colons and has no way to quote them: a library whose path
// holds one is reached through a link in a directory of this process's own
// under /tmp, removed when the process ends.
std::string preloadable(const std::string &library);

// The highest scene, the tool's own SCENE_COUNT.
constexpr int scene_count = KORVU_SCENE_COUNT;

// The two complaints, as the tool writes them.
const std::string range_line = "Scene must be between 1 and " + std::to_string(scene_count) + "\n";
inline std::string usage_line(const std::string &name)
{
    return "Usage: " + name + " <scene-num>\n";
}

// The 24 bytes that select this scene.
std::string datagram(std::int32_t scene);

// Printable form of a datagram or argument, for failure messages.
std::string hex(const std::string &bytes);

// A directory of the test's own in the temporary directory, removed with
// what it holds when the test ends, so that no other test or user meets it.
class scratch {
  public:
    scratch();
    ~scratch();
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;

    // Empty once made; else why not.
    const std::string &error() const
    {
        return error_;
    }
    const std::filesystem::path &path() const
    {
        return path_;
    }

  private:
    std::filesystem::path path_;
    std::string error_;
};

// A UDP socket bound to 127.0.0.1:4444, where the tool sends.
class listener {
  public:
    listener();
    ~listener();
    listener(const listener &) = delete;
    listener &operator=(const listener &) = delete;

    // Empty once bound; else what stopped it, naming the port.
    const std::string &error() const
    {
        return error_;
    }
    // The next datagram, if one arrives within the wait.
    std::optional<std::string> receive(int wait_ms);

  private:
    int fd_ = -1;
    std::string error_;
};

constexpr int port = 4444;
// Long enough for a datagram already handed to loopback to be queued.
constexpr int quiet_ms = 200;
// Generous for one that should arrive, on a loaded machine.
constexpr int arrive_ms = 5000;

// A test that owns 127.0.0.1:4444 while it runs.
class port_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(rx.error(), "");
    }
    // Checks that nothing arrived in the short wait after a run.
    void expect_nothing_sent()
    {
        const auto got = rx.receive(harness::quiet_ms);
        EXPECT_FALSE(got) << "unexpected datagram: " << hex(got.value_or(""));
    }
    void expect_sent(int scene)
    {
        const auto got = rx.receive(harness::arrive_ms);
        ASSERT_TRUE(got) << "no datagram arrived for scene " << scene;
        EXPECT_EQ(hex(got.value_or("")), hex(datagram(scene)));
        expect_nothing_sent();
    }
    harness::listener rx;
};

} // namespace harness
