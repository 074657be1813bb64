// Runs a program built for another machine under its emulator, qemu-user,
// with the argument vector this launcher was given, argv[0] included, so
// that the program sees what it would see run directly. The tests reach it
// through KORVU_SCENE.
// Usage: KORVU_EMULATED=PROGRAM KORVU_QEMU=EMULATOR emulate [ARG...]

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

const char *setting(const char *name)
{
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        std::fprintf(stderr, "emulate: %s is not set\n", name);
        std::exit(127);
    }
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    const char *program = setting("KORVU_EMULATED");
    const char *qemu = setting("KORVU_QEMU");
    // qemu-user always gives the program an argv[0].
    if (argc < 1) {
        std::fprintf(stderr, "emulate: qemu-user cannot run a program with no argv[0]\n");
        return 127;
    }

    std::vector<const char *> args{qemu, "-0", argv[0], program};
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    execvp(qemu, const_cast<char *const *>(args.data()));
    std::fprintf(stderr, "emulate: %s: %s\n", qemu, std::strerror(errno));
    return 127;
}
