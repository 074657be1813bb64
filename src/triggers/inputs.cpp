#include "inputs.hpp"

#include "bindings.hpp"
#include "presses.hpp"
#include "sources.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libudev.h>
#include <linux/input-event-codes.h>
#include <linux/input.h>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace triggers {

unique_fd::~unique_fd()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::int64_t now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

namespace {

// What one readiness reads at most from one device, so that a device that
// floods events leaves the others their turn.
constexpr int events_per_turn = 64;

std::string attribute(udev_device *d, const char *name)
{
    const char *v = udev_device_get_sysattr_value(d, name);
    return v == nullptr ? std::string() : std::string(v);
}

std::uint16_t hex_attribute(udev_device *d, const char *name)
{
    return static_cast<std::uint16_t>(std::strtoul(attribute(d, name).c_str(), nullptr, 16));
}

} // namespace

bool has_key(const std::string &bitmap, int code)
{
    std::vector<unsigned long> words;
    const char *p = bitmap.c_str();
    while (*p != '\0') {
        char *end = nullptr;
        words.push_back(std::strtoul(p, &end, 16));
        if (end == p) {
            break;
        }
        p = end;
    }
    constexpr int bits = static_cast<int>(sizeof(unsigned long) * CHAR_BIT);
    const auto index = static_cast<std::size_t>(code / bits);
    if (index >= words.size()) {
        return false;
    }
    return ((words[words.size() - 1 - index] >> static_cast<unsigned>(code % bits)) & 1UL) != 0;
}

namespace {

bool has_any_key(const std::string &bitmap)
{
    return bitmap.find_first_not_of("0 \n") != std::string::npos;
}

// A device's identity, as a binding names it.
std::string identity_of(const input_identity &id)
{
    std::array<char, 10> ids{};
    std::snprintf(ids.data(), ids.size(), "%04x:%04x", id.vendor, id.product);
    return std::string(ids.data()) + " at " + (id.phys.empty() ? "-" : id.phys) + " named \"" +
           id.name + "\"";
}

// Opens the event device NODE, its presses timed as the kernel took them,
// on a clock that only goes forward.
int open_device(const char *node)
{
    const int fd = open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int clock = CLOCK_MONOTONIC;
    if (fd >= 0) {
        ioctl(fd, EVIOCSCLOCKID, &clock);
    }
    return fd;
}

} // namespace

struct inputs::device {
    std::unique_ptr<unique_fd> fd;
    std::string node;
    input_identity id;
    std::string bitmap;
    bool grabbed = false;
    bool learning = false;
    std::vector<binding> candidates;
};

inputs::inputs() : udev_(udev_new())
{
    if (udev_ == nullptr) {
        error_ = "udev cannot be reached";
        return;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        error_ = std::string("udev's events cannot be watched: ") + std::strerror(errno);
    }
}

inputs::~inputs()
{
    open_.clear();
    if (monitor_ != nullptr) {
        udev_monitor_unref(monitor_);
    }
    if (udev_ != nullptr) {
        udev_unref(udev_);
    }
}

// Every event device of the input subsystem present now, each as the
// udev device of its node and that of the input device it belongs to.
template <class each> void inputs::event_devices(each f) const
{
    if (udev_ == nullptr) {
        return;
    }
    udev_enumerate *e = udev_enumerate_new(udev_);
    udev_enumerate_add_match_subsystem(e, "input");
    udev_enumerate_scan_devices(e);
    for (udev_list_entry *entry = udev_enumerate_get_list_entry(e); entry != nullptr;
         entry = udev_list_entry_get_next(entry)) {
        udev_device *d = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
        const char *node = d == nullptr ? nullptr : udev_device_get_devnode(d);
        udev_device *parent =
            node == nullptr ? nullptr
                            : udev_device_get_parent_with_subsystem_devtype(d, "input", nullptr);
        if (parent != nullptr && std::strncmp(node, "/dev/input/event", 16) == 0) {
            f(d, parent);
        }
        if (d != nullptr) {
            udev_device_unref(d);
        }
    }
    udev_enumerate_unref(e);
}

// Serves the bindings anew: a device that stays open keeps its descriptor,
// and with it the presses already queued there, and is grabbed or let go
// where that changed; one no longer named is closed, one newly named
// opened.
void inputs::serve(const std::vector<binding> &keys)
{
    keys_ = keys;
    std::map<std::string, std::unique_ptr<device>> before;
    before.swap(open_);
    event_devices([&](udev_device *d, udev_device * /*parent*/) {
        const auto kept = before.find(udev_device_get_devnode(d));
        consider(d, kept == before.end() ? nullptr : std::move(kept->second));
    });
}

void inputs::release_grabs(bool learning)
{
    if (learning != learning_) {
        learning_ = learning;
        serve(keys_);
    }
}

// Takes the bindings that DEV serves as its candidates; whether one of them
// names it by its id, so that it is to be grabbed.
bool inputs::serves(device &dev) const
{
    bool named = false;
    for (const binding &b : keys_) {
        if (b.device.any ? has_key(dev.bitmap, b.code) : matches(b.device, dev.id)) {
            dev.candidates.push_back(b);
            named = named || !b.device.any;
        }
    }
    return named;
}

