// Preloaded into the test binary to stand for machines where the tests can
// have no loopback of their own: a network namespace alone is refused, as a
// seccomp policy refuses unshare, and a user namespace is granted but gives
// no right to bring its loopback up, as where unprivileged ones are
// restricted.

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/ioctl.h>

namespace {

// The type of ioctl's request as the C library declares it: unsigned long
// in glibc, int in musl.
template <typename F> struct second_parameter;
template <typename R, typename A, typename B> struct second_parameter<R(A, B, ...)> {
    using type = B;
};
template <typename R, typename A, typename B> struct second_parameter<R(A, B, ...) noexcept> {
    using type = B;
};
using request_t = second_parameter<decltype(::ioctl)>::type;

} // namespace

extern "C" {

int unshare(int flags)
{
    if ((flags & CLONE_NEWUSER) == 0) {
        errno = EPERM;
        return -1;
    }
    using real_t = int (*)(int);
    static const auto real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "unshare"));
    return real(flags);
}

int ioctl(int fd, request_t request, ...)
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (request == SIOCSIFFLAGS) {
        errno = EPERM;
        return -1;
    }
    using real_t = int (*)(int, request_t, void *);
    static const auto real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "ioctl"));
    return real(fd, request, arg);
}
}
