// Holds UDP 127.0.0.1:4444, as a running korvu does, while it runs a
// command, and counts what arrives there. CI runs each test suite so, on a
// loopback of the suite's own: every test must pass with the port taken,
// and not one datagram may reach it.
// Usage: hold-port COMMAND [ARG...]
// Exits with the command's status, or 1 if a datagram arrived.

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Takes whatever is queued, without waiting; returns how many.
long drain(int fd)
{
    long count = 0;
    char buf[2048];
    while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) >= 0)
        ++count;
    return count;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: hold-port COMMAND [ARG...]\n");
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(4444);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        std::fprintf(stderr, "hold-port: cannot hold UDP 127.0.0.1:4444: %s\n",
                     std::strerror(errno));
        return 1;
    }

    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("hold-port: fork");
        close(fd);
        return 1;
    }
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        std::fprintf(stderr, "hold-port: %s: %s\n", argv[1], std::strerror(errno));
        _exit(127);
    }

    long count = 0;
    int ws = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &ws, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            std::perror("hold-port: waitpid");
            return 1;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0)
            count += drain(fd);
    }
    // Whatever is still queued arrived too.
    count += drain(fd);
    std::printf("hold-port: %ld datagram(s) reached 127.0.0.1:4444\n", count);
    if (count > 0) {
        std::printf("FAIL: what hold-port ran sent to the port it held\n");
        return 1;
    }
    if (WIFSIGNALED(ws))
        return 128 + WTERMSIG(ws);
    return WEXITSTATUS(ws);
}
