// Holds the machine's UDP 127.0.0.1:4444, as a running korvu does, and
// counts what arrives there until SIGTERM or SIGINT; then prints the count.
// CI runs the test suites beside it: nothing they do may reach it.

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stop = 0;

void on_signal(int)
{
    stop = 1;
}

} // namespace

int main()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(4444);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        std::fprintf(stderr, "hold-port: cannot hold UDP 127.0.0.1:4444: %s\n",
                     std::strerror(errno));
        return 1;
    }
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::printf("holding\n");
    std::fflush(stdout);

    long count = 0;
    while (stop == 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[2048];
            if (recv(fd, buf, sizeof buf, 0) >= 0)
                ++count;
        }
    }
    // Whatever is still queued arrived too.
    char buf[2048];
    while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) >= 0)
        ++count;
    std::printf("%ld\n", count);
    return 0;
}
