// Watches the machine's loopback for UDP datagrams to port 4444, where a
// running korvu listens, whoever sends them and whether or not anything
// listens there, and writes a line for each. Its first line, "watching",
// says it is ready. On SIGTERM or SIGINT it says how many it saw, and how
// many packets of the loopback the kernel dropped before it could look at
// them, and exits 1 unless both are 0. Needs CAP_NET_RAW.
// Usage: watch-port

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr unsigned watched_port = 4444;
constexpr std::uint8_t udp = 17;
constexpr std::uint8_t ipv6_fragment = 44;

volatile std::sig_atomic_t stop = 0;

void on_signal(int)
{
    stop = 1;
}

unsigned port_at(const unsigned char *p)
{
    return static_cast<unsigned>(p[0]) << 8 | p[1];
}

// Whether the packet, from its network header on, is a UDP datagram to the
// watched port; if it is, "SRC:PORT -> DST:PORT" in OUT.
bool describe(const unsigned char *p, long n, unsigned protocol, char *out, size_t size)
{
    int family = 0;
    const unsigned char *src = nullptr;
    const unsigned char *dst = nullptr;
    const unsigned char *header = nullptr;
    if (protocol == ETH_P_IP && n >= 20 && p[0] >> 4 == 4) {
        const long length = static_cast<long>(p[0] & 0x0f) * 4;
        // Only a datagram's first fragment holds its UDP header.
        const bool first = (port_at(p + 6) & 0x1fff) == 0;
        if (p[9] != udp || !first || n < length + 4)
            return false;
        family = AF_INET;
        src = p + 12;
        dst = p + 16;
        header = p + length;
    } else if (protocol == ETH_P_IPV6 && n >= 48 && p[0] >> 4 == 6) {
        long at = 40;
        std::uint8_t next = p[6];
        if (next == ipv6_fragment) {
            if ((port_at(p + 42) & 0xfff8) != 0)
                return false;
            next = p[40];
            at = 48;
        }
        if (next != udp || n < at + 4)
            return false;
        family = AF_INET6;
        src = p + 8;
        dst = p + 24;
        header = p + at;
    } else {
        return false;
    }
    if (port_at(header + 2) != watched_port)
        return false;
    char from[INET6_ADDRSTRLEN];
    char to[INET6_ADDRSTRLEN];
    inet_ntop(family, src, from, sizeof from);
    inet_ntop(family, dst, to, sizeof to);
    std::snprintf(out, size, "%s:%u -> %s:%u", from, port_at(header), to, port_at(header + 2));
    return true;
}

} // namespace

int main()
{
    // Bound to the loopback before it takes any packet, so that it never
    // sees another interface's.
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ALL);
    at.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    const int buffer = 16 << 20;
    if (fd < 0 || at.sll_ifindex == 0 ||
        bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        std::fprintf(stderr, "watch-port: cannot watch the loopback: %s\n", std::strerror(errno));
        return 1;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::printf("watching\n");
    std::fflush(stdout);

    long seen = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, stop != 0 ? 0 : 200);
        if (ready <= 0 && stop != 0)
            break;
        if (ready <= 0)
            continue;
        unsigned char packet[128];
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        const long n = recvfrom(fd, packet, sizeof packet, MSG_DONTWAIT,
                                reinterpret_cast<sockaddr *>(&from), &length);
        // A packet on the loopback is seen twice, going out and coming in.
        if (n < 0 || from.sll_pkttype == PACKET_OUTGOING)
            continue;
        char line[128];
        if (describe(packet, n, ntohs(from.sll_protocol), line, sizeof line)) {
            ++seen;
            std::printf("%s\n", line);
            std::fflush(stdout);
        }
    }
    tpacket_stats stats{};
    socklen_t size = sizeof stats;
    getsockopt(fd, SOL_PACKET, PACKET_STATISTICS, &stats, &size);
    const unsigned long dropped = stats.tp_drops;
    std::printf("watch-port: %ld datagram(s) to port %u on the loopback; %lu packet(s) dropped "
                "unseen\n",
                seen, watched_port, dropped);
    if (seen > 0)
        std::printf("FAIL: datagrams went to port %u of the loopback, where korvu listens\n",
                    watched_port);
    if (dropped > 0)
        std::printf("FAIL: not every packet of the loopback was looked at\n");
    return seen == 0 && dropped == 0 ? 0 : 1;
}
