/* From a key's press to the scene's datagram: what a desktop does on a
 * press, a fork and an exec of the command bound to the key, timed until
 * the datagram arrives at a listener on 127.0.0.1:4444, and until the
 * command has ended. The commands take turns, so that the machine's load
 * falls on all alike. Then all again, beside SOCKETS more UDP sockets of
 * this network namespace, as a busy machine has.
 * Usage: press RUNS SOCKETS COMMAND... (each COMMAND one word, run with
 * the scene, 5) */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double now_ms(void)
{
    struct timespec t;
    timespec_get(&t, TIME_UTC);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int by_value(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double percentile(double *v, long n, double p)
{
    qsort(v, (size_t)n, sizeof *v, by_value);
    return v[(long)(p * (double)(n - 1) + 0.5)];
}

/* One press: the time to the datagram and to the command's end, in ms;
 * -1 where no datagram came within a second. */
static void press(int rx, char *command, double *to_datagram, double *to_end)
{
    char scene[] = "5";
    char *argv[] = {command, scene, NULL};
    char buffer[64];
    struct pollfd p = {rx, POLLIN, 0};
    int status;
    pid_t pid;
    const double start = now_ms();

    *to_datagram = -1;
    if (posix_spawn(&pid, command, NULL, NULL, argv, environ) != 0) {
        perror(command);
        exit(1);
    }
    if (poll(&p, 1, 1000) == 1 && recv(rx, buffer, sizeof buffer, 0) == 24)
        *to_datagram = now_ms() - start;
    waitpid(pid, &status, 0);
    *to_end = now_ms() - start;
}

/* RUNS presses of each command, the order turning each round. */
static void rounds(int rx, long runs, long commands, char **command, double *datagram, double *end)
{
    long i, c;
    for (i = 0; i < runs; i++)
        for (c = 0; c < commands; c++) {
            const long k = (c + i) % commands;
            press(rx, command[k], &datagram[k * runs + i], &end[k * runs + i]);
        }
}

int main(int argc, char *argv[])
{
    struct sockaddr_in sa = {0};
    long runs, commands, i, c;
    int sockets, rx;
    double *datagram, *end;

    if (argc < 4 || (runs = strtol(argv[1], NULL, 10)) < 10 ||
        (sockets = (int)strtol(argv[2], NULL, 10)) < 0 || sockets > 1000000) {
        fputs("usage: press RUNS SOCKETS COMMAND...\n", stderr);
        return 2;
    }
    commands = argc - 3;
    rx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(4444);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (rx < 0 || bind(rx, (struct sockaddr *)&sa, sizeof sa) != 0) {
        perror("press: listening on 127.0.0.1:4444");
        if (rx >= 0)
            close(rx);
        return 1;
    }
    datagram = calloc((size_t)runs * (size_t)commands * 2, sizeof *datagram);
    end = calloc((size_t)runs * (size_t)commands * 2, sizeof *end);
    if (datagram == NULL || end == NULL) {
        perror("press");
        free(datagram);
        free(end);
        close(rx);
        return 1;
    }
    rounds(rx, runs, commands, argv + 3, datagram, end);
    if (sockets > 0) {
        struct rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        /* As many as this process may hold, where that is fewer. */
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < (rlim_t)sockets + 64)
            sockets = limit.rlim_cur > 64 ? (int)(limit.rlim_cur - 64) : 0;
        sa.sin_port = 0;
        for (i = 0; i < sockets; i++) {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd < 0 || bind(fd, (struct sockaddr *)&sa, sizeof sa) != 0) {
                perror("press: another socket");
                free(datagram);
                free(end);
                close(rx);
                return 1;
            }
        }
        rounds(rx, runs, commands, argv + 3, datagram + commands * runs, end + commands * runs);
    }
    printf("%-36s %10s %10s %10s %10s\n", "per press (ms)", "datagram", "p99", "end", "p99");
    for (c = 0; c < (sockets > 0 ? 2 : 1) * commands; c++) {
        const char *command = argv[3 + c % commands];
        const char *base = strrchr(command, '/') ? strrchr(command, '/') + 1 : command;
        long lost = 0;
        for (i = 0; i < runs; i++)
            lost += datagram[c * runs + i] < 0;
        if (c < commands)
            printf("%-36s", base);
        else
            printf("%-13s beside %5d sockets  ", base, sockets);
        if (lost) {
            printf(" %ld of %ld datagrams lost\n", lost, runs);
            continue;
        }
        printf(" %10.3f %10.3f %10.3f %10.3f\n", percentile(&datagram[c * runs], runs, 0.5),
               percentile(&datagram[c * runs], runs, 0.99), percentile(&end[c * runs], runs, 0.5),
               percentile(&end[c * runs], runs, 0.99));
    }
    free(datagram);
    free(end);
    close(rx);
    return 0;
}
