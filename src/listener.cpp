// Whether anything listens on UDP port 4444 of this machine, asked of the
// kernel: the socket-diagnostics netlink interface, which looks up the
// receiver itself, and /proc/net where that cannot be had.

#include "scene.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvu {

namespace {

constexpr std::uint16_t scene_port = 4444;

// Where a send to the local host lands: the loopback, or every address.
bool takes_local_v4(std::uint32_t network_order)
{
    const std::uint32_t host = ntohl(network_order);
    return host == INADDR_ANY || (host >> 24U) == IN_LOOPBACKNET;
}

bool takes_local_v6(const in6_addr &a)
{
    if (IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LOOPBACK(&a)) {
        return true;
    }
    std::uint32_t v4 = 0;
    std::memcpy(&v4, &a.s6_addr[12], sizeof v4);
    return IN6_IS_ADDR_V4MAPPED(&a) && takes_local_v4(v4);
}

// A descriptor that closes itself.
class descriptor {
  public:
    explicit descriptor(int fd) : fd_(fd)
    {
    }
    descriptor(const descriptor &) = delete;
    descriptor &operator=(const descriptor &) = delete;
    descriptor(descriptor &&) = delete;
    descriptor &operator=(descriptor &&) = delete;
    ~descriptor()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    [[nodiscard]] int get() const
    {
        return fd_;
    }

  private:
    int fd_;
};

// The socket that a datagram from the loopback to port 4444 of the
// loopback of FAMILY would reach, looked up by the kernel as it looks up
// the receiver of such a datagram: one lookup, however many sockets the
// machine has.
listener ask_kernel(const descriptor &sock, std::uint8_t family)
{
    struct request {
        nlmsghdr header;
        inet_diag_req_v2 diag;
    } req{};
    req.header.nlmsg_len = sizeof req;
    req.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    req.header.nlmsg_flags = NLM_F_REQUEST;
    req.diag.sdiag_family = family;
    req.diag.sdiag_protocol = IPPROTO_UDP;
    req.diag.idiag_states = ~0U;
    req.diag.id.idiag_sport = htons(scene_port);
    req.diag.id.idiag_dport = htons(scene_port);
    req.diag.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    req.diag.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (family == AF_INET) {
        req.diag.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
        req.diag.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    } else {
        std::memcpy(&req.diag.id.idiag_src[0], &in6addr_loopback, sizeof in6addr_loopback);
        std::memcpy(&req.diag.id.idiag_dst[0], &in6addr_loopback, sizeof in6addr_loopback);
    }
    // A failed send, -1, is no whole request either.
    if (static_cast<std::size_t>(send(sock.get(), &req, sizeof req, 0)) != sizeof req) {
        return listener::unknown;
    }
    std::array<char, 1024> buffer{};
    const auto got = recv(sock.get(), buffer.data(), buffer.size(), 0);
    const std::size_t length = got < 0 ? 0 : static_cast<std::size_t>(got);
    nlmsghdr header{};
    if (length < sizeof header) {
        return listener::unknown;
    }
    std::memcpy(&header, buffer.data(), sizeof header);
    if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY) {
        return listener::found;
    }
    nlmsgerr error{};
    if (header.nlmsg_type != NLMSG_ERROR || length < NLMSG_HDRLEN + sizeof error) {
        return listener::unknown;
    }
    std::memcpy(&error, &buffer[NLMSG_HDRLEN], sizeof error);
    return error.error == -ENOENT ? listener::none : listener::unknown;
}

// The hexadecimal number of DIGITS digits at TEXT, or -1 where there is
// none.
long hex_at(const char *text, std::size_t digits)
{
    std::array<char, 9> part{};
    std::memcpy(part.data(), text, digits);
    char *end = nullptr;
    const unsigned long value = std::strtoul(part.data(), &end, 16);
    return end == part.data() + digits ? static_cast<long>(value) : -1;
}

// The same from /proc/net/udp and udp6, where the kernel lists each socket
// on a line, "N: ADDRESS:PORT ...", its own address and port in
// hexadecimal, the address as the words it is stored in, 8 digits each.
listener read_proc(const char *file, bool v6)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(file, "re"), std::fclose);
    if (!f) {
        return listener::unknown;
    }
    const std::size_t words = v6 ? 4 : 1;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), line.size(), f.get()) != nullptr) {
        const char *at = std::strchr(line.data(), ':');
        if (at == nullptr || std::strlen(at) < 2 + 8 * words + 5 || at[2 + 8 * words] != ':') {
            continue;
        }
        at += 2;
        if (hex_at(at + 8 * words + 1, 4) != scene_port) {
            continue;
        }
        std::array<std::uint32_t, 4> address{};
        for (std::size_t w = 0; w < words; ++w) {
            address.at(w) = static_cast<std::uint32_t>(hex_at(at + 8 * w, 8));
        }
        in6_addr a{};
        std::memcpy(&a, address.data(), sizeof a);
        if (v6 ? takes_local_v6(a) : takes_local_v4(address[0])) {
            return listener::found;
        }
    }
    return listener::none;
}

} // namespace

listener port_listener()
{
    const descriptor sock(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    listener v4 = listener::unknown;
    listener v6 = listener::unknown;
    if (sock.get() >= 0) {
        v4 = ask_kernel(sock, AF_INET);
        v6 = v4 == listener::found ? v4 : ask_kernel(sock, AF_INET6);
    }
    if (v4 == listener::unknown) {
        v4 = read_proc("/proc/net/udp", false);
    }
    if (v4 != listener::found && v6 == listener::unknown) {
        v6 = read_proc("/proc/net/udp6", true);
    }
    if (v4 == listener::found || v6 == listener::found) {
        return listener::found;
    }
    // A machine without IPv6 lists no udp6: what IPv4 says holds.
    return v4;
}

} // namespace korvu
