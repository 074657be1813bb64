// Input devices: keyboards, keypads and pedals, found through udev as they
// come and go, and read through evdev. A device that a binding names by its
// id is grabbed, so that its keys reach no window and no console; one read
// for a binding on any is read beside the rest; one no binding names is
// never opened.
#pragma once

#include "sources.hpp"

#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

struct udev;
struct udev_monitor;
struct udev_device;

namespace triggers {

class inputs {
  public:
    // Watches udev for devices that come and go; where udev cannot be
    // reached, says why in ERROR.
    inputs();
    ~inputs();
    inputs(const inputs &) = delete;
    inputs &operator=(const inputs &) = delete;
    inputs(inputs &&) = delete;
    inputs &operator=(inputs &&) = delete;

    [[nodiscard]] const std::string &error() const
    {
        return error_;
    }
    // Serves KEYS, the key bindings: opens each device present that they
    // name, closes each they no longer do. Logs what it opens and why it
    // cannot.
    void serve(const std::vector<binding> &keys);
    // While LEARNING, every device with keys is read, none grabbed, so that
    // learn sees what the service would take.
    void release_grabs(bool learning);
    // Says nothing of the devices it reads, as learn does.
    void quiet()
    {
        quiet_ = true;
    }
    // The descriptors to wait on.
    void fds(std::vector<pollfd> &out) const;
    // Reads what is ready on FD, adding the presses' events to OUT.
    void readable(int fd, std::vector<sourced> &out);

    // Every input device with keys present now.
    [[nodiscard]] std::vector<present> list() const;

  private:
    struct device;
    template <class each> void event_devices(each f) const;
    void consider(udev_device *d, std::unique_ptr<device> open);
    bool serves(device &dev) const;
    static void grab_as(device &dev, bool grab);
    void forget(const std::string &node);

    udev *udev_ = nullptr;
    udev_monitor *monitor_ = nullptr;
    std::string error_;
    std::vector<binding> keys_;
    bool learning_ = false;
    bool quiet_ = false;
    std::map<std::string, std::unique_ptr<device>> open_; // by device node
};

} // namespace triggers
