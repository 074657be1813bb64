// korvu-scene: ask the korvu application running on this machine to select
// a scene, by sending it one OSC message over UDP.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <type_traits>

#include <lo/lo.h>

namespace {

constexpr int SCENE_COUNT = 20;
constexpr const char *port = "4444";
constexpr const char *path = "/korvu/scene";

// Sends one "/korvu/scene" message with the scene as its only argument. No
// answer is awaited, so a korvu that is not listening goes unnoticed; what
// the system refuses is said, with the reason.
bool send_scene(std::int32_t scene)
{
    // A null host is the local host. lo_address is void * in liblo 0.31 and
    // a pointer to a type of its own from 0.32 on; the handle owns either.
    const std::unique_ptr<std::remove_pointer_t<lo_address>, decltype(&lo_address_free)> addr(
        lo_address_new(nullptr, port), lo_address_free);
    // Without a destination there is only the system's reason; after a
    // send, liblo's.
    const char *why = nullptr;
    if (!addr) {
        why = std::strerror(errno);
    } else if (lo_send(addr.get(), path, "i", scene) == -1) {
        why = lo_address_errstr(addr.get());
    }
    if (why == nullptr) {
        return true;
    }
    std::fprintf(stderr, "Could not send scene %d: %s\n", scene, why);
    return false;
}

// A standard descriptor closed at start would be the next one opened: the
// socket would take it, and a diagnostic would be written into the socket.
// Each closed one is held by /dev/null instead.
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

} // namespace

int main(int argc, char *argv[])
{
    if (!hold_standard_descriptors()) {
        std::fprintf(stderr, "korvu-scene: /dev/null: %s\n", std::strerror(errno));
        return 1;
    }

    if (argc != 2) {
        // An empty argument vector has no name to show (Linux hands over an
        // empty one instead): the tool's own stands in.
        const char *name = argc > 0 && argv[0][0] != '\0' ? argv[0] : "korvu-scene";
        std::fprintf(stderr, "Usage: %s <scene-num>\n", name);
        return 1;
    }

    // Read as atoi reads, but a value too large for a long saturates rather
    // than wrapping, so no stray numeral can land inside the range.
    const long scene = std::strtol(argv[1], nullptr, 10);
    if (scene < 1 || scene > SCENE_COUNT) {
        std::fprintf(stderr, "Scene must be between 1 and %d\n", SCENE_COUNT);
        return 1;
    }

    return send_scene(static_cast<std::int32_t>(scene)) ? 0 : 1;
}
