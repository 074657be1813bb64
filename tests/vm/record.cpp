// What korvu would receive: listens on UDP 127.0.0.1:4444 and writes a
// line for each datagram, the scene it selects, or "other" and its length
// where it is no scene-select message. Its first line, "listening", says
// it is ready. Usage: vm-record
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

int main()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(4444);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0) {
        std::perror("vm-record: 127.0.0.1:4444");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    const std::string head("/korvu/scene\0\0\0\0,i\0\0", 20);
    unsigned char got[512];
    for (;;) {
        const ssize_t n = recv(fd, got, sizeof got, 0);
        if (n < 0) {
            continue;
        }
        if (n == 24 && std::memcmp(got, head.data(), head.size()) == 0) {
            const unsigned long scene = (static_cast<unsigned long>(got[20]) << 24) |
                                        (got[21] << 16) | (got[22] << 8) | got[23];
            std::printf("%lu\n", scene);
        } else {
            std::printf("other %zd bytes\n", n);
        }
        std::fflush(stdout);
    }
}
