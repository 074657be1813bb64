// The scene core as a program that sends many scenes uses it, the
// service: one destination kept from one send to the next, and a send that
// failed no bar to the next once the network is back.

#include "../src/scene.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

// Sends SCENE through the core and says what went wrong, or nothing.
std::string sent(harness::listener &rx, int scene)
{
    if (const char *why = korvu::send_scene(scene))
        return "scene " + std::to_string(scene) + " not sent: " + why;
    const auto got = rx.receive(harness::arrive_ms);
    if (!got)
        return "scene " + std::to_string(scene) + " sent, and nothing arrived";
    if (*got != harness::datagram(scene))
        return "scene " + std::to_string(scene) + " sent, and " + harness::hex(*got) + " arrived";
    return {};
}

#ifdef __linux__
// A loopback down at the first press, up for the next: the core's state
// lives in the process, so the presses are a child's of its own.
TEST(scene_core, sends_after_a_send_failed_and_again)
{
    const std::string unavailable = harness::netns_unavailable(false);
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    EXPECT_EQ(harness::tried_in_child([] {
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
              }),
              "");
}
#endif

} // namespace
