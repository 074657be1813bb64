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
#include "presses.hpp"
#include "sources.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <iterator>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char *me = "korvu-scene-triggers";
constexpr int learn_seconds = 30;
// What lets this user read pedals and keypads, and MIDI ports.
constexpr const char *join_input =
    "sudo adduser $USER input, then log out of every session (or restart)";
constexpr const char *join_audio =
    "sudo adduser $USER audio, then log out of every session (or restart)";

int usage()
{
    std::fprintf(
        stderr, "usage: %s run | learn SCENE [--replace] | check | list | status [--config FILE]\n",
        me);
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

// The whole of FILE; 0, or the errno of why it cannot be read, which is
// taken before the file is closed: fclose may change errno.
int read_file(const std::string &file, std::string &text)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(file.c_str(), "re"),
                                                             std::fclose);
    if (!f) {
        return errno;
    }
    text.clear();
    std::array<char, 4096> buffer{};
    // Up to the end or an error, and no read after it: after an error, the
    // file's position is indeterminate.
    while (std::feof(f.get()) == 0 && std::ferror(f.get()) == 0) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), f.get());
        text.append(buffer.data(), got);
    }
    return std::ferror(f.get()) == 0 ? 0 : errno;
}

// The configuration in FILE, each line it cannot read said on standard
// error; false where there is one, or no file.
bool load(const std::string &file, triggers::configuration &c)
{
    std::string text;
    if (const int why = read_file(file, text); why != 0) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), std::strerror(why));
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
    std::copy_if(
        c.bindings.begin(), c.bindings.end(), std::back_inserter(out),
        [keys](const triggers::binding &b) { return (b.kind == triggers::control::key) == keys; });
    return out;
}

// Selects the scene of a press, and says so in one line.
void select(const triggers::binding &b, const std::string &from)
{
    const char *why = korvu::send_scene(b.scene);
    const std::string what =
        "scene " + std::to_string(b.scene) + ": " + triggers::describe(b) + ", from " + from;
    if (why != nullptr) {
        std::fprintf(stderr, "%s: not sent: %s\n", what.c_str(), why);
    } else if (korvu::port_listener() == korvu::listener::none) {
        std::fprintf(stderr,
                     "%s: reached nobody: nothing listens on UDP port 4444 of this machine\n",
                     what.c_str());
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

// Whether a learn runs: the mark stands, and the process it names lives.
bool learning_now(const std::string &mark)
{
    std::string pid;
    if (read_file(mark, pid) != 0) {
        return false;
    }
    const long n = std::strtol(pid.c_str(), nullptr, 10);
    return n > 0 && (kill(static_cast<pid_t>(n), 0) == 0 || errno == EPERM);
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

// Makes DIR and the directories it needs; "" once done, else the one that
// could not be made, with errno.
std::string make_dirs(const std::string &dir)
{
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return part;
        }
        if (slash == std::string::npos) {
            return "";
        }
    }
}

// Whether the inotify events waiting on WATCH say that NAME was written
// whole, or moved into place.
bool written(int watch, const std::string &name)
{
    bool changed = false;
    std::array<char, 4096> buffer{};
    ssize_t got = 0;
    while ((got = read(watch, buffer.data(), buffer.size())) > 0) {
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event e{};
            std::memcpy(&e, &buffer.at(static_cast<std::size_t>(at)), sizeof e);
            const char *what = &buffer.at(static_cast<std::size_t>(at) + sizeof e);
            changed = changed ||
                      (e.len > 0 && name == what && (e.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0);
            at += static_cast<ssize_t>(sizeof e + e.len);
        }
    }
    return changed;
}

// The devices and ports the service reads, and what it makes of them.
class service {
  public:
    // Why the devices, or the ports, cannot be read, or "".
    [[nodiscard]] const std::string &keys_error() const
    {
        return keys_.error();
    }
    [[nodiscard]] const std::string &notes_error() const
    {
        return notes_.error();
    }
    [[nodiscard]] bool learning() const
    {
        return learning_;
    }
    void serve(const triggers::configuration &c)
    {
        keys_.serve(of(c, true));
        notes_.serve(of(c, false));
    }
    // Says nothing of what it reads, as learn does.
    void quiet()
    {
        keys_.quiet();
        notes_.quiet();
    }
    // While a learn runs, every device is read and none grabbed.
    void learn(bool now)
    {
        learning_ = now;
        keys_.release_grabs(now);
        notes_.learn(now);
    }
    void fds(std::vector<pollfd> &out) const
    {
        keys_.fds(out);
        notes_.fds(out);
    }
    // What is ready on FDS, from the first that is a device's or a port's.
    std::vector<triggers::sourced> events(const std::vector<pollfd> &fds, std::size_t first)
    {
        std::vector<triggers::sourced> out;
        for (std::size_t i = first; i < fds.size(); ++i) {
            if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
                keys_.readable(fds[i].fd, out);
                notes_.readable(fds[i].fd, out);
            }
        }
        return out;
    }
    // Selects the scene of each press among them.
    void read(const std::vector<pollfd> &fds, std::size_t first)
    {
        for (const triggers::sourced &s : events(fds, first)) {
            if (const auto b = presses_.take(s.e, s.candidates)) {
                select(*b, s.from);
            }
        }
    }

  private:
    triggers::inputs keys_;
    triggers::midi notes_;
    triggers::presses presses_;
    bool learning_ = false;
};

