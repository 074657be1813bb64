// A pedal, or any small keyboard, made through /dev/uinput: its identity
// and keys as given, driven by the commands read from CONTROL, one a line:
//   press KEY | release KEY              a key down, or up
//   tap KEY [N]                          a key down and up, N times at once
//   repeat KEY N                         N autorepeats of a key held down
//   flood KEY                            KEY down and up without end, until
//                                        the next command
//   unplug | plug                        the device destroyed, made again
// It says "plugged NODE" (its event device), "unplugged", "done COMMAND",
// "flooding" and "flooded N" on standard output as it goes. With -d it
// goes into the background once plugged, as a forking service does.
// Usage: vm-pedal [-d] CONTROL VENDOR:PRODUCT PHYS NAME KEY...

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <iterator>
#include <linux/uinput.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

struct named {
    const char *name;
    int code;
};

const named keys[] = {
    {"KEY_A", KEY_A},     {"KEY_B", KEY_B},     {"KEY_C", KEY_C},   {"KEY_D", KEY_D},
    {"KEY_E", KEY_E},     {"KEY_F1", KEY_F1},   {"KEY_F2", KEY_F2}, {"KEY_KP1", KEY_KP1},
    {"KEY_KP2", KEY_KP2}, {"KEY_KP3", KEY_KP3},
};

[[noreturn]] void die(const std::string &why)
{
    std::fprintf(stderr, "vm-pedal: %s\n", why.c_str());
    std::exit(1);
}

int code_of(const std::string &name)
{
    const named *found = std::find_if(std::begin(keys), std::end(keys),
                                      [&](const named &k) { return name == k.name; });
    if (found == std::end(keys)) {
        die("no key " + name);
    }
    return found->code;
}

struct pedal {
    uinput_setup setup{};
    std::string phys;
    std::vector<int> codes;
    int fd = -1;

    void plug()
    {
        fd = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            die(std::string("/dev/uinput: ") + std::strerror(errno));
        }
        ioctl(fd, UI_SET_EVBIT, EV_KEY);
        for (const int c : codes) {
            ioctl(fd, UI_SET_KEYBIT, c);
        }
        if (ioctl(fd, UI_SET_PHYS, phys.c_str()) < 0 || ioctl(fd, UI_DEV_SETUP, &setup) < 0 ||
            ioctl(fd, UI_DEV_CREATE) < 0) {
            die(std::string("cannot make the device: ") + std::strerror(errno));
        }
        char sysname[64] = {};
        ioctl(fd, UI_GET_SYSNAME(sizeof sysname - 1), sysname);
        const std::string events = std::string("/sys/devices/virtual/input/") + sysname + "/event*";
        std::string node;
        glob_t found{};
        if (glob(events.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc == 1) {
            const std::string path = found.gl_pathv[0];
            node = "/dev/input/" + path.substr(path.rfind('/') + 1);
        }
        globfree(&found);
        std::printf("plugged %s\n", node.c_str());
        std::fflush(stdout);
    }

    void unplug()
    {
        ioctl(fd, UI_DEV_DESTROY);
        close(fd);
        fd = -1;
        std::printf("unplugged\n");
        std::fflush(stdout);
    }

    void send(int code, int value) const
    {
        const input_event events[2] = {{{0, 0}, EV_KEY, static_cast<__u16>(code), value},
                                       {{0, 0}, EV_SYN, SYN_REPORT, 0}};
        if (write(fd, events, sizeof events) != static_cast<ssize_t>(sizeof events)) {
            die(std::string("cannot send an event: ") + std::strerror(errno));
        }
    }
};

} // namespace

int main(int argc, char *argv[])
{
    int at = 1;
    const bool background = argc > 1 && std::strcmp(argv[1], "-d") == 0;
    at += background ? 1 : 0;
    if (argc - at < 5) {
        die("usage: vm-pedal [-d] CONTROL VENDOR:PRODUCT PHYS NAME KEY...");
    }
    const int control = open(argv[at], O_RDWR | O_CLOEXEC);
    if (control < 0) {
        die(std::string(argv[at]) + ": " + std::strerror(errno));
    }
    pedal p;
    char *end = nullptr;
    const unsigned long vendor = std::strtoul(argv[at + 1], &end, 16);
    const unsigned long product = *end == ':' ? std::strtoul(end + 1, &end, 16) : 0;
    if (*end != '\0' || vendor > 0xffff || product > 0xffff) {
        die(std::string("no VENDOR:PRODUCT: ") + argv[at + 1]);
    }
    p.setup.id = {BUS_USB, static_cast<__u16>(vendor), static_cast<__u16>(product), 1};
    std::snprintf(p.setup.name, sizeof p.setup.name, "%s", argv[at + 3]);
    p.phys = argv[at + 2];
    for (int i = at + 4; i < argc; ++i) {
        p.codes.push_back(code_of(argv[i]));
    }
    p.plug();
    if (background && fork() > 0) {
        return 0;
    }

    // Read a byte at a time, so that nothing of the next command waits in
    // a buffer while a flood looks for it.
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
        std::string v;
        std::string key;
        int n = 0;
        words >> v >> key;
        int got = 1;
        if (words) {
            got = (words >> n) ? 3 : 2;
        }
        if (v == "plug") {
            p.plug();
            continue;
        }
        if (v == "unplug") {
            p.unplug();
            continue;
        }
        if (got < 2) {
            die(std::string("no command: ") + line);
        }
        const int code = code_of(key);
        if (v == "tap") {
            for (int i = 0; i < (got == 3 ? n : 1); ++i) {
                p.send(code, 1);
                p.send(code, 0);
            }
        }
        if (v == "press") {
            p.send(code, 1);
        }
        if (v == "release") {
            p.send(code, 0);
        }
        if (v == "repeat") {
            for (int i = 0; i < n; ++i) {
                p.send(code, 2);
            }
        }
        if (v == "flood") {
            std::printf("flooding\n");
            std::fflush(stdout);
            // Until the next command is there to be read.
            long sent = 0;
            pollfd next = {control, POLLIN, 0};
            while (poll(&next, 1, 0) == 0) {
                for (int i = 0; i < 32; ++i, sent += 2) {
                    p.send(code, 1);
                    p.send(code, 0);
                }
            }
            std::printf("flooded %ld\n", sent);
        }
        std::printf("done %s\n", line);
        std::fflush(stdout);
    }
}
