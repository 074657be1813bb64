// Holds UDP port 4444 of ADDRESS, IPv4 or IPv6, as a program listening
// there would, until SIGTERM or SIGINT; says "listening" once it does.
// Usage: hold-udp ADDRESS

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: hold-udp ADDRESS\n", stderr);
        return 2;
    }
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    int family = AF_UNSPEC;
    const sockaddr *address = nullptr;
    socklen_t length = 0;
    if (inet_pton(AF_INET, argv[1], &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(4444);
        family = AF_INET;
        address = reinterpret_cast<const sockaddr *>(&v4);
        length = sizeof v4;
    } else if (inet_pton(AF_INET6, argv[1], &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(4444);
        family = AF_INET6;
        address = reinterpret_cast<const sockaddr *>(&v6);
        length = sizeof v6;
    } else {
        std::fprintf(stderr, "hold-udp: %s is no address\n", argv[1]);
        return 2;
    }
    // Where no socket can be had, its reason is said: a bind on -1 would
    // only say that -1 is no descriptor.
    const int fd = socket(family, SOCK_DGRAM, 0);
    if (fd < 0 || bind(fd, address, length) != 0) {
        std::fprintf(stderr, "hold-udp: %s port 4444: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    std::puts("listening");
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    close(fd);
    return 0;
}
