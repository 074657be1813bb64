// Listens where korvu listens, UDP 127.0.0.1:4444, and writes a line for
// each datagram that arrives: the scene it selects, or "other" and its
// bytes where it is no scene-select message. Its first line, "listening",
// says it is ready; it ends on SIGTERM or SIGINT.
// Usage: record-scenes

#include "harness.hpp"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

volatile std::sig_atomic_t stop = 0;

void on_signal(int)
{
    stop = 1;
}

std::string describe(const std::string &datagram)
{
    for (int scene = 1; scene <= 20; ++scene) {
        if (datagram == harness::datagram(scene))
            return std::to_string(scene);
    }
    return "other " + harness::hex(datagram);
}

} // namespace

int main()
{
    harness::listener rx;
    if (!rx.error().empty()) {
        std::fprintf(stderr, "record-scenes: %s\n", rx.error().c_str());
        return 1;
    }
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::printf("listening\n");
    std::fflush(stdout);
    while (stop == 0) {
        if (const auto got = rx.receive(100)) {
            std::printf("%s\n", describe(*got).c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
