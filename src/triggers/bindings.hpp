// korvu-scene-triggers' bindings: which press on which device, or which
// MIDI message from which port, selects which scene; read from its
// configuration file, one binding a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace triggers {

enum class control { key, note, cc, program };

// An input device as a binding names it: any, or by its vendor:product,
// and among several such, by its physical path or its name.
struct device_match {
    bool any = true;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string phys;
    std::string name;
};

// A MIDI port as a binding names it: any, or by its ALSA sequencer client's
// name, and within it by the port's name or number.
struct port_match {
    bool any = true;
    std::string client;
    std::string port;
};

struct binding {
    int scene = 0;
    control kind = control::key;
    int code = 0; // the key's event code, or the note, controller or program
    device_match device;
    port_match port;
    int channel = 0; // 1 to 16, or 0 for any
    int debounce_ms = 50;
    int line = 0;
};

struct configuration {
    std::vector<binding> bindings;
    std::vector<std::string> errors; // "FILE:LINE: why", in the file's order
};

// Reads a configuration's TEXT, as found in FILE.
configuration parse(std::string_view text, const std::string &file);

// A key's event code by its Linux name (KEY_B, BTN_0), and back.
std::optional<int> key_code(std::string_view name);
std::string key_name(int code);

// A binding as its line would say it, for what the service logs.
std::string describe(const binding &b);

} // namespace triggers
