// From what a device or a MIDI port sends to the scene it selects: which
// events are presses, and which binding a press is for. Pure, so that the
// tables of tests can hold it to every case.
#pragma once

#include "bindings.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace triggers {

// An input device, or a MIDI port, as the service found it.
struct input_identity {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string phys;
    std::string name;
};
struct port_identity {
    std::string client;
    std::string port;
    int port_number = 0;
};

bool matches(const device_match &want, const input_identity &found);
bool matches(const port_match &want, const port_identity &found);

// One event as the device sent it: a key's value (0 release, 1 press, 2
// autorepeat), a note's velocity (a note off is velocity 0), a controller's
// value; nothing for a program change.
struct event {
    control kind = control::key;
    int code = 0;
    int value = 0;
    int channel = 0;     // 1 to 16 for MIDI, 0 for a key
    std::string source;  // the device or port it came from, one name each
    std::int64_t ms = 0; // when, on a clock that only goes forward
};

class presses {
  public:
    // The binding among CANDIDATES, those of the device or port the event
    // came from, that EVENT selects its scene for, if it is a press and no
    // second one within that binding's debounce.
    std::optional<binding> take(const event &e, const std::vector<binding> &candidates);

  private:
    using control_key = std::tuple<std::string, control, int, int>;
    std::map<control_key, int> cc_value_;
    std::map<control_key, std::int64_t> last_press_;
};

} // namespace triggers
