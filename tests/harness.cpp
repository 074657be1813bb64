/*
 * Runs programs as child processes, collects their exit status and output, and listens on loopback
 * UDP for what they send. run_tool puts the tool's path in front and hands over to run, which
 * forks, sets up the child, execs, then drains both output pipes before it reaps. Namespaces take
 * two passes: a throwaway child tries the change first, and only if that works does isolate make
 * it in the process itself; otherwise isolate waits for a turn on the port. isolate has to come
 * before a listener is made, since a socket stays in the namespace it was created in.
 */
#include "harness.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <cstddef>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/un.h>
#endif

// POSIX has a program declare it; glibc declares it too, under _GNU_SOURCE.
extern char **environ; // NOLINT(readability-redundant-declaration)

namespace harness {

std::string tool()
{
    // Set but empty counts as unset, so KORVU_SCENE= still runs the path compiled in.
    const char *env = std::getenv("KORVU_SCENE");
    return env != nullptr && *env != '\0' ? env : KORVU_SCENE_PATH;
}

bool emulated()
{
    const char *env = std::getenv("KORVU_EMULATED");
    return env != nullptr && *env != '\0';
}

namespace {

// Async-signal-safe, for the child between fork and exec.
[[noreturn]] void child_fail(const char *what, const char *reason)
{
    (void)!write(2, what, std::strlen(what));
    (void)!write(2, ": ", 2);
    (void)!write(2, reason, std::strlen(reason));
    (void)!write(2, "\n", 1);
    // _exit, not exit: the child holds copies of the parent's stdio buffers and exit handlers,
    // which must not run twice. In run, the 127 comes back as result.status.
    _exit(127);
}

// A pipe whose ends no child keeps past exec.
int cloexec_pipe(int p[2])
{
    if (pipe(p) != 0)
        return -1;
    if (fcntl(p[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(p[1], F_SETFD, FD_CLOEXEC) != 0) {
        // close may overwrite errno, and callers report the reason from it.
        const int e = errno;
        close(p[0]);
        close(p[1]);
        errno = e;
        return -1;
    }
    return 0;
}

#ifdef __linux__
bool write_text(const char *path, const std::string &text)
{
    // No O_CREAT: the file must already exist, as the /proc entries do. The text goes out in a
    // single write, which the kernel's id maps require, so a short write counts as failure rather
    // than being continued.
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return whole;
}
#endif

std::string plan(const std::string &unavailable)
{
    if (unavailable.empty())
        return "each test process has a network namespace and loopback of its own, so the "
               "machine's UDP port 4444 is left alone and the tests may run in parallel";
    return "no network namespace (" + unavailable +
           "), so the tests use the machine's UDP port 4444, one test process at a time, and "
           "nothing else may hold that port while they run";
}

// Held until the process ends: one test process at a time on the port 4444
// of this network. On Linux the turn is a name in the network namespace's
// own abstract socket names, so it belongs to exactly the loopback whose
// port it guards, and goes with the process however it ends; elsewhere, a
// lock by name in /tmp, where every user's tests meet.
void wait_for_port()
{
#ifdef __linux__
    constexpr char name[] = "korvu-scene-tests-udp-4444";
    // Left open on purpose: closing it would give up the turn. Close-on-exec keeps a program
    // started later from holding the turn after this process is gone.
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // sun_path[0] stays zero, which marks the name as abstract. The 26 characters follow it
    // without their terminator, so the length is 1 + 26 = sizeof name; every byte counted is part
    // of the name, and all processes must agree on it.
    std::memcpy(sa.sun_path + 1, name, sizeof name - 1);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + sizeof name);
    const timespec pause{0, 50L * 1000 * 1000};
    int why = fd < 0 ? errno : 0;
    // bind cannot wait for a name, so a taken one is tried again every 50 ms. Another error ends
    // the loop, and the tests go on without a turn.
    while (why == 0 && bind(fd, reinterpret_cast<sockaddr *>(&sa), size) != 0) {
        if (errno != EADDRINUSE)
            why = errno;
        else
            nanosleep(&pause, nullptr);
    }
    if (why != 0)
        std::fprintf(stderr, "cannot take the turn @%s (%s): not waiting for other tests\n", name,
                     std::strerror(why));
#else
    constexpr const char *lock = "/tmp/korvu-scene-tests-udp-4444.lock";
    // An existing file is opened first, then one is created exclusively, and if another process
    // created it in between, that one is opened. Read-only access is enough for flock, so a file
    // made by another user with mode 0644 still serves.
    int fd = open(lock, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT)
        fd = open(lock, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST)
        fd = open(lock, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    int locked;
    while ((locked = fd < 0 ? -1 : flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0)
        std::fprintf(stderr, "cannot lock %s (%s): not waiting for other tests\n", lock,
                     std::strerror(errno));
#endif
}

// Why this process cannot have a loopback of its own; empty when it can.
std::string private_loopback_unavailable()
{
    const char *forced = std::getenv("KORVU_NO_NETNS");
    if (forced != nullptr && *forced != '\0')
        return "KORVU_NO_NETNS is set";
    return netns_unavailable(true);
}

} // namespace

#ifdef __linux__
// In a new user namespace as well where this process has no right to make
// a network namespace alone, with the same user and group inside as outside.
std::string enter_netns(bool loopback_up)
{
    // Read before unshare: inside a new user namespace with no map yet, these calls would give the
    // overflow id instead.
    const std::string uid = std::to_string(geteuid());
    const std::string gid = std::to_string(getegid());
    if (unshare(CLONE_NEWNET) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return std::string("unshare: ") + std::strerror(errno);
        // An unprivileged process may write gid_map only after setgroups is denied. The result is
        // not checked here, as a refusal that matters shows up when gid_map is written.
        write_text("/proc/self/setgroups", "deny");
        // Each map reads inside id, outside id, count: for user 1000, "1000 1000 1" maps that one
        // id to itself.
        if (!write_text("/proc/self/uid_map", uid + " " + uid + " 1") ||
            !write_text("/proc/self/gid_map", gid + " " + gid + " 1"))
            return std::string("user namespace id map: ") + std::strerror(errno);
    }
    return loopback_up ? bring_loopback_up() : std::string();
}

std::string bring_loopback_up()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return std::string("socket: ") + std::strerror(errno);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first and IFF_UP is added to them, so the others are kept when they are
    // written back.
    bool up = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (up) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        up = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    const int e = errno;
    close(fd);
    return up ? std::string() : std::string("bringing loopback up: ") + std::strerror(e);
}
#else
std::string enter_netns(bool)
{
    return "network namespaces are Linux's";
}

std::string bring_loopback_up()
{
    return "network namespaces are Linux's";
}
#endif

std::string network_plan()
{
    return plan(private_loopback_unavailable());
}

// The probe comes first because a failed enter_netns cannot be undone: falling back to the
// machine's port is possible only while this process is still untouched.
std::string isolate()
{
    const std::string unavailable = private_loopback_unavailable();
    if (!unavailable.empty()) {
        wait_for_port();
        return plan(unavailable);
    }
    const std::string failed = enter_netns(true);
    if (!failed.empty()) {
        std::fprintf(stderr, "cannot make the network namespace a moment ago made: %s\n",
                     failed.c_str());
        // Past the probe there is no way back to the shared port, as the process may already be
        // half inside a namespace.
        std::exit(1);
    }
    return plan(unavailable);
}

result run(const std::vector<std::string> &argv, const options &opt)
{
    // exec takes its vectors as char *const[]: the strings are not written.
    const auto unconst = [](const std::string &text) { return const_cast<char *>(text.c_str()); };
    // The extra element stays null and ends the list for exec. The pointers borrow from argv and
    // opt, which outlive the fork.
    std::vector<char *> args(argv.size() + 1, nullptr);
    std::transform(argv.begin(), argv.end(), args.begin(), unconst);
    // An added entry replaces one of the same name.
    std::vector<char *> envp;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // Names are compared with their '=' included, so adding LD_PRELOAD=x replaces LD_PRELOAD=y
        // but leaves LD_PRELOAD_2=y alone.
        const auto named = [&](const std::string &add) {
            return add.compare(0, add.find('=') + 1, entry, 0, entry.find('=') + 1) == 0;
        };
        if (std::none_of(opt.env.begin(), opt.env.end(), named))
            envp.push_back(*e);
    }
    std::transform(opt.env.begin(), opt.env.end(), std::back_inserter(envp), unconst);
    envp.push_back(nullptr);
    const std::string program = opt.program.empty() ? tool() : opt.program;

    int out[2];
    int err[2];
    if (cloexec_pipe(out) != 0 || cloexec_pipe(err) != 0) {
        std::perror("pipe");
        std::abort();
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::abort();
    }
    if (pid == 0) {
        // Done before the redirection, so a failure here is written to the parent's own standard
        // error and not into result.err.
        if (opt.netns) {
            const std::string why = enter_netns(false);
            if (!why.empty())
                child_fail("network namespace", why.c_str());
        }
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        // The copies dup2 makes at 0, 1 and 2 lack close-on-exec and survive into the program,
        // while the originals vanish at exec.
        if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0)
            child_fail("redirect", std::strerror(errno));
        // Comes after the redirection, which would otherwise fill these descriptors again. With 2
        // closed, a later child_fail shows only as status 127.
        for (int fd : opt.closed)
            close(fd);
        if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0)
            child_fail("chdir", std::strerror(errno));
        execve(program.c_str(), args.data(), envp.data());
        child_fail("execve", std::strerror(errno));
    }
    // While the parent holds a write end, its reads would never see end of file.
    close(out[1]);
    close(err[1]);

