#include "scene.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include <lo/lo.h>

namespace korvu {

namespace {

constexpr const char *port = "4444";
constexpr const char *path = "/korvu/scene";

} // namespace

int read_scene(const char *text)
{
    const long scene = std::strtol(text, nullptr, 10);
    return scene < 1 || scene > SCENE_COUNT ? 0 : static_cast<int>(scene);
}

const char *send_scene(std::int32_t scene)
{
    // A null host is the local host. The destination is made at the first
    // send and kept for the next: a program that sends many scenes, as the
    // service does, resolves the host and opens its socket once, where each
    // would cost a press some twenty system calls. liblo sends through it
    // again once a network that was down is back.
    static lo_address kept = nullptr;
    if (kept == nullptr) {
        kept = lo_address_new(nullptr, port);
        // Without a destination there is only the system's reason; after a
        // send, liblo's, which the destination holds.
        if (kept == nullptr) {
            return std::strerror(errno);
        }
    }
    return lo_send(kept, path, "i", scene) == -1 ? lo_address_errstr(kept) : nullptr;
}

bool hold_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) {
            return false;
        }
    }
    return true;
}

} // namespace korvu