// Grabs DEV, or lets it go, as GRAB says, where it is not so already.
void inputs::grab_as(device &dev, bool grab)
{
    if (grab == dev.grabbed) {
        return;
    }
    if (ioctl(dev.fd->get(), EVIOCGRAB, grab ? 1 : 0) == 0) {
        dev.grabbed = grab;
    } else {
        std::fprintf(
            stderr,
            "%s, %s: cannot be taken for the scenes alone, and types where it is pressed: %s\n",
            dev.node.c_str(), identity_of(dev.id).c_str(), std::strerror(errno));
    }
}

// Opens D where a binding names it, or it has a key that one binds on any,
// or where learning; grabs it where one names it by its id, and learn does
// not run. OPEN is its device where it is open already.
void inputs::consider(udev_device *d, std::unique_ptr<device> open)
{
    const char *node = udev_device_get_devnode(d);
    udev_device *parent = udev_device_get_parent_with_subsystem_devtype(d, "input", nullptr);
    if (node == nullptr || std::strncmp(node, "/dev/input/event", 16) != 0 || parent == nullptr) {
        return;
    }
    auto dev = std::make_unique<device>();
    dev->node = node;
    dev->id = {hex_attribute(parent, "id/vendor"), hex_attribute(parent, "id/product"),
               attribute(parent, "phys"), attribute(parent, "name")};
    dev->bitmap = attribute(parent, "capabilities/key");
    const bool grab = serves(*dev) && !learning_;
    if (dev->candidates.empty() && !(learning_ && has_any_key(dev->bitmap))) {
        return;
    }
    const bool was_learning = open && open->learning;
    dev->learning = learning_;
    if (open) {
        dev->fd = std::move(open->fd);
        dev->grabbed = open->grabbed;
    } else {
        dev->fd = std::make_unique<unique_fd>(open_device(node));
        if (dev->fd->get() < 0) {
            std::fprintf(stderr, "cannot open %s, %s: %s\n", node, identity_of(dev->id).c_str(),
                         std::strerror(errno));
            return;
        }
    }
    grab_as(*dev, grab);
    // The service says how it reads each device, as that changes; learn
    // says what it learned, and nothing of the devices it reads.
    if (!quiet_ && (!open || was_learning != learning_ || open->grabbed != dev->grabbed)) {
        std::fprintf(stderr, "%s, %s: %s\n", node, identity_of(dev->id).c_str(),
                     learning_
                         ? "read to learn"
                         : (dev->grabbed ? "taken for the scenes" : "read beside its other uses"));
    }
    open_[dev->node] = std::move(dev);
}

void inputs::forget(const std::string &node)
{
    const auto found = open_.find(node);
    if (found != open_.end()) {
        std::fprintf(stderr, "%s, %s: gone\n", node.c_str(),
                     identity_of(found->second->id).c_str());
        open_.erase(found);
    }
}

void inputs::fds(std::vector<pollfd> &out) const
{
    if (monitor_ != nullptr) {
        out.push_back({udev_monitor_get_fd(monitor_), POLLIN, 0});
    }
    for (const auto &[node, dev] : open_) {
        out.push_back({dev->fd->get(), POLLIN, 0});
    }
}

void inputs::readable(int fd, std::vector<sourced> &out)
{
    if (monitor_ != nullptr && fd == udev_monitor_get_fd(monitor_)) {
        udev_device *d = udev_monitor_receive_device(monitor_);
        if (d == nullptr) {
            return;
        }
        const char *action = udev_device_get_action(d);
        const char *node = udev_device_get_devnode(d);
        if (action != nullptr && node != nullptr) {
            if (std::strcmp(action, "remove") == 0) {
                forget(node);
            } else if (std::strcmp(action, "add") == 0 && open_.count(node) == 0) {
                consider(d, nullptr);
            }
        }
        udev_device_unref(d);
        return;
    }
    for (auto &[node, dev] : open_) {
        if (dev->fd->get() != fd) {
            continue;
        }
        std::array<input_event, events_per_turn> events{};
        const ssize_t got = read(fd, events.data(), sizeof events);
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            // Unplugged mid-press: udev says so too, a moment later.
            forget(std::string(node));
            return;
        }
        for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(input_event)); ++i) {
            const input_event &ev = events.at(static_cast<std::size_t>(i));
            if (ev.type != EV_KEY) {
                continue;
            }
            sourced s;
            s.e = {
                control::key,
                ev.code,
                ev.value,
                0,
                node,
                static_cast<std::int64_t>(ev.input_event_sec) * 1000 + ev.input_event_usec / 1000};
            s.candidates = dev->candidates;
            s.from = node + ", " + identity_of(dev->id);
            s.input = dev->id;
            out.push_back(std::move(s));
        }
        return;
    }
}

std::vector<present> inputs::list() const
{
    std::vector<present> found;
    event_devices([&found](udev_device *d, udev_device *parent) {
        const std::string keys = attribute(parent, "capabilities/key");
        if (!has_any_key(keys)) {
            return;
        }
        present p;
        p.input = {hex_attribute(parent, "id/vendor"), hex_attribute(parent, "id/product"),
                   attribute(parent, "phys"), attribute(parent, "name")};
        p.identity = identity_of(p.input);
        p.where = udev_device_get_devnode(d);
        p.keys = keys;
        if (access(p.where.c_str(), R_OK) != 0) {
            p.problem = std::strerror(errno);
        }
        found.push_back(p);
    });
    return found;
}

} // namespace triggers