    result r;
    // Both pipes are watched at once: reading one to its end first could block for ever if the
    // child filled the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sink[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("poll");
            std::abort();
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sink[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips a negative descriptor. The loop ends once both pipes have no writer
                // left, so a descendant that keeps one open prolongs the run.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    // Reaped only after draining, since a child stuck on a full pipe would never exit.
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(ws))
        r.status = WEXITSTATUS(ws);
    else if (WIFSIGNALED(ws))
        r.signal = WTERMSIG(ws);
    return r;
}

result run_tool(const std::vector<std::string> &args, const options &opt)
{
    std::vector<std::string> argv{tool()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, opt);
}

std::string tried_in_child(const std::function<std::string()> &attempt)
{
    int p[2];
    if (cloexec_pipe(p) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    const pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        const std::string why = attempt();
        (void)!write(p[1], why.data(), why.size());
        _exit(0);
    }
    close(p[1]);
    std::string why;
    char buf[256];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        why.append(buf, static_cast<size_t>(n > 0 ? n : 0));
    close(p[0]);
    int ws = 0;
    if (pid < 0 || waitpid(pid, &ws, 0) < 0)
        return std::string("fork: ") + std::strerror(errno);
    // A child that died early may have written nothing, which would otherwise read as success.
    if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0)
        return "the probe did not finish";
    return why;
}

