// A MIDI controller: an ALSA sequencer client named CLIENT, with a port
// named PORT once asked, driven by the commands read from CONTROL, one a
// line, channels counted from 1:
//   port | noport              the port made, or removed
//   note CHANNEL NOTE VELOCITY  a note on (velocity 0 too)
//   off CHANNEL NOTE            a note off
//   cc CHANNEL CONTROL VALUE    a control change
//   program CHANNEL PROGRAM     a program change
// It says "port CLIENT:PORT", "noport" and "done COMMAND" on standard
// output as it goes. Usage: vm-midi CONTROL CLIENT PORT
#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void die(const std::string &why)
{
    std::fprintf(stderr, "vm-midi: %s\n", why.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        die("usage: vm-midi CONTROL CLIENT PORT");
    }
    const int control = open(argv[1], O_RDWR | O_CLOEXEC);
    if (control < 0) {
        die(std::string(argv[1]) + ": " + std::strerror(errno));
    }
    snd_seq_t *seq = nullptr;
    const int opened = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
    if (opened < 0) {
        die(std::string("the sequencer: ") + snd_strerror(opened));
    }
    snd_seq_set_client_name(seq, argv[2]);
    int port = -1;
    char line[256];
    for (;;) {
        std::size_t len = 0;
        char c = 0;
        while (read(control, &c, 1) == 1 && c != '\n') {
            if (len + 1 < sizeof line) {
                line[len++] = c;
            }
        }
        line[len] = '\0';
        if (len == 0) {
            continue;
        }
        std::istringstream words(line);
        std::string what;
        int a = 0;
        int b = 0;
        int v = 0;
        words >> what;
        int got = 1;
        if (words >> a) {
            ++got;
            if (words >> b) {
                ++got;
                if (words >> v) {
                    ++got;
                }
            }
        }
        if (what == "port") {
            port = snd_seq_create_simple_port(
                seq, argv[3], SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);
            if (port < 0) {
                die(std::string("no port: ") + snd_strerror(port));
            }
            std::printf("port %d:%d\n", snd_seq_client_id(seq), port);
        } else if (what == "noport") {
            snd_seq_delete_simple_port(seq, port);
            port = -1;
            std::printf("noport\n");
        } else {
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            const auto channel = static_cast<unsigned char>(a - 1);
            if (what == "note" && got == 4) {
                snd_seq_ev_set_noteon(&ev, channel, b, v);
            } else if (what == "off" && got == 3) {
                snd_seq_ev_set_noteoff(&ev, channel, b, 0);
            } else if (what == "cc" && got == 4) {
                snd_seq_ev_set_controller(&ev, channel, static_cast<unsigned>(b), v);
            } else if (what == "program" && got == 3) {
                snd_seq_ev_set_pgmchange(&ev, channel, b);
            } else {
                die(std::string("no command: ") + line);
            }
            snd_seq_ev_set_source(&ev, port);
            snd_seq_ev_set_subs(&ev);
            snd_seq_ev_set_direct(&ev);
            const int sent = snd_seq_event_output_direct(seq, &ev);
            if (sent < 0) {
                die(std::string("cannot send: ") + snd_strerror(sent));
            }
        }
        std::printf("done %s\n", line);
        std::fflush(stdout);
    }
}
