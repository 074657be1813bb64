// Another reader of an event device, as a console or a desktop is: writes
// "key CODE VALUE" for each key event it reads from NODE, after a first
// line, "reading". Usage: vm-reader NODE
#include <cstdio>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const int fd = argc == 2 ? open(argv[1], O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        std::perror("vm-reader");
        return 1;
    }
    std::printf("reading\n");
    std::fflush(stdout);
    input_event ev{};
    while (read(fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev)) {
        if (ev.type == EV_KEY) {
            std::printf("key %d %d\n", ev.code, ev.value);
            std::fflush(stdout);
        }
    }
    return 0;
}
