// From a pedal's press, or a MIDI note, to the scene's datagram: two
// pedals made through /dev/uinput and a sequencer client "bench" with two
// ports, one of each read by korvu-scene-triggers and one by another
// reader, and a listener on 127.0.0.1:4444. Each press is timed from just
// before it is written (the uinput write, snd_seq_event_output_direct)
// until its datagram arrives. The four take turns, each round in another
// order, the same control pressed again only after twice the service's
// debounce; each press waits for its datagram, which must be the bytes
// the service sent for that control, then is let go.
// Says "pedals SERVICE-NODE READER-NODE" and "ports SERVICE READER"
// (client:port) once made, then waits for a line on standard input before
// it presses; after the table, for another before it unplugs all.
// Usage: triggers-press ROUNDS
#include <algorithm>
#include <alsa/asoundlib.h>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <glob.h>
#include <linux/uinput.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

enum reader { service, other, readers };
enum kind { key, note, kinds };

constexpr long long gap_ns = 100000000;  // twice the service's debounce of 50 ms
constexpr long long pause_ns = 25000000; // between any two presses
constexpr int warmup = 20;

[[noreturn]] void die(const std::string &why)
{
    std::fprintf(stderr, "triggers-press: %s\n", why.c_str());
    std::exit(1);
}

long long now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void sleep_until(long long ns)
{
    const timespec t{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// A pedal of one key, KEY_B: its descriptor, and its event device.
struct pedal {
    int fd = -1;
    std::string node;

    void plug(std::uint16_t product, const char *name)
    {
        fd = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
        uinput_setup setup{};
        setup.id = {BUS_USB, 0x1209, product, 1};
        std::snprintf(setup.name, sizeof setup.name, "%s", name);
        std::array<char, 64> sysname{};
        if (fd < 0 || ioctl(fd, UI_SET_EVBIT, EV_KEY) < 0 || ioctl(fd, UI_SET_KEYBIT, KEY_B) < 0 ||
            ioctl(fd, UI_DEV_SETUP, &setup) < 0 || ioctl(fd, UI_DEV_CREATE) < 0 ||
            ioctl(fd, UI_GET_SYSNAME(sysname.size() - 1), sysname.data()) < 0) {
            die(std::string("/dev/uinput: ") + std::strerror(errno));
        }
        const std::string events =
            std::string("/sys/devices/virtual/input/") + sysname.data() + "/event*";
        glob_t found{};
        if (glob(events.c_str(), 0, nullptr, &found) != 0 || found.gl_pathc != 1) {
            die("no event device for " + events);
        }
        const std::string path = found.gl_pathv[0];
        node = "/dev/input/" + path.substr(path.rfind('/') + 1);
        globfree(&found);
    }

    void key_to(int value) const
    {
        const input_event ev[2] = {{{0, 0}, EV_KEY, KEY_B, value}, {{0, 0}, EV_SYN, SYN_REPORT, 0}};
        if (write(fd, ev, sizeof ev) != static_cast<ssize_t>(sizeof ev)) {
            die(std::string("a key's event: ") + std::strerror(errno));
        }
    }
};

struct bench {
    std::array<pedal, readers> pedals;
    snd_seq_t *seq = nullptr;
    std::array<int, readers> ports{};
    int rx = -1;
    // The service's first datagram for each control, which every other
    // must equal.
    std::array<std::string, kinds> want;

    void press(kind k, reader r, bool down) const
    {
        if (k == key) {
            pedals.at(r).key_to(down ? 1 : 0);
            return;
        }
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_noteon(&ev, 0, 60, down ? 100 : 0);
        snd_seq_ev_set_source(&ev, ports.at(r));
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        if (snd_seq_event_output_direct(seq, &ev) < 0) {
            die("a note could not be sent");
        }
    }

    // One press, then its release: the ns until its datagram arrived.
    long long timed(kind k, reader r)
    {
        const std::string what = std::string(r == service ? "the service's" : "the reader's") +
                                 (k == key ? " key" : " note");
        std::array<char, 64> got{};
        pollfd p = {rx, POLLIN, 0};
        const long long start = now_ns();
        press(k, r, true);
        if (poll(&p, 1, 5000) != 1) {
            die("no datagram within 5 s of " + what);
        }
        const ssize_t n = recv(rx, got.data(), got.size(), 0);
        const long long end = now_ns();
        const std::string bytes(got.data(), static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (want.at(k).empty() && r == service) {
            want.at(k) = bytes;
        }
        if (bytes != want.at(k)) {
            die(what + " gave a datagram of " + std::to_string(n) +
                " bytes other than the service's");
        }
        press(k, r, false);
        return end - start;
    }
};

double percentile_ms(std::vector<long long> v, double p)
{
    std::sort(v.begin(), v.end());
    return static_cast<double>(
               v.at(static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1))))) /
           1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    char *end = nullptr;
    const long rounds = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    if (rounds < 1 || *end != '\0') {
        die("usage: triggers-press ROUNDS");
    }
    bench b;
    b.rx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(4444);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (b.rx < 0 || bind(b.rx, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0) {
        die(std::string("127.0.0.1:4444: ") + std::strerror(errno));
    }
    b.pedals.at(service).plug(0xb001, "bench pedal of the service");
    b.pedals.at(other).plug(0xb002, "bench pedal of the reader");
    if (snd_seq_open(&b.seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
        die("the sequencer cannot be opened");
    }
    snd_seq_set_client_name(b.seq, "bench");
    const char *names[readers] = {"service", "floor"};
    for (int r = 0; r < readers; ++r) {
        b.ports.at(r) = snd_seq_create_simple_port(
            b.seq, names[r], SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC);
        if (b.ports.at(r) < 0) {
            die("the sequencer gives no port");
        }
    }
    const int client = snd_seq_client_id(b.seq);
    std::printf("pedals %s %s\nports %d:%d %d:%d\n", b.pedals[service].node.c_str(),
                b.pedals[other].node.c_str(), client, b.ports[service], client, b.ports[other]);
    std::fflush(stdout);
    std::array<char, 64> line{};
    if (std::fgets(line.data(), line.size(), stdin) == nullptr) {
        return 1;
    }

    constexpr int turns = kinds * readers;
    std::array<std::vector<long long>, turns> took;
    std::array<long long, turns> last{};
    long long previous = 0;
    for (long r = -warmup; r < rounds; ++r) {
        for (int c = 0; c < turns; ++c) {
            const auto turn = static_cast<std::size_t>((c + std::max(r, 0L)) % turns);
            const auto k = static_cast<kind>(turn / readers);
            const auto by = static_cast<reader>(turn % readers);
            sleep_until(std::max(previous + pause_ns, last.at(turn) + gap_ns));
            last.at(turn) = now_ns();
            const long long t = b.timed(k, by);
            previous = now_ns();
            if (r >= 0) {
                took.at(turn).push_back(t);
            }
        }
    }

    std::printf("%-20s %10s %10s %10s %10s %10s %10s %10s\n", "per press (ms)", "service", "p99",
                "reader", "p99", "added", "p99", "target");
    const char *rows[kinds] = {"key (uinput)", "note (sequencer)"};
    for (std::size_t k = 0; k < kinds; ++k) {
        const auto &s = took.at(k * readers + service);
        const auto &o = took.at(k * readers + other);
        const double s50 = percentile_ms(s, 0.5);
        const double s99 = percentile_ms(s, 0.99);
        const double o50 = percentile_ms(o, 0.5);
        const double o99 = percentile_ms(o, 0.99);
        std::printf("%-20s %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f %10s\n", rows[k], s50, s99,
                    o50, o99, s50 - o50, s99 - o99, s99 - o99 <= 1.0 ? "<= 1: met" : "<= 1: no");
    }
    std::printf("presses %ld of each, in turns, after %d rounds not counted\n", rounds, warmup);
    std::fflush(stdout);
    return std::fgets(line.data(), line.size(), stdin) == nullptr ? 1 : 0;
}
