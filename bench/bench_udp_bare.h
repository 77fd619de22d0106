// A bare UDP echo on loopback with plain sockets and poll(): the yardstick of the socket benchmarks.
#ifndef BENCH_UDP_BARE_H
#define BENCH_UDP_BARE_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace bench_udp {

// A UDP socket bound to a free loopback port; -1 on failure.
inline int boundUdp(sockaddr_in* addr)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    memset(addr, 0, sizeof(*addr));
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(*addr);
    if (bind(s, (sockaddr*)addr, sizeof(*addr)) != 0 || getsockname(s, (sockaddr*)addr, &len) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// An echo thread on one socket and a client socket that waits for each reply in poll().
class BareEcho {
public:
    bool open()
    {
        m_server = boundUdp(&m_serverAddr);
        m_client = boundUdp(&m_clientAddr);
        if (m_server < 0 || m_client < 0 || socketpair(AF_UNIX, SOCK_DGRAM, 0, m_stop) != 0) return false;
        m_echo = std::thread([this] {
            pollfd fds[2] = {{m_server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            char buf[2048];
            for (;;) {
                if (poll(fds, 2, -1) < 0) continue;
                if (fds[1].revents) break;
                sockaddr_in from;
                socklen_t len = sizeof(from);
                ssize_t n = recvfrom(m_server, buf, sizeof(buf), 0, (sockaddr*)&from, &len);
                if (n > 0) (void)sendto(m_server, buf, (size_t)n, 0, (sockaddr*)&from, len);
            }
        });
        return true;
    }
    void roundTrip(const void* msg, size_t len)
    {
        char buf[2048];
        pollfd pfd = {m_client, POLLIN, 0};
        (void)sendto(m_client, msg, len, 0, (sockaddr*)&m_serverAddr, sizeof(m_serverAddr));
        while (poll(&pfd, 1, -1) < 0) {
        }
        (void)recv(m_client, buf, sizeof(buf), 0);
    }
    ~BareEcho()
    {
        if (m_echo.joinable()) {
            (void)write(m_stop[1], "x", 1);
            m_echo.join();
        }
        for (int fd : {m_server, m_client, m_stop[0], m_stop[1]})
            if (fd >= 0) close(fd);
    }

private:
    int m_server = -1, m_client = -1;
    int m_stop[2] = {-1, -1};
    sockaddr_in m_serverAddr, m_clientAddr;
    std::thread m_echo;
};

}  // namespace bench_udp

#endif  // BENCH_UDP_BARE_H
