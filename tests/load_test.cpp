// A cue list fired fast: a thousand runs back to back, one listener.

#include "harness.hpp"

#include <string>
#include <vector>

namespace {

class load : public harness::port_test {};

TEST_F(load, thousand_runs_arrive_exact_and_in_order)
{
    constexpr int total = 1000;
    std::vector<std::string> got;
    for (int i = 0; i < total; ++i) {
        const int scene = i % harness::scene_count + 1;
        const auto r = harness::run_tool({std::to_string(scene)});
        ASSERT_EQ(r.status, 0) << "run " << i << ": " << r.err;
        ASSERT_EQ(r.err, "") << "run " << i;
        // Take what has arrived so far without waiting, so the socket's
        // queue never fills.
        while (auto d = rx.receive(0))
            got.push_back(*d);
    }
    while (got.size() < total) {
        const auto d = rx.receive(harness::arrive_ms);
        if (!d)
            break;
        got.push_back(*d);
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(harness::hex(got[static_cast<size_t>(i)]),
                  harness::hex(harness::datagram(i % harness::scene_count + 1)))
            << "datagram " << i;
    expect_nothing_sent();
}

} // namespace
