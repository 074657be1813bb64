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
    int fd = -1;
    int bound = -1;
    if (inet_pton(AF_INET, argv[1], &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(4444);
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        bound = bind(fd, reinterpret_cast<sockaddr *>(&v4), sizeof v4);
    } else if (inet_pton(AF_INET6, argv[1], &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(4444);
        fd = socket(AF_INET6, SOCK_DGRAM, 0);
        bound = bind(fd, reinterpret_cast<sockaddr *>(&v6), sizeof v6);
    } else {
        std::fprintf(stderr, "hold-udp: %s is no address\n", argv[1]);
        return 2;
    }
    if (fd < 0 || bound != 0) {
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