int run(const std::string &file)
{
    // A file not written yet is no bindings, until it is: the service may
    // be enabled before the first learn. Its directory is made for it.
    triggers::configuration c;
    std::string text;
    if (read_file(file, text) == ENOENT) {
        std::fprintf(stderr, "%s: not written yet: no bindings until it is\n", file.c_str());
        make_dirs(split_path(file).first);
    } else if (!load(file, c)) {
        return 1;
    }
    const int stop = stop_signals();
    service on;
    if (!on.keys_error().empty()) {
        std::fprintf(stderr, "%s\n", on.keys_error().c_str());
    }
    if (!on.notes_error().empty() && !of(c, false).empty()) {
        std::fprintf(stderr, "%s\n", on.notes_error().c_str());
    }
    on.serve(c);
    // A change of the file, saved whole by an editor or written by learn,
    // is read again; one it cannot read leaves the bindings as they were.
    const auto [dir, name] = split_path(file);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    const std::string mark = learning_mark(file);
    std::fprintf(stderr, "%s: %zu bindings\n", file.c_str(), c.bindings.size());
    // While a learn runs, its end is looked for once a second, as one
    // killed outright leaves its mark; else nothing wakes the service but
    // what it waits on.
    on.learn(learning_now(mark));
    for (;;) {
        std::vector<pollfd> fds = {{stop, POLLIN, 0}, {watch, POLLIN, 0}};
        on.fds(fds);
        const int ready = poll(fds.data(), fds.size(), on.learning() ? 1000 : -1);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "poll: %s\n", std::strerror(errno));
            return 1;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::fprintf(stderr, "stopped\n");
            return 0;
        }
        // A learn's mark is written in the file's directory, which the
        // watch sees: until it is, a press costs no look for it.
        if ((on.learning() || (fds[1].revents & POLLIN) != 0) &&
            on.learning() != learning_now(mark)) {
            on.learn(!on.learning());
        }
        triggers::configuration next;
        if ((fds[1].revents & POLLIN) != 0 && written(watch, name)) {
            if (load(file, next)) {
                std::fprintf(stderr, "%s: read again, %zu bindings\n", file.c_str(),
                             next.bindings.size());
                c = next;
                on.serve(c);
            } else {
                std::fprintf(stderr, "%s: the bindings before are kept\n", file.c_str());
            }
        }
        on.read(fds, 2);
    }
}

int check(const std::string &file)
{
    triggers::configuration c;
    return load(file, c) ? 0 : 1;
}

int list()
{
    const triggers::inputs keys;
    const triggers::midi notes;
    for (const auto &p : keys.list()) {
        std::printf("%s  %s%s%s\n", p.identity.c_str(), p.where.c_str(),
                    p.problem.empty() ? "" : ": cannot be opened: ",
                    p.problem.empty() ? "" : (p.problem + ": " + join_input).c_str());
    }
    if (!notes.error().empty()) {
        std::printf("MIDI: %s\n", notes.error().c_str());
    }
    for (const auto &p : notes.list()) {
        std::printf("MIDI port %s  %s\n", p.identity.c_str(), p.where.c_str());
    }
    return 0;
}

