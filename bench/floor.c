/* The least a process can do to select a scene: one sendto of the same 24
 * bytes to 127.0.0.1:4444, with no OSC library and no checks. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(void)
{
    static const char msg[24] = "/korvu/scene\0\0\0\0,i\0\0\0\0\0\5";
    struct sockaddr_in sa = {0};
    int fd = socket(AF_INET, SOCK_DGRAM, 0);

    sa.sin_family = AF_INET;
    sa.sin_port = htons(4444);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || sendto(fd, msg, sizeof msg, 0, (struct sockaddr *)&sa, sizeof sa) != sizeof msg)
        return 1;
    close(fd);
    return 0;
}
