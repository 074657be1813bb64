/*
 * Turns ALSA sequencer traffic into events that carry the bindings they may select. Connecting
 * starts from a scan of the ports present, repeated when the bindings are served or learning is
 * switched, and from announcements of single ports; both end in consider(), which subscribes and
 * records the port in connected_. The poll loop takes descriptors from fds() and hands a ready one
 * to readable(), which looks up each message's sender in connected_ and drops those it does not
 * find. A null seq_ marks a sequencer that did not open, and turns scanning, connecting and
 * polling into no-ops.
 */
#include "midi.hpp"

#include "bindings.hpp"
#include "presses.hpp"
#include "sources.hpp"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <utility>
#include <vector>

namespace triggers {

namespace {

// The sequencer's own messages, such as failing to open, are its callers'
// to say.
// NOLINTNEXTLINE(cert-dcl50-cpp): the library's handler is variadic.
void no_messages(const char * /*file*/, int /*line*/, const char * /*function*/, int /*err*/,
                 const char * /*fmt*/, ...)
{
}

std::string port_name(const port_identity &id)
{
    return "\"" + id.client + ":" + id.port + "\"";
}

} // namespace

midi::midi()
{
    // The handler is global to the library, and is set before the open so that a failed open
    // prints nothing of its own.
    snd_lib_error_set_handler(no_messages);
    // Non-blocking mode lets the loop in readable() end on a negative return when no event waits,
    // instead of stalling the caller.
    const int opened = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    if (opened < 0) {
        error_ = std::string("the ALSA sequencer cannot be opened: ") + snd_strerror(opened);
        seq_ = nullptr;
        return;
    }
    snd_seq_set_client_name(seq_, "korvu-scene-triggers");
    own_port_ = snd_seq_create_simple_port(
        seq_, "scenes", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // The subscription to the announce port is what delivers the port start and exit events that
    // announced() handles. A failure here sets error_ but leaves seq_ open, for the destructor to
    // close.
    if (own_port_ < 0 || snd_seq_connect_from(seq_, own_port_, SND_SEQ_CLIENT_SYSTEM,
                                              SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
        error_ = "the ALSA sequencer gives no port, or no word of the ports that come and go";
    }
}

midi::~midi()
{
    if (seq_ != nullptr) {
        snd_seq_close(seq_);
    }
}

void midi::serve(const std::vector<binding> &bindings)
{
    // A copy is kept because ports that appear later, and each switch of learning, are matched
    // against it again.
    bindings_ = bindings;
    connect_all();
}

void midi::learn(bool learning)
{
    if (learning != learning_) {
        learning_ = learning;
        connect_all();
    }
}

// Every port of another client that can be read from, as a client
// number, its identity and its address.
std::vector<std::pair<std::pair<int, int>, port_identity>> midi::readable_ports() const
{
    std::vector<std::pair<std::pair<int, int>, port_identity>> found;
    if (seq_ == nullptr) {
        return found;
    }
    snd_seq_client_info_t *client = nullptr;
    snd_seq_port_info_t *info = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&info);
    // The query moves on to the next higher number, so -1 starts before client 0; the port number
    // below is reset to -1 for each client for the same reason.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
        const int c = snd_seq_client_info_get_client(client);
        if (c == snd_seq_client_id(seq_) || c == SND_SEQ_CLIENT_SYSTEM) {
            continue;
        }
        snd_seq_port_info_set_client(info, c);
        snd_seq_port_info_set_port(info, -1);
        while (snd_seq_query_next_port(seq_, info) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(info);
            // Reading through a subscription needs both READ and SUBS_READ, and a port marked
            // NO_EXPORT asks not to be connected by others.
            if ((caps & SND_SEQ_PORT_CAP_READ) == 0U || (caps & SND_SEQ_PORT_CAP_SUBS_READ) == 0U ||
                (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0U) {
                continue;
            }
            const int n = snd_seq_port_info_get_port(info);
            found.push_back(
                {{c, n},
                 {snd_seq_client_info_get_name(client), snd_seq_port_info_get_name(info), n}});
        }
    }
    return found;
}

void midi::connect_all()
{
    if (seq_ == nullptr) {
        return;
    }
    // Which ports are wanted, and the candidates stored with each, depend on the bindings and on
    // learning, so every connection is dropped and decided anew. A port wanted both before and
    // after is disconnected for a moment.
    for (const auto &[where, p] : connected_) {
        snd_seq_disconnect_from(seq_, own_port_, where.first, where.second);
    }
    connected_.clear();
    for (const auto &[where, id] : readable_ports()) {
        consider(where.first, where.second, id);
    }
}

// Connects from the port where a binding names it, or where learning.
void midi::consider(int client, int port_number, const port_identity &id)
{
    port p;
    p.id = id;
    for (const binding &b : bindings_) {
        if (b.kind != control::key && matches(b.port, p.id)) {
            p.candidates.push_back(b);
        }
    }
    // While learning, a port that no binding names is still connected, with an empty candidate
    // list.
    if (p.candidates.empty() && !learning_) {
        return;
    }
    const int connected = snd_seq_connect_from(seq_, own_port_, client, port_number);
    if (connected < 0) {
        std::fprintf(stderr, "MIDI port %s (%d:%d): cannot be read: %s\n", port_name(p.id).c_str(),
                     client, port_number, snd_strerror(connected));
        return;
    }
    // Learn says what it learned, and nothing of the ports it reads.
    if (!quiet_) {
        std::fprintf(stderr, "MIDI port %s (%d:%d): %s\n", port_name(p.id).c_str(), client,
                     port_number, learning_ ? "read to learn" : "read for the scenes");
    }

    connected_[{client, port_number}] = std::move(p);
}

// Appends to OUT without clearing it, so descriptors of other sources can share the vector.
void midi::fds(std::vector<pollfd> &out) const
{
    if (seq_ == nullptr) {
        return;
    }
    const int n = snd_seq_poll_descriptors_count(seq_, POLLIN);
    std::vector<pollfd> mine(static_cast<std::size_t>(n));
    snd_seq_poll_descriptors(seq_, mine.data(), static_cast<unsigned>(n), POLLIN);
    out.insert(out.end(), mine.begin(), mine.end());
}

// The sequencer's events hold their data in a union, by the library's API.
// NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)
// Follows a port that comes or goes, where EV says one does.
bool midi::announced(const snd_seq_event_t &ev)
{
    // The port that came or went is in the event's data; the event's source is the one who
    // announces it.
    const std::pair<int, int> at{ev.data.addr.client, ev.data.addr.port};
    if (ev.type == SND_SEQ_EVENT_PORT_START) {
        // The announcement carries numbers only, so a fresh scan supplies the names and checks
        // that the port can be read. One that has already gone, or is not readable, matches
        // nothing and is passed over.
        for (const auto &[where, id] : readable_ports()) {
            if (where == at) {
                consider(at.first, at.second, id);
            }
        }
        return true;
    }
    if (ev.type == SND_SEQ_EVENT_PORT_EXIT) {
        const auto gone = connected_.find(at);
        if (gone != connected_.end()) {
            std::fprintf(stderr, "MIDI port %s (%d:%d): gone\n", port_name(gone->second.id).c_str(),
                         at.first, at.second);
            // The sequencer drops a vanished port's subscriptions itself, so only the record has
            // to go.
            connected_.erase(gone);
        }
        return true;
    }
    return false;
}

void midi::readable(int fd, std::vector<sourced> &out)
{
    std::vector<pollfd> mine;
    fds(mine);
    // A descriptor that is not the sequencer's is ignored, so the caller may offer whichever one
    // is ready.
    if (mine.empty() || mine.front().fd != fd) {
        return;
    }
    snd_seq_event_t *ev = nullptr;
    int left = 0;
    // What one readiness reads at most, so that a controller that floods
    // leaves the pedals their turn.
    for (int taken = 0; taken < 64 && (left = snd_seq_event_input(seq_, &ev)) >= 0 && ev != nullptr;
         ++taken) {
        const std::pair<int, int> from{ev->source.client, ev->source.port};
        if (announced(*ev)) {
            continue;
        }
        const auto p = connected_.find(from);
        if (p == connected_.end()) {
            continue;
        }
        sourced s;
        // Client 20, port 0 gives "20:0". presses keys its controller values and debounce times by
        // this text, so two ports with equal names stay apart.
        s.e.source = std::to_string(from.first) + ":" + std::to_string(from.second);
        s.e.ms = now_ms();
        switch (ev->type) {
        case SND_SEQ_EVENT_NOTEON:
        case SND_SEQ_EVENT_NOTEOFF:
            s.e.kind = control::note;
            s.e.code = ev->data.note.note;
            // A note off can carry a release velocity, so its value is forced to 0; otherwise
            // take() would count the release as a press.
            s.e.value = ev->type == SND_SEQ_EVENT_NOTEON ? ev->data.note.velocity : 0;
            // ALSA counts channels from 0 and bindings from 1, where 0 stands for every channel:
            // ALSA's 9 becomes 10.
            s.e.channel = ev->data.note.channel + 1;
            break;
        case SND_SEQ_EVENT_CONTROLLER:
            s.e.kind = control::cc;
            s.e.code = static_cast<int>(ev->data.control.param);
            s.e.value = ev->data.control.value;
            s.e.channel = ev->data.control.channel + 1;
            break;
        case SND_SEQ_EVENT_PGMCHANGE:
            s.e.kind = control::program;
            // The program number is the code and value stays 0, since take() counts each program
            // change as a press.
            s.e.code = ev->data.control.value;
            s.e.channel = ev->data.control.channel + 1;
            break;
        default:
            // A message that selects nothing: clock, pitch bend, SysEx...
            continue;
        }
        if (s.e.code < 0 || s.e.code > 127) {
            continue;
        }
        // Candidates and identity are copied, so the event stays valid after the port is erased
        // from connected_.
        s.candidates = p->second.candidates;
        s.port = p->second.id;
        s.from = "MIDI port " + port_name(p->second.id) + " (" + s.e.source + ")";
        out.push_back(std::move(s));
        // Zero means the library's buffer is drained. Events still in the kernel keep the
        // descriptor readable for the next poll.
        if (left == 0) {
            break;
        }
    }
}

// NOLINTEND(cppcoreguidelines-pro-type-union-access)

std::vector<present> midi::list() const
{
    // Scans afresh instead of reading connected_, so ports that no binding names are listed too.
    std::vector<present> found;
    for (const auto &[where, id] : readable_ports()) {
        present p;
        p.port = id;
        p.identity = port_name(id);
        p.where = std::to_string(where.first) + ":" + std::to_string(where.second);
        found.push_back(p);
    }
    return found;
}

} // namespace triggers
