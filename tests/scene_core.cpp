// The scene core as a program that sends many scenes uses it, as the
// service does: one destination kept from one send to the next, and a
// send that failed no bar to the next once the network is back. In a
// network namespace of its own, it sends scene 1 with the loopback down,
// brings it up, and scenes 2, 3 and the last must each arrive. Says what
// went wrong and ends with 1; with 77 where no namespace can be had.
// Run on a loopback of its own: built from the core, it is the tool.

#include "../src/scene.hpp"
#include "harness.hpp"

#include <cstdio>
#include <string>

namespace {

// Sends SCENE through the core; what went wrong, or nothing.
std::string sent(harness::listener &rx, int scene)
{
    const std::string what = "scene " + std::to_string(scene);
    if (const char *why = korvu::send_scene(scene))
        return what + " not sent: " + why;
    const auto got = rx.receive(harness::arrive_ms);
    if (!got)
        return what + " sent, and nothing arrived";
    if (*got != harness::datagram(scene))
        return what + " sent, and " + harness::hex(*got) + " arrived";
    return {};
}

std::string presses()
{
    std::string why = harness::enter_netns(false);
    if (why.empty() && korvu::send_scene(1) == nullptr)
        why = "scene 1 was taken with the loopback down";
    if (why.empty())
        why = harness::bring_loopback_up();
    if (!why.empty())
        return why;
    harness::listener rx;
    if (!rx.error().empty())
        return rx.error();
    for (const int scene : {2, 3, harness::scene_count}) {
        why = sent(rx, scene);
        if (!why.empty())
            break;
    }
    return why;
}

} // namespace

int main()
{
    const std::string unavailable = harness::netns_unavailable(true);
    if (!unavailable.empty()) {
        std::printf("skipped: no network namespace of its own: %s\n", unavailable.c_str());
        return 77;
    }
    const std::string why = presses();
    if (!why.empty()) {
        std::fprintf(stderr, "scene-core: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