// Why the service, which reads its devices through the groups input and
// audio, cannot read NODE, or "".
std::string unreadable_by(const std::string &node, const char *group)
{
    struct stat st = {};
    if (stat(node.c_str(), &st) != 0) {
        return std::strerror(errno);
    }
    struct group entry = {};
    struct group *g = nullptr;
    std::array<char, 4096> buffer{};
    const bool grouped =
        getgrnam_r(group, &entry, buffer.data(), buffer.size(), &g) == 0 && g != nullptr;
    const bool readable = (st.st_mode & S_IROTH) != 0 ||
                          (grouped && st.st_gid == g->gr_gid && (st.st_mode & S_IRGRP) != 0);
    return readable ? "" : std::string("not readable by the group ") + group;
}

// The devices or ports among PRESENT that serve B, by where they are.
std::string serving(const triggers::binding &b, const std::vector<triggers::present> &present)
{
    std::string found;
    for (const auto &p : present) {
        const bool serves =
            b.kind == triggers::control::key
                ? matches(b.device, p.input) && (!b.device.any || triggers::has_key(p.keys, b.code))
                : matches(b.port, p.port);
        if (serves) {
            found += (found.empty() ? "" : ", ") + p.where;
        }
    }
    return found.empty() ? "none present" : found;
}

// Each problem in the way of the bindings of C, with the one thing that
// fixes it, for the system service where SERVICE, else for this user; how
// many there are.
int problems(const triggers::configuration &c, bool service, const triggers::inputs &keys,
             const std::vector<triggers::present> &devices, const triggers::midi &notes)
{
    int count = 0;
    const auto problem = [&](const std::string &what, const std::string &why, const char *fix) {
        std::printf("%s: %s: %s\n", what.c_str(), why.c_str(), fix);
        ++count;
    };
    if (!keys.error().empty() && !of(c, true).empty()) {
        problem("input devices", keys.error(), "run it where udev runs, as a booted system has it");
    }
    for (const auto &p : devices) {
        const std::string why = service ? unreadable_by(p.where, "input") : p.problem;
        if (!why.empty()) {
            problem(
                p.where + ", " + p.identity, "cannot be opened: " + why,
                service
                    ? "udev's rules give input devices to the group input: see what changed them"
                    : join_input);
        }
    }
    if (of(c, false).empty()) {
        return count;
    }
    const std::string why =
        service && notes.error().empty() ? unreadable_by("/dev/snd/seq", "audio") : notes.error();
    if (access("/dev/snd/seq", F_OK) != 0) {
        problem("MIDI", why,
                "sudo modprobe snd-seq, and for the boots to come: echo snd-seq | sudo tee "
                "/etc/modules-load.d/korvu-scene.conf");
    } else if (!why.empty()) {
        problem("MIDI", why,
                service ? "udev's rules give /dev/snd/seq to the group audio: see what changed them"
                        : join_audio);
    }
    return count;
}

// Each binding and the devices or ports present that serve it, and every
// problem in the way: for the system service where FILE is the system's,
// else for this user.
int status(const std::string &file)
{
    triggers::configuration c;
    if (!load(file, c)) {
        return 1;
    }
    const triggers::inputs keys;
    const triggers::midi notes;
    const auto devices = keys.list();
    const auto ports = notes.list();
    for (const triggers::binding &b : c.bindings) {
        std::printf("scene %d: %s: %s\n", b.scene, triggers::describe(b).c_str(),
                    serving(b, b.kind == triggers::control::key ? devices : ports).c_str());
    }
    return problems(c, file.rfind("/etc/", 0) == 0, keys, devices, notes) == 0 ? 0 : 1;
}

