// scene-key: what a key that korvu-scene-keys binds runs. It sends the
// scene as korvu-scene does and, where the scene reached nobody, because
// the send failed or because nothing listens on UDP port 4444 of this
// machine, shows one notification saying so. Usage: scene-key SCENE

#include "scene.hpp"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Shows TITLE and BODY with notify-send; where it cannot, says them on
// standard error.
void notify(char *title, char *body)
{
    std::array<char, 23> app{"--app-name=korvu-scene"};
    std::array<char, 12> program{"notify-send"};
    std::array<char *, 5> argv{program.data(), app.data(), title, body, nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const bool shown =
        posix_spawnp(&pid, program.data(), &quiet, nullptr, argv.data(), environ) == 0 &&
        waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    if (!shown) {
        std::fprintf(stderr, "korvu-scene: %s: %s\n", title, body);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (!korvu::hold_standard_descriptors()) {
        return 1;
    }
    const char *text = argc == 2 ? argv[1] : "";
    const int scene = korvu::read_scene(text);
    std::array<char, 64> title{};
    std::array<char, 320> body{};
    if (scene == 0) {
        std::snprintf(title.data(), title.size(), "Scene %s was not sent", text);
        std::snprintf(body.data(), body.size(), korvu::range_format, korvu::SCENE_COUNT);
        notify(title.data(), body.data());
    } else if (const char *why = korvu::send_scene(scene)) {
        std::snprintf(title.data(), title.size(), "Scene %d was not sent", scene);
        std::snprintf(body.data(), body.size(), korvu::not_sent_format, scene, why);
        notify(title.data(), body.data());
    } else if (korvu::port_listener() == korvu::listener::none) {
        std::snprintf(title.data(), title.size(), "Scene %d reached nobody", scene);
        std::snprintf(body.data(), body.size(),
                      "Nothing listens on UDP port 4444 of this machine: is korvu running?");
        notify(title.data(), body.data());
    }
    return 0;
}
