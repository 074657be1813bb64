// The korvu scene message, its send, and whether anything listens for it
// on this machine: what every program of the project that selects a scene
// shares, so that they all send the same datagram.
#pragma once

#include <cstdint>

namespace korvu {

constexpr int SCENE_COUNT = 20;

// What korvu-scene says when a number is refused, and when a send failed,
// with the scene and liblo's reason.
constexpr const char *range_format = "Scene must be between 1 and %d";
constexpr const char *not_sent_format = "Could not send scene %d: %s";

// A scene number read as atoi reads it, but saturating rather than
// wrapping, so that no stray numeral lands inside the range; 0 where the
// text is no scene of 1 to SCENE_COUNT.
int read_scene(const char *text);

// Sends one "/korvu/scene" message with the scene as its only argument, to
// UDP port 4444 of the local host, through a destination kept from one
// send to the next. No answer is awaited. nullptr once the system took it,
// else the reason it did not.
const char *send_scene(std::int32_t scene);

// Whether a socket of this network namespace is bound to UDP port 4444 of
// the loopback or of every address, where a send to the local host lands.
enum class listener { found, none, unknown };
listener port_listener();

// Holds each of the standard descriptors that is closed with /dev/null, so
// that a socket opened later cannot take its number; false where that
// fails, with errno set.
bool hold_standard_descriptors();

} // namespace korvu
