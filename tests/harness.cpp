#include "harness.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace harness {

std::string tool()
{
    const char *env = std::getenv("KORVU_SCENE");
    return env != nullptr && *env != '\0' ? env : KORVU_SCENE_PATH;
}

namespace {

// Async-signal-safe, for the child between fork and exec.
[[noreturn]] void child_fail(const char *what)
{
    const char *reason = std::strerror(errno);
    (void)!write(2, what, std::strlen(what));
    (void)!write(2, ": ", 2);
    (void)!write(2, reason, std::strlen(reason));
    (void)!write(2, "\n", 1);
    _exit(127);
}

bool enter_netns()
{
    if (unshare(CLONE_NEWNET) == 0)
        return true;
    // Without root, a user namespace of our own grants the right.
    return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

} // namespace

result run(const std::vector<std::string> &argv, const options &opt)
{
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // An added entry replaces one of the same name.
    std::vector<char *> envp;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const auto named = [&](const std::string &add) {
            return add.compare(0, add.find('=') + 1, entry, 0, entry.find('=') + 1) == 0;
        };
        if (std::none_of(opt.env.begin(), opt.env.end(), named))
            envp.push_back(*e);
    }
    for (const auto &e : opt.env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    const std::string program = opt.program.empty() ? tool() : opt.program;

    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::abort();
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::abort();
    }
    if (pid == 0) {
        if (opt.netns && !enter_netns())
            child_fail("unshare");
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0)
            child_fail("redirect");
        for (int fd : opt.closed)
            close(fd);
        if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0)
            child_fail("chdir");
        execve(program.c_str(), args.data(), envp.data());
        child_fail("execve");
    }
    close(out[1]);
    close(err[1]);

    result r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sink[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("poll");
            std::abort();
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sink[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(ws))
        r.status = WEXITSTATUS(ws);
    else if (WIFSIGNALED(ws))
        r.signal = WTERMSIG(ws);
    return r;
}

result run_tool(const std::vector<std::string> &args, const options &opt)
{
    std::vector<std::string> argv{tool()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, opt);
}

std::string netns_unavailable()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(enter_netns() ? 0 : errno);
    int ws = 0;
    if (pid < 0 || waitpid(pid, &ws, 0) < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (WIFEXITED(ws) && WEXITSTATUS(ws) == 0)
        return {};
    return std::string("cannot make a network namespace (unshare: ") +
           std::strerror(WIFEXITED(ws) ? WEXITSTATUS(ws) : 0) + ")";
}

std::string datagram(std::int32_t scene)
{
    std::string d("/korvu/scene\0\0\0\0,i\0\0", 20);
    const auto v = static_cast<std::uint32_t>(scene);
    for (int shift = 24; shift >= 0; shift -= 8)
        d.push_back(static_cast<char>((v >> shift) & 0xffu));
    return d;
}

std::string hex(const std::string &bytes)
{
    std::string s;
    for (unsigned char c : bytes) {
        char buf[8];
        if (c >= 0x20 && c < 0x7f && c != '\\')
            std::snprintf(buf, sizeof buf, "%c", c);
        else
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
        s += buf;
    }
    return s;
}

listener::listener()
{
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        const int e = errno;
        error_ = "cannot listen on UDP 127.0.0.1:" + std::to_string(port) + ": " +
                 std::strerror(e) +
                 (e == EADDRINUSE ? " (another program holds port 4444: stop it, "
                                    "an oscdump 4444 or a running korvu, and run again)"
                                  : "");
        close(fd_);
        fd_ = -1;
    }
}

listener::~listener()
{
    if (fd_ >= 0)
        close(fd_);
}

std::optional<std::string> listener::receive(int wait_ms)
{
    pollfd p{fd_, POLLIN, 0};
    int n;
    while ((n = poll(&p, 1, wait_ms)) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        return std::nullopt;
    char buf[2048];
    const ssize_t got = recv(fd_, buf, sizeof buf, 0);
    if (got < 0)
        return std::nullopt;
    return std::string(buf, static_cast<size_t>(got));
}

} // namespace harness
