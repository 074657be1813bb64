// MIDI ports, through the ALSA sequencer: the service is a client of its
// own with one port, connected from each port a binding names as the port
// appears, which the sequencer's announcements say.
#pragma once

#include "sources.hpp"

#include <alsa/asoundlib.h>
#include <map>
#include <poll.h>
#include <string>
#include <vector>

namespace triggers {

class midi {
  public:
    midi();
    ~midi();
    midi(const midi &) = delete;
    midi &operator=(const midi &) = delete;
    midi(midi &&) = delete;
    midi &operator=(midi &&) = delete;

    // Why the sequencer cannot be had, or "".
    [[nodiscard]] const std::string &error() const
    {
        return error_;
    }
    // Serves the MIDI bindings: connects from each port present that they
    // name, and from each that appears later.
    void serve(const std::vector<binding> &bindings);
    // While learning, every port is read.
    void learn(bool learning);
    // Says nothing of the ports it reads, as learn does.
    void quiet()
    {
        quiet_ = true;
    }
    void fds(std::vector<pollfd> &out) const;
    // Reads what is ready, adding the events to OUT.
    void readable(int fd, std::vector<sourced> &out);
    // Every port that can be read from, present now.
    [[nodiscard]] std::vector<present> list() const;

  private:
    struct port {
        port_identity id;
        std::vector<binding> candidates;
    };
    [[nodiscard]] std::vector<std::pair<std::pair<int, int>, port_identity>> readable_ports() const;
    void connect_all();
    bool announced(const snd_seq_event_t &ev);
    void consider(int client, int port_number, const port_identity &id);

    snd_seq_t *seq_ = nullptr;
    int own_port_ = -1;
    std::string error_;
    std::vector<binding> bindings_;
    bool learning_ = false;
    bool quiet_ = false;
    std::map<std::pair<int, int>, port> connected_;
};

} // namespace triggers
