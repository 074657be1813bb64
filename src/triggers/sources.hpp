// What the service's sources share: the devices and ports it reads, as
// lines for list and status, and the events it reads from them, each with
// the bindings of the device or port it came from.
#pragma once

#include "presses.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace triggers {

// A device or port present now, as list and status show it.
struct present {
    std::string identity; // what a binding names it by
    std::string where;    // its device node, or its client and port numbers
    std::string problem;  // why this user cannot open it, or ""
    input_identity input; // an input device's identity, or
    port_identity port;   // a MIDI port's
    std::string keys;     // an input device's keys, as the kernel's bitmap
};

// Whether a device's bitmap of keys, words of a long from the most
// significant on, holds CODE.
bool has_key(const std::string &bitmap, int code);

// An event as a source read it, with the bindings it may select a scene
// for, and what the log calls its source.
struct sourced {
    event e;
    std::vector<binding> candidates;
    std::string from;
    input_identity input; // the input device it came from, or
    port_identity port;   // the MIDI port
};

// A descriptor that closes itself.
class unique_fd {
  public:
    explicit unique_fd(int fd = -1) : fd_(fd)
    {
    }
    unique_fd(const unique_fd &) = delete;
    unique_fd &operator=(const unique_fd &) = delete;
    unique_fd(unique_fd &&) = delete;
    unique_fd &operator=(unique_fd &&) = delete;
    ~unique_fd();
    [[nodiscard]] int get() const
    {
        return fd_;
    }

  private:
    int fd_;
};

// Milliseconds on a clock that only goes forward.
std::int64_t now_ms();

} // namespace triggers
