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
// server leaves its process group): the command runs in a PID namespace of
// its own, with a /proc of its own, whose first process ends with the
// command and, through a process between them, with this process, however
// this one ends; the kernel ends the rest with it. Where no PID namespace can be had, it says so;
// its descendants are then ended when the command ends, but a SIGKILL of this process leaves them
// be. A signal it is sent before the command starts is passed on once it has. Usage: isolated
// [--own-loopback | --no-loopback] COMMAND [ARG...]

#include "harness.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int cannot_run = 77;
constexpr int forwarded[] = {SIGTERM, SIGINT, SIGHUP};

// The process group that a signal to this process is passed on to.
volatile pid_t child = 0;

void forward(int signal)
{
    if (child > 0)
        kill(-child, signal);
}

sigset_t forwarded_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : forwarded)
        sigaddset(&set, s);
    return set;
}

// Async-signal-safe, between fork and exec.
[[noreturn]] void child_fail(const char *what, int error)
{
    const char *reason = std::strerror(error);
    (void)!write(2, "isolated: ", 10);
    (void)!write(2, what, std::strlen(what));
    (void)!write(2, ": ", 2);
    (void)!write(2, reason, std::strlen(reason));
    (void)!write(2, "\n", 1);
    _exit(127);
}

// Dies with this process's parent, which holds the write end of the pipe
// ALIVE: once the parent is gone, the read end reads as closed, even where
// it went before the death signal was asked for.
void die_with_parent(const int alive[2])
{
    close(alive[1]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    pollfd p{alive[0], POLLIN, 0};
    if (poll(&p, 1, 0) != 0)
        _exit(1);
}

// In a new PID namespace's first process: a mount namespace of its own,
// where a /proc that shows that PID namespace is mounted over the
// machine's, and goes nowhere else. Empty on success, else why not.
std::string mount_own_proc()
{
    if (unshare(CLONE_NEWNS) != 0)
        return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    if (mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("keeping /proc's mounts private: ") + std::strerror(errno);
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return std::string("mounting /proc: ") + std::strerror(errno);
    return {};
}

// Empty when this process can start children in a PID namespace of their
// own, with a /proc of its own, else why not. A child tries, since a PID
// namespace once made takes only one first process, which tries the /proc.
std::string pid_namespace_unavailable()
{
    return harness::tried_in_child([] {
        if (unshare(CLONE_NEWPID) != 0)
            return std::string("unshare(CLONE_NEWPID): ") + std::strerror(errno);
        return harness::tried_in_child(mount_own_proc);
    });
}

// The parent's pid, from /proc/PID/stat, or 0.
pid_t parent_of(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE *f = std::fopen(path, "re");
    if (f == nullptr)
        return 0;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The command's name, in parentheses, may hold anything: the state and
    // the parent come after its last parenthesis.
    const char *end = read ? std::strrchr(line, ')') : nullptr;
    if (end == nullptr || end[1] != ' ' || end[2] == '\0' || end[3] != ' ')
        return 0;
    char *after = nullptr;
    const long parent = std::strtol(end + 4, &after, 10);
    return after != end + 4 && *after == ' ' && parent > 0 ? static_cast<pid_t>(parent) : 0;
}

// Kills this process's children until none is left: the children of each
// one killed become this process's in turn, as it is their subreaper.
void end_descendants()
{
    const pid_t self = getpid();
    for (;;) {
        if (DIR *proc = opendir("/proc")) {
            // One thread reads it; readdir_r is the deprecated one.
            // cppcheck-suppress readdirCalled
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

// Its exit status, as a shell gives it.
int status_of(int ws)
{
    return WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : WEXITSTATUS(ws);
}

// Starts the command in a process group of its own, its signals as this
// process found them. Returns its pid.
pid_t start(char *argv[], const int alive[2])
{
    const sigset_t blocked = forwarded_set();
    const pid_t pid = fork();
    if (pid == 0) {
        die_with_parent(alive);
        for (const int s : forwarded)
            std::signal(s, SIG_DFL);
        sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
        setpgid(0, 0);
        execvp(argv[0], argv);
        child_fail(argv[0], errno);
    }
    if (pid > 0)
        setpgid(pid, pid);
    return pid;
}

// The first process of the PID namespace: mounts its /proc, starts the
// command, passes signals on to it, reaps what is orphaned to it, and ends
// with the command's status, when the kernel ends the rest.
[[noreturn]] void first_process(char *argv[], const int alive[2])
{
    die_with_parent(alive);
    const std::string why = mount_own_proc();
    if (!why.empty()) {
        std::fprintf(stderr, "isolated: %s\n", why.c_str());
        _exit(1);
    }
    int self[2];
    if (pipe2(self, O_CLOEXEC) != 0)
        child_fail("pipe", errno);
    const pid_t pid = start(argv, self);
    if (pid < 0)
        child_fail("fork", errno);
    child = pid;
    const sigset_t blocked = forwarded_set();
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
    int ws = 0;
    for (;;) {
        const pid_t done = waitpid(-1, &ws, 0);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            _exit(1);
    }
    _exit(status_of(ws));
}

// Between this process and the PID namespace: makes the namespace, starts
// its first process, passes signals on, and ends with it, by _exit, as a
// process whose children go into another PID namespace must: anything run
// at exit that starts a thread there (LeakSanitizer does) would find that
// namespace ended. This process's own children stay in its own.
[[noreturn]] void enter_pid_namespace(char *argv[], const int alive[2])
{
    die_with_parent(alive);
    if (unshare(CLONE_NEWPID) != 0)
        child_fail("unshare(CLONE_NEWPID)", errno);
    int self[2];
    if (pipe2(self, O_CLOEXEC) != 0)
        child_fail("pipe", errno);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        first_process(argv, self);
    }
    if (pid < 0)
        child_fail("fork", errno);
    setpgid(pid, pid);
    child = pid;
    const sigset_t blocked = forwarded_set();
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    _exit(status_of(ws));
}

} // namespace

int main(int argc, char *argv[])
{
    enum class network : std::uint8_t { tests, own_loopback, no_loopback };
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

    const std::string no_pid_namespace = pid_namespace_unavailable();
    if (!no_pid_namespace.empty())
        std::fprintf(stderr,
                     "isolated: no PID namespace (%s): what the command leaves running ends when "
                     "it ends, but not if isolated is killed outright\n",
                     no_pid_namespace.c_str());
    // Orphans of the command become this process's children, to be ended,
    // where no PID namespace ends them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    // A signal that comes before the command has started waits until it
    // has, and is then passed on.
    const sigset_t blocked = forwarded_set();
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    for (const int s : forwarded)
        std::signal(s, forward);
    int alive[2];
    if (pipe2(alive, O_CLOEXEC) != 0) {
        std::perror("isolated: pipe");
        return 1;
    }
    pid_t pid = 0;
    if (no_pid_namespace.empty()) {
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            enter_pid_namespace(argv + first, alive);
        }
        if (pid > 0)
            setpgid(pid, pid);
    } else {
        pid = start(argv + first, alive);
    }
    if (pid < 0) {
        std::perror("isolated: fork");
        return 1;
    }
    close(alive[0]);
    child = pid;
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);

    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    end_descendants();
    return status_of(ws);
}
