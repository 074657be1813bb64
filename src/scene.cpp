#include "scene.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <type_traits>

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
    // A null host is the local host. lo_address is void * in liblo 0.31 and
    // a pointer to a type of its own from 0.32 on; the handle owns either.
    const std::unique_ptr<std::remove_pointer_t<lo_address>, decltype(&lo_address_free)> addr(
        lo_address_new(nullptr, port), lo_address_free);
    // Without a destination there is only the system's reason; after a
    // send, liblo's.
    if (!addr) {
        return std::strerror(errno);
    }
    if (lo_send(addr.get(), path, "i", scene) == -1) {
        // The reason lives in the destination, which goes with this call.
        static std::array<char, 256> why{};
        std::strncpy(why.data(), lo_address_errstr(addr.get()), why.size() - 1);
        return why.data();
    }
    return nullptr;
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
