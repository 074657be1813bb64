#include "inputs.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <libudev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

} // namespace

struct inputs::device {
    std::unique_ptr<unique_fd> fd;
    std::string node;
    input_identity id;
    std::string bitmap;
    bool grabbed = false;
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

void inputs::serve(const std::vector<binding> &keys)
{
    keys_ = keys;
    open_.clear();
    event_devices([this](udev_device *d, udev_device * /*parent*/) { consider(d); });
}

void inputs::release_grabs(bool learning)
{
    if (learning != learning_) {
        learning_ = learning;
        serve(keys_);
    }
}

// Opens D where a binding names it, or it has a key that one binds on any;
// grabs it where one names it by its id.
void inputs::consider(udev_device *d)
{
    const char *node = udev_device_get_devnode(d);
    if (node == nullptr || std::strncmp(node, "/dev/input/event", 16) != 0) {
        return;
    }
    udev_device *parent = udev_device_get_parent_with_subsystem_devtype(d, "input", nullptr);
    if (parent == nullptr) {
        return;
    }
    auto dev = std::make_unique<device>();
    dev->node = node;
    dev->id = {hex_attribute(parent, "id/vendor"), hex_attribute(parent, "id/product"),
               attribute(parent, "phys"), attribute(parent, "name")};
    dev->bitmap = attribute(parent, "capabilities/key");
    bool grab = false;
    for (const binding &b : keys_) {
        if (b.device.any ? has_key(dev->bitmap, b.code) : matches(b.device, dev->id)) {
            dev->candidates.push_back(b);
            grab = grab || !b.device.any;
        }
    }
    if (dev->candidates.empty() && !(learning_ && has_any_key(dev->bitmap))) {
        return;
    }
    dev->fd = std::make_unique<unique_fd>(open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (dev->fd->get() < 0) {
        std::fprintf(stderr, "cannot open %s, %s: %s\n", node, identity_of(dev->id).c_str(),
                     std::strerror(errno));
        return;
    }
    // Presses are timed as the kernel took them, on a clock that only goes
    // forward.
    int clock = CLOCK_MONOTONIC;
    ioctl(dev->fd->get(), EVIOCSCLOCKID, &clock);
    if (grab && !learning_) {
        if (ioctl(dev->fd->get(), EVIOCGRAB, 1) == 0) {
            dev->grabbed = true;
        } else {
            std::fprintf(
                stderr,
                "%s, %s: cannot be taken for the scenes alone, and types where it is pressed: %s\n",
                node, identity_of(dev->id).c_str(), std::strerror(errno));
        }
    }
    std::fprintf(stderr, "%s, %s: %s\n", node, identity_of(dev->id).c_str(),
                 learning_
                     ? "read to learn"
                     : (dev->grabbed ? "taken for the scenes" : "read beside its other uses"));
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
                consider(d);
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