// TEXT in double quotes, as the configuration reads it.
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// What a learned binding names its device or port by: enough to single it
// out among those present, no more.
std::string learned_on(const triggers::sourced &s, const std::vector<triggers::present> &present)
{
    const auto count = [&](auto same) {
        return std::count_if(present.begin(), present.end(), same);
    };
    if (s.e.kind != triggers::control::key) {
        const bool alone =
            count([&](const triggers::present &p) { return p.port.client == s.port.client; }) <= 1;
        return quoted(alone ? s.port.client : s.port.client + ":" + s.port.port);
    }
    std::array<char, 10> id{};
    std::snprintf(id.data(), id.size(), "%04x:%04x", s.input.vendor, s.input.product);
    const auto same_id = [&](const triggers::present &p) {
        return p.input.vendor == s.input.vendor && p.input.product == s.input.product;
    };
    if (count(same_id) <= 1) {
        return id.data();
    }
    if (!s.input.phys.empty() && count([&](const triggers::present &p) {
                                     return same_id(p) && p.input.phys == s.input.phys;
                                 }) == 1) {
        return std::string(id.data()) + " at " + s.input.phys;
    }
    if (count([&](const triggers::present &p) {
            return same_id(p) && p.input.name == s.input.name;
        }) == 1) {
        return std::string(id.data()) + " named " + quoted(s.input.name);
    }
    return id.data();
}

// Writes TEXT over FILE whole: beside it, flushed, renamed over it.
bool write_whole(const std::string &file, std::string_view text)
{
    const auto [dir, name] = split_path(file);
    const std::string next = dir + "/." + name + "." + me + "-new";
    struct stat st = {};
    const mode_t mode = stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    const int fd = open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              fchmod(fd, mode) == 0 && fsync(fd) == 0;
    const int saved = errno;
    if (fd >= 0) {
        ok = close(fd) == 0 && ok;
    }
    if (!ok || rename(next.c_str(), file.c_str()) != 0) {
        std::fprintf(stderr, "%s: %s: nothing learned\n", file.c_str(),
                     std::strerror(ok ? errno : saved));
        unlink(next.c_str());
        return false;
    }
    const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        fsync(d);
        close(d);
    }
    return true;
}

// The first press on any device or port within the time learn gives, or
// none where that passes or STOPPED comes first.
std::optional<triggers::sourced> first_press(service &on, int stop, bool &stopped)
{
    triggers::presses presses;
    const std::int64_t until = triggers::now_ms() + std::int64_t{learn_seconds} * 1000;
    for (;;) {
        const std::int64_t left = until - triggers::now_ms();
        std::vector<pollfd> fds = {{stop, POLLIN, 0}};
        on.fds(fds);
        if (left <= 0 || poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) {
            return std::nullopt;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            stopped = true;
            return std::nullopt;
        }
        for (const triggers::sourced &s : on.events(fds, 1)) {
            // Whatever the control, a press as the service would take it.
            triggers::binding any;
            any.kind = s.e.kind;
            any.code = s.e.code;
            any.debounce_ms = 0;
            if (presses.take(s.e, {any})) {
                return s;
            }
        }
    }
}

// The line that binds SCENE to the press S, naming its device or port
// among those present.
std::string learned_line(int scene, const triggers::sourced &s)
{
    std::string control;
    switch (s.e.kind) {
    case triggers::control::key:
        control = "key " + triggers::key_name(s.e.code);
        break;
    case triggers::control::note:
        control = "midi note " + std::to_string(s.e.code);
        break;
    case triggers::control::cc:
        control = "midi cc " + std::to_string(s.e.code);
        break;
    case triggers::control::program:
        control = "midi program " + std::to_string(s.e.code);
        break;
    }
    const triggers::inputs keys;
    const triggers::midi notes;
    return "scene " + std::to_string(scene) + " = " + control + " on " +
           learned_on(s, s.e.kind == triggers::control::key ? keys.list() : notes.list());
}

