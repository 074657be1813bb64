// Preloaded into the tool to refuse every send as a firewall's reject rule
// does: the call fails with EPERM and nothing leaves the host.

#include <cerrno>
#include <sys/socket.h>

extern "C" {

ssize_t sendto(int, const void *, size_t, int, const sockaddr *, socklen_t)
{
    errno = EPERM;
    return -1;
}

ssize_t send(int, const void *, size_t, int)
{
    errno = EPERM;
    return -1;
}

ssize_t sendmsg(int, const msghdr *, int)
{
    errno = EPERM;
    return -1;
}
}
