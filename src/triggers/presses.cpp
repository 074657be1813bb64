/*
 * Decides whether an event is a press and which binding it selects. The matches() overloads pair
 * bindings with devices and ports; take() then filters the resulting candidates by kind, code and
 * channel, ranks them by specificity() and applies the winner's debounce. Controller values and
 * press times persist between calls, kept per source, kind, code and channel.
 */
#include "presses.hpp"

#include "bindings.hpp"

#include <optional>
#include <string>
#include <vector>

namespace triggers {

namespace {

constexpr int cc_threshold = 64;

// How closely a binding names what it binds: a device or port by name
// before one by any, a channel before every channel.
int specificity(const binding &b)
{
    if (b.kind == control::key) {
        return b.device.any ? 0 : (b.device.phys.empty() && b.device.name.empty() ? 1 : 2);
    }
    // Doubling the port's rank makes it outweigh the channel: an exact port on any channel scores
    // 4, a client alone with a channel 3.
    return (b.port.any ? 0 : (b.port.port.empty() ? 1 : 2)) * 2 + (b.channel != 0 ? 1 : 0);
}

} // namespace

bool matches(const device_match &want, const input_identity &found)
{
    if (want.any) {
        return true;
    }
    return want.vendor == found.vendor && want.product == found.product &&
           (want.phys.empty() || want.phys == found.phys) &&
           (want.name.empty() || want.name == found.name);
}

bool matches(const port_match &want, const port_identity &found)
{
    if (want.any) {
        return true;
    }
    // The wanted port may be given as a name or as a decimal number, so "0" matches port number 0.
    return want.client == found.client && (want.port.empty() || want.port == found.port ||
                                           want.port == std::to_string(found.port_number));
}

std::optional<binding> presses::take(const event &e, const std::vector<binding> &candidates)
{
    const control_key control_of{e.source, e.kind, e.code, e.channel};
    bool pressed = false;
    switch (e.kind) {
    case control::key:
        pressed = e.value == 1;
        break;
    case control::note:
        pressed = e.value > 0;
        break;
    case control::cc: {
        // A pedal sends 127 down and 0 up, some all the values between: a
        // press is the rise through the middle.
        const auto last = cc_value_.find(control_of);
        // An unseen controller counts as 0, so a first value of 127 is a press. Of 0, 70, 90, 20,
        // 64, the presses are 70 and 64.
        const int before = last == cc_value_.end() ? 0 : last->second;
        cc_value_[control_of] = e.value;
        pressed = before < cc_threshold && e.value >= cc_threshold;
        break;
    }
    case control::program:
        pressed = true;
        break;
    }
    if (!pressed) {
        return std::nullopt;
    }
    const binding *chosen = nullptr;
    for (const binding &b : candidates) {
        // The strict comparison keeps the earlier of two equally specific bindings.
        if (b.kind == e.kind && b.code == e.code && (b.channel == 0 || b.channel == e.channel) &&
            (chosen == nullptr || specificity(b) > specificity(*chosen))) {
            // cppcheck-suppress useStlAlgorithm
            chosen = &b;
        }
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    const auto last = last_press_.find(control_of);
    if (last != last_press_.end() && e.ms - last->second < chosen->debounce_ms) {
        return std::nullopt;
    }
    // Only accepted presses are stamped: with a debounce of 50, presses at 0, 40 and 60 ms yield
    // those at 0 and 60.
    last_press_[control_of] = e.ms;
    return *chosen;
}

} // namespace triggers