// The lines of C that bind S's control, which --replace takes out; where a
// line binds it to SCENE already, or to another without --replace, or
// binds other scenes too, says so and gives the status to end with.
std::optional<int> taken(const triggers::configuration &c, const triggers::sourced &s, int scene,
                         const std::string &file, const std::string &line, bool replace,
                         std::vector<int> &lines)
{
    for (const triggers::binding &b : c.bindings) {
        const bool same =
            b.kind == s.e.kind && b.code == s.e.code &&
            (b.kind == triggers::control::key
                 ? matches(b.device, s.input)
                 : matches(b.port, s.port) && (b.channel == 0 || b.channel == s.e.channel));
        if (!same) {
            continue;
        }
        if (b.scene == scene) {
            std::printf("%s: bound already, on %s:%d\n", line.c_str(), file.c_str(), b.line);
            return 0;
        }
        if (!replace) {
            std::fprintf(
                stderr, "%s: %s is bound to scene %d on %s:%d; --replace takes it for scene %d\n",
                line.c_str(), triggers::describe(b).c_str(), b.scene, file.c_str(), b.line, scene);
            return 1;
        }
        if (std::count_if(c.bindings.begin(), c.bindings.end(),
                          [&](const triggers::binding &o) { return o.line == b.line; }) > 1) {
            std::fprintf(stderr,
                         "%s:%d binds other scenes too: change it by hand: nothing learned\n",
                         file.c_str(), b.line);
            return 1;
        }
        lines.push_back(b.line);
    }
    return std::nullopt;
}

// TEXT without the LINES, by number, ending in a newline where not empty.
std::string without(const std::string &text, const std::vector<int> &lines)
{
    std::string kept;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (std::find(lines.begin(), lines.end(), ++number) == lines.end()) {
            kept += text.substr(at, next - at);
        }
        at = next;
    }
    if (!kept.empty() && kept.back() != '\n') {
        kept += '\n';
    }
    return kept;
}

// Waits for one press on any device or port, and binds SCENE to it in the
// configuration, which a running service then reads again.
int learn(const std::string &file, int scene, bool replace)
{
    triggers::configuration c;
    std::string text;
    const int why = read_file(file, text);
    if (why == 0) {
        c = triggers::parse(text, file);
        for (const std::string &e : c.errors) {
            std::fprintf(stderr, "%s\n", e.c_str());
        }
        if (!c.errors.empty()) {
            std::fprintf(stderr, "%s: mend the lines above first: nothing learned\n", file.c_str());
            return 1;
        }
    } else if (why != ENOENT) {
        std::fprintf(stderr, "%s: %s: nothing learned\n", file.c_str(), std::strerror(why));
        return 1;
    } else {
        text.clear();
    }
    if (const std::string failed = make_dirs(split_path(file).first); !failed.empty()) {
        std::fprintf(stderr, "%s: %s: nothing learned\n", failed.c_str(), std::strerror(errno));
        return 1;
    }
    // While the mark stands, a running service grabs nothing, so that the
    // pedal it serves reaches learn too.
    const std::string mark = learning_mark(file);
    if (learning_now(mark)) {
        std::fprintf(stderr, "%s: another learn runs: nothing learned\n", mark.c_str());
        return 1;
    }
    unlink(mark.c_str());
    const std::string pid = std::to_string(getpid()) + "\n";
    if (!write_whole(mark, pid)) {
        return 1;
    }
    const int stop = stop_signals();
    // Every device and port is read before the performer is asked to press.
    service on;
    on.quiet();
    on.learn(true);
    std::fprintf(stderr, "press what is to select scene %d, within %d seconds\n", scene,
                 learn_seconds);
    bool stopped = false;
    const auto pressed = first_press(on, stop, stopped);
    unlink(mark.c_str());
    if (!pressed) {
        std::fprintf(stderr,
                     stopped ? "stopped: nothing learned\n"
                             : "nothing was pressed within %d seconds: nothing learned\n",
                     learn_seconds);
        return 1;
    }
    const std::string line = learned_line(scene, *pressed);
    const triggers::configuration learned = triggers::parse(line, file);
    if (!learned.errors.empty() || learned.bindings.size() != 1) {
        std::fprintf(stderr, "%s: cannot be written as a binding: nothing learned\n", line.c_str());
        return 1;
    }
    std::vector<int> replaced;
    if (const auto ends = taken(c, *pressed, scene, file, line, replace, replaced)) {
        return *ends;
    }
    if (!write_whole(file, without(text, replaced) + line + "\n")) {
        return 1;
    }
    std::printf("%s: learned, in %s\n", line.c_str(), file.c_str());
    return 0;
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
        return learn(file, scene, replace);
    }
    return usage();
}
