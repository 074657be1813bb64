// korvu-scene: ask the korvu application running on this machine to select
// a scene, by sending it one OSC message over UDP.

#include "scene.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

using korvu::SCENE_COUNT;

int main(int argc, char *argv[])
{
    // A standard descriptor closed at start would be the next one opened:
    // the socket would take it, and a diagnostic would go into the socket.
    if (!korvu::hold_standard_descriptors()) {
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

    const int scene = korvu::read_scene(argv[1]);
    if (scene == 0) {
        std::fprintf(stderr, korvu::range_format, SCENE_COUNT);
        std::fputc('\n', stderr);
        return 1;
    }

    // What the system refuses is said, with the reason; a korvu that is
    // not listening goes unnoticed, as UDP has no answer.
    if (const char *why = korvu::send_scene(scene)) {
        std::fprintf(stderr, korvu::not_sent_format, scene, why);
        std::fputc('\n', stderr);
        return 1;
    }
    return 0;
}
