// Runs a command as the tests run: what it and its children send to the
// local host's port 4444 reaches no program of the machine, on a loopback
// of its own where one can be had, else on the machine's, taking turns
// with every other test there. With --own-loopback, it runs on a loopback
// of its own or not at all, whatever KORVU_NO_NETNS says: what CI runs so
// must never reach the machine's port. With --no-loopback, it runs in a
// network namespace whose loopback is down, where every send to the local
// host fails. Where either namespace cannot be had, it exits 77, saying
// why.
// Whatever the command starts ends with it, even what detached itself (an X
// server leaves its process group), and all of it dies with this process.
// Usage: isolated [--own-loopback | --no-loopback] COMMAND [ARG...]

#include "harness.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int cannot_run = 77;

volatile pid_t child = 0;

// The parent's pid, from /proc/PID/stat, or 0.
pid_t parent_of(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return 0;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The command's name, in parentheses, may hold anything: the state and
    // the parent come after its last parenthesis.
    const char *end = read ? std::strrchr(line, ')') : nullptr;
    int parent = 0;
    if (end == nullptr || std::sscanf(end + 1, " %*c %d", &parent) != 1)
        return 0;
    return parent;
}

void forward(int signal)
{
    if (child > 0)
        kill(-child, signal);
}

// Kills this process's children until none is left: the children of each
// one killed become this process's in turn.
void end_descendants()
{
    const pid_t self = getpid();
    for (;;) {
        if (DIR *proc = opendir("/proc")) {
            while (const dirent *entry = readdir(proc)) {
                const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
                if (pid > 0 && parent_of(pid) == self)
                    kill(pid, SIGKILL);
            }
            closedir(proc);
        }
        if (waitpid(-1, nullptr, 0) < 0 && errno == ECHILD)
            return;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    enum class network { tests, own_loopback, no_loopback };
    network mode = network::tests;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--own-loopback") == 0)
        mode = network::own_loopback;
    else if (argc > 1 && std::strcmp(argv[1], "--no-loopback") == 0)
        mode = network::no_loopback;
    if (mode != network::tests)
        first = 2;
    if (first >= argc) {
        std::fprintf(stderr, "usage: isolated [--own-loopback | --no-loopback] COMMAND [ARG...]\n");
        return 2;
    }

    if (mode == network::tests) {
        std::printf("isolated: %s\n", harness::isolate().c_str());
        std::fflush(stdout);
    } else {
        const bool loopback = mode == network::own_loopback;
        const std::string why = harness::enter_netns(loopback);
        if (!why.empty()) {
            std::fprintf(stderr, "isolated: no network namespace with loopback %s: %s\n",
                         loopback ? "up" : "down", why.c_str());
            return cannot_run;
        }
    }
    // Orphans of the command become this process's children, to be ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::signal(SIGTERM, forward);
    std::signal(SIGINT, forward);
    std::signal(SIGHUP, forward);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("isolated: fork");
        return 1;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "isolated: %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);
    child = pid;

    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    end_descendants();
    if (WIFSIGNALED(ws))
        return 128 + WTERMSIG(ws);
    return WEXITSTATUS(ws);
}
