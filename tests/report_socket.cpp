// Preloaded into the tool to say, in the file $KORVU_SOCKET_REPORT, which
// descriptor each socket it opens takes and where descriptors 0 to 2 lead
// at that moment: a diagnostic written to standard error goes there.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Where DESCRIPTOR leads, or "closed".
void describe(FILE *out, int descriptor)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    std::fprintf(out, "%d %.*s\n", descriptor, n < 0 ? 6 : static_cast<int>(n),
                 n < 0 ? "closed" : target);
}

} // namespace

extern "C" int socket(int domain, int type, int protocol)
{
    using socket_call = int (*)(int, int, int);
    auto *const real = reinterpret_cast<socket_call>(dlsym(RTLD_NEXT, "socket"));
    const int fd = real(domain, type, protocol);
    const int saved = errno;
    const char *path = std::getenv("KORVU_SOCKET_REPORT");
    if (path != nullptr && fd >= 0) {
        if (FILE *out = std::fopen(path, "ae")) {
            std::fprintf(out, "socket %d\n", fd);
            for (int d = 0; d <= 2; ++d)
                describe(out, d);
            std::fclose(out);
        }
    }
    errno = saved;
    return fd;
}
