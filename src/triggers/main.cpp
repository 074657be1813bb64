// korvu-scene-triggers: selects korvu's scenes from the stage, from the
// presses of pedals and keypads and from MIDI controllers, as the
// configuration binds them; a service, and what sets it up.
//   run      serves the bindings until SIGTERM or SIGINT
//   learn    binds SCENE to the next press or MIDI message
//   check    reads the configuration as run does
//   list     the input devices and MIDI ports present
//   status   each binding, and what it found

#include "../scene.hpp"
#include "bindings.hpp"
#include "inputs.hpp"
#include "midi.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *me = "korvu-scene-triggers";
constexpr int learn_seconds = 30;

int usage()
{
    std::fprintf(stderr, "usage: %s run | learn SCENE [--replace] | check | list | status [--config FILE]\n", me);
    return 1;
}

// The configuration: FILE, else the user's.
std::string default_config()
{
    const char *config_home = std::getenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    if (config_home != nullptr && config_home[0] == '/') {
        return std::string(config_home) + "/korvu-scene/triggers.conf";
    }
    return std::string(home != nullptr ? home : "") + "/.config/korvu-scene/triggers.conf";
}

// The whole of FILE; false, with errno, where it cannot be read.
bool read_file(const std::string &file, std::string &text)
{
    std::FILE *f = std::fopen(file.c_str(), "re");
    if (f == nullptr) {
        return false;
    }
    text.clear();
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, got);
    }
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// The configuration in FILE, each line it cannot read said on standard
// error; false where there is one, or no file.
bool load(const std::string &file, triggers::configuration &c)
{
    std::string text;
    if (!read_file(file, text)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), std::strerror(errno));
        return false;
    }
    c = triggers::parse(text, file);
    for (const std::string &e : c.errors) {
        std::fprintf(stderr, "%s\n", e.c_str());
    }
    return c.errors.empty();
}

std::vector<triggers::binding> of(const triggers::configuration &c, bool keys)
{
    std::vector<triggers::binding> out;
    std::copy_if(c.bindings.begin(), c.bindings.end(), std::back_inserter(out),
                 [keys](const triggers::binding &b) { return (b.kind == triggers::control::key) == keys; });
    return out;
}

// Selects the scene of a press, and says so in one line.
void select(const triggers::binding &b, const std::string &from)
{
    const char *why = korvu::send_scene(b.scene);
    const std::string what = "scene " + std::to_string(b.scene) + ": " + triggers::describe(b) + ", from " + from;
    if (why != nullptr) {
        std::fprintf(stderr, "%s: not sent: %s\n", what.c_str(), why);
    } else if (korvu::port_listener() == korvu::listener::none) {
        std::fprintf(stderr, "%s: reached nobody: nothing listens on UDP port 4444 of this machine\n", what.c_str());
    } else {
        std::fprintf(stderr, "%s: sent\n", what.c_str());
    }
}

// The directory and the name of FILE.
std::pair<std::string, std::string> split_path(const std::string &file)
{
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) {
        return {".", file};
    }
    return {slash == 0 ? "/" : file.substr(0, slash), file.substr(slash + 1)};
}

// Where learn says it is learning, beside the configuration, so that the
// service reads every device, grabbing none, for as long as it stands.
std::string learning_mark(const std::string &file)
{
    const auto [dir, name] = split_path(file);
    return dir + "/." + name + ".learning";
}

// The signals that end the service, as a descriptor to wait on.
int stop_signals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

