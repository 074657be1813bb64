// The least a reader of pedals and MIDI controllers can do: reads an event
// device and a sequencer port, and for each key pressed, or note on, sends
// the scene's 24 bytes to 127.0.0.1:4444 with one sendto, on a socket
// opened once. No configuration, no debounce, no log. It says "reading"
// once connected.
// Usage: triggers-floor NODE CLIENT:PORT KEY-SCENE NOTE-SCENE
#include <alsa/asoundlib.h>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char *usage = "usage: triggers-floor NODE CLIENT:PORT KEY-SCENE NOTE-SCENE";

[[noreturn]] void die(const char *why)
{
    std::fprintf(stderr, "triggers-floor: %s\n", why);
    std::exit(1);
}

// A number from 0 to 255 at TEXT, ending at END; REST is left after it.
int number(const char *text, char end, char **rest)
{
    const long n = std::strtol(text, rest, 10);
    if (*rest == text || **rest != end || n < 0 || n > 255) {
        die(usage);
    }
    return static_cast<int>(n);
}

int tx = -1;
sockaddr_in to{};

void send_scene(int scene)
{
    char msg[24] = "/korvu/scene\0\0\0\0,i\0\0\0\0\0";
    msg[23] = static_cast<char>(scene);
    if (sendto(tx, msg, sizeof msg, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) !=
        static_cast<ssize_t>(sizeof msg)) {
        std::perror("triggers-floor: sendto");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5) {
        die(usage);
    }
    char *rest = nullptr;
    const int client = number(argv[2], ':', &rest);
    const int port = number(rest + 1, '\0', &rest);
    const int key_scene = number(argv[3], '\0', &rest);
    const int note_scene = number(argv[4], '\0', &rest);
    const int keys = open(argv[1], O_RDONLY | O_CLOEXEC);
    tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    to.sin_family = AF_INET;
    to.sin_port = htons(4444);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (keys < 0 || tx < 0) {
        die(std::strerror(errno));
    }
    snd_seq_t *seq = nullptr;
    int own = -1;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0 ||
        (own = snd_seq_create_simple_port(seq, "floor",
                                          SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                          SND_SEQ_PORT_TYPE_APPLICATION)) < 0 ||
        snd_seq_connect_from(seq, own, client, port) < 0) {
        die("the sequencer, or the port to read, cannot be had");
    }
    pollfd fds[2] = {{keys, POLLIN, 0}, {}};
    snd_seq_poll_descriptors(seq, &fds[1], 1, POLLIN);
    std::printf("reading\n");
    std::fflush(stdout);
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        input_event ev{};
        if ((fds[0].revents & POLLIN) != 0 && read(keys, &ev, sizeof ev) == sizeof ev &&
            ev.type == EV_KEY && ev.value == 1) {
            send_scene(key_scene);
        }
        snd_seq_event_t *note = nullptr;
        while ((fds[1].revents & POLLIN) != 0 && snd_seq_event_input(seq, &note) >= 0 &&
               note != nullptr) {
            if (note->type == SND_SEQ_EVENT_NOTEON && note->data.note.velocity > 0) {
                send_scene(note_scene);
            }
        }
    }
}
