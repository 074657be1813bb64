// Preloaded into the key helper to refuse the socket-diagnostics netlink
// interface, as a kernel without it or a sandbox that forbids it does:
// what listens must then be read from /proc/net.

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sys/socket.h>

extern "C" int socket(int domain, int type, int protocol)
{
    if (domain == AF_NETLINK) {
        errno = EPROTONOSUPPORT;
        return -1;
    }
    using socket_call = int (*)(int, int, int);
    static const auto real = reinterpret_cast<socket_call>(dlsym(RTLD_NEXT, "socket"));
    return real(domain, type, protocol);
}