int run(const std::string &file)
{
    triggers::configuration c;
    if (!load(file, c)) {
        return 1;
    }
    const int stop = stop_signals();
    triggers::inputs keys;
    triggers::midi notes;
    if (!keys.error().empty()) {
        std::fprintf(stderr, "%s\n", keys.error().c_str());
    }
    if (!notes.error().empty() && !of(c, false).empty()) {
        std::fprintf(stderr, "%s\n", notes.error().c_str());
    }
    keys.serve(of(c, true));
    notes.serve(of(c, false));
    // A change of the file, saved whole by an editor or written by learn,
    // is read again; one it cannot read leaves the bindings as they were.
    const auto [dir, name] = split_path(file);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
    const std::string mark = learning_mark(file);
    const std::string mark_name = split_path(mark).second;
    triggers::presses presses;
    std::fprintf(stderr, "%s: %zu bindings\n", file.c_str(), c.bindings.size());
    for (;;) {
        std::vector<pollfd> fds = {{stop, POLLIN, 0}, {watch, POLLIN, 0}};
        keys.fds(fds);
        notes.fds(fds);
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            std::fprintf(stderr, "poll: %s\n", std::strerror(errno));
            return 1;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::fprintf(stderr, "stopped\n");
            return 0;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            alignas(inotify_event) char buffer[4096];
            bool changed = false;
            ssize_t got = 0;
            while ((got = read(watch, buffer, sizeof buffer)) > 0) {
                for (ssize_t at = 0; at < got;) {
                    const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                    const std::string what = e->len > 0 ? e->name : "";
                    if (what == name && (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) {
                        changed = true;
                    } else if (what == mark_name) {
                        const bool learning = access(mark.c_str(), F_OK) == 0;
                        keys.release_grabs(learning);
                        notes.learn(learning);
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
            triggers::configuration next;
            if (changed) {
                if (load(file, next)) {
                    std::fprintf(stderr, "%s: read again, %zu bindings\n", file.c_str(), next.bindings.size());
                    c = next;
                    keys.serve(of(c, true));
                    notes.serve(of(c, false));
                } else {
                    std::fprintf(stderr, "%s: the bindings before are kept\n", file.c_str());
                }
            }
        }
        std::vector<triggers::sourced> events;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
                keys.readable(fds[i].fd, events);
                notes.readable(fds[i].fd, events);
            }
        }
        for (const triggers::sourced &s : events) {
            if (const auto b = presses.take(s.e, s.candidates)) {
                select(*b, s.from);
            }
        }
    }
}

int check(const std::string &file)
{
    triggers::configuration c;
    return load(file, c) ? 0 : 1;
}

int list()
{
    triggers::inputs keys;
    triggers::midi notes;
    for (const auto &p : keys.list()) {
        std::printf("%s  %s%s%s\n", p.identity.c_str(), p.where.c_str(), p.problem.empty() ? "" : ": cannot be opened: ",
                    p.problem.empty() ? "" : (p.problem + ": " + p.fix).c_str());
    }
    if (!notes.error().empty()) {
        std::printf("MIDI: %s\n", notes.error().c_str());
    }
    for (const auto &p : notes.list()) {
        std::printf("MIDI port %s  %s\n", p.identity.c_str(), p.where.c_str());
    }
    return 0;
}

int status(const std::string &file)
{
    triggers::configuration c;
    if (!load(file, c)) {
        return 1;
    }
    triggers::inputs keys;
    triggers::midi notes;
    const auto devices = keys.list();
    const auto ports = notes.list();
    int problems = 0;
    for (const triggers::binding &b : c.bindings) {
        std::string found;
        for (const auto &p : b.kind == triggers::control::key ? devices : ports) {
            found += (found.empty() ? "" : ", ") + p.where;
        }
        std::printf("scene %d: %s: %s\n", b.scene, triggers::describe(b).c_str(),
                    found.empty() ? "none present" : found.c_str());
    }
    for (const auto &p : devices) {
        if (!p.problem.empty()) {
            std::printf("%s, %s: cannot be opened: %s: %s\n", p.where.c_str(), p.identity.c_str(), p.problem.c_str(),
                        p.fix.c_str());
            ++problems;
        }
    }
    if (!notes.error().empty()) {
        std::printf("MIDI: %s: sudo adduser $USER audio, then log in again (or enable the system service)\n",
                    notes.error().c_str());
        ++problems;
    }
    return problems == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!korvu::hold_standard_descriptors() || argc < 2) {
        return usage();
    }
    const std::string verb = argv[1];
    std::string file = default_config();
    int scene = 0;
    bool replace = false;
    int i = 2;
    if (verb == "learn") {
        if (argc < 3 || (scene = korvu::read_scene(argv[2])) == 0) {
            return usage();
        }
        i = 3;
    }
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
            file = argv[++i];
        } else if (verb == "learn" && std::strcmp(argv[i], "--replace") == 0) {
            replace = true;
        } else {
            return usage();
        }
    }
    if (verb == "run") {
        return run(file);
    }
    if (verb == "check") {
        return check(file);
    }
    if (verb == "list") {
        return list();
    }
    if (verb == "status") {
        return status(file);
    }
    if (verb == "learn") {
        (void)replace;
        std::fprintf(stderr, "%s: learn is not built yet\n", me);
        return 1;
    }
    return usage();
}
