// Linked into a stand-in of the scene core, this sends one scene message to
// 127.0.0.1:4444 as the program starts, whatever its arguments, as a
// faulty change might. CI runs the suite against that build: what the
// suite runs must reach a loopback of its own, never the one it was
// started on.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// "/korvu/scene" ",i" 1, as OSC 1.0 lays it out.
constexpr unsigned char message[24] = {'/', 'k', 'o', 'r', 'v', 'u', '/', 's', 'c', 'e', 'n', 'e',
                                       0,   0,   0,   0,   ',', 'i', 0,   0,   0,   0,   0,   1};

[[maybe_unused]] const bool sent = [] {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(4444);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = sendto(fd, message, sizeof message, 0, reinterpret_cast<sockaddr *>(&to),
                           sizeof to) == sizeof message;
    close(fd);
    return ok;
}();

} // namespace