std::string netns_unavailable(bool loopback_up)
{
    // A child tries, since a namespace half made cannot be left again.
    return tried_in_child([loopback_up] { return enter_netns(loopback_up); });
}

std::string preloadable(const std::string &library)
{
    // The loader takes such a path as it is, so no link is needed.
    if (library.find_first_of(" \t\n:") == std::string::npos)
        return library;
    // One directory for the process, made on first use.
    static const struct links {
        std::string dir;
        links()
        {
            // mkdtemp overwrites the X's in place, hence a writable string and not a literal.
            std::string name = "/tmp/korvu-scene-preload-XXXXXX";
            if (mkdtemp(name.data()) != nullptr)
                dir = name;
        }
        ~links()
        {
            std::error_code ignored;
            if (!dir.empty())
                std::filesystem::remove_all(dir, ignored);
        }
    } made;
    if (made.dir.empty()) {
        std::fprintf(stderr, "cannot make a directory under /tmp for %s: %s\n", library.c_str(),
                     std::strerror(errno));
        std::abort();
    }
    const std::filesystem::path link =
        std::filesystem::path(made.dir) / std::filesystem::path(library).filename();
    std::error_code failed;
    // A second call for the same library finds its link and reuses it.
    if (!std::filesystem::exists(link, failed))
        std::filesystem::create_symlink(library, link, failed);
    if (failed) {
        std::fprintf(stderr, "cannot link %s to %s: %s\n", link.c_str(), library.c_str(),
                     failed.message().c_str());
        std::abort();
    }
    return link.string();
}

std::string datagram(std::int32_t scene)
{
    // The explicit length keeps the embedded zeros, where a plain literal would stop at the first.
    // The address is 12 bytes padded to 16 and the type tag 2 padded to 4, as OSC aligns to four:
    // 20 in all.
    std::string d("/korvu/scene\0\0\0\0,i\0\0", 20);
    const auto v = static_cast<std::uint32_t>(scene);
    // Big-endian, highest byte first: scene 258 gives 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        d.push_back(static_cast<char>((v >> shift) & 0xffu));
    return d;
}

std::string hex(const std::string &bytes)
{
    std::string s;
    // unsigned char matters: a signed 0xff would be widened and print as ffffffff. The backslash
    // is escaped too, as \x5c, so an escape cannot be confused with literal text.
    for (unsigned char c : bytes) {
        char buf[8];
        if (c >= 0x20 && c < 0x7f && c != '\\')
            std::snprintf(buf, sizeof buf, "%c", c);
        else
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
        s += buf;
    }
    return s;
}

scratch::scratch()
{
    std::string name = ::testing::TempDir() + "korvu-scene-test-XXXXXX";
    if (mkdtemp(name.data()) == nullptr)
        error_ = "mkdtemp " + name + ": " + std::strerror(errno);
    else
        path_ = name;
}

scratch::~scratch()
{
    std::error_code ignored;
    // The error_code form does not throw on a filesystem error, which would end the program if it
    // left a destructor.
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

// A constructor has no result to return, so failure is left in error_, which port_test checks in
// SetUp before a test body runs.
listener::listener()
{
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0 || fcntl(fd_, F_SETFD, FD_CLOEXEC) != 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        const int e = errno;
        error_ = "cannot listen on UDP 127.0.0.1:" + std::to_string(port) + ": " +
                 std::strerror(e) +
                 (e == EADDRINUSE ? " (another program holds port 4444: stop it, "
                                    "an oscdump 4444 or a running korvu, and run again)"
                                  : "");
        close(fd_);
        // Keeps the destructor from closing the same number again, which by then could belong to
        // another file.
        fd_ = -1;
    }
}

listener::~listener()
{
    if (fd_ >= 0)
        close(fd_);
}

// Empty on timeout and on error alike; a datagram of zero bytes comes back as an empty string
// instead. A signal restarts the full wait, and a datagram over 2048 bytes is cut to that size.
std::optional<std::string> listener::receive(int wait_ms)
{
    pollfd p{fd_, POLLIN, 0};
    int n;
    while ((n = poll(&p, 1, wait_ms)) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        return std::nullopt;
    char buf[2048];
    const ssize_t got = recv(fd_, buf, sizeof buf, 0);
    if (got < 0)
        return std::nullopt;
    return std::string(buf, static_cast<size_t>(got));
}

} // namespace harness
