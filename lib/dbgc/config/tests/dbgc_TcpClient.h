// A blocking loopback TCP client for the console tests: connect, write, and read until a text
// arrives or the connection ends, each bounded in time.
#ifndef DBGC_TCPCLIENT_H
#define DBGC_TCPCLIENT_H

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace dbgc_test {

class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient() { close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // 0 when connected, else the errno of the attempt (ECONNREFUSED when nothing listens).
    int connect(const char* address, unsigned short port) {
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0) return errno;
        sockaddr_in to;
        memset(&to, 0, sizeof to);
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        (void)inet_pton(AF_INET, address, &to.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            int e = errno;
            close();
            return e;
        }
        m_closed = false;
        return 0;
    }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_text.clear();
    }
    bool write(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads until everything received so far contains the text; false after limitMs or when the
    // peer closed first.
    bool readUntil(const std::string& text, int limitMs = 20000) {
        return readWhile([&] { return m_text.find(text) == std::string::npos; }, limitMs);
    }
    // Reads until the peer closes; false after limitMs.
    bool readUntilClosed(int limitMs = 20000) {
        readWhile([] { return true; }, limitMs);
        return m_closed;
    }
    // Reads what arrives within ms.
    void readFor(int ms) { readWhile([] { return true; }, ms); }
    // Everything received since the connection or the last take.
    std::string take() {
        std::string t;
        t.swap(m_text);
        return t;
    }
    const std::string& text() const { return m_text; }
    bool closed() const { return m_closed; }

private:
    template <class More> bool readWhile(More more, int limitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (more()) {
            if (m_closed || m_fd < 0) return false;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p = {m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[4096];
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                m_closed = true;
                return !more();
            }
            m_text.append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    int m_fd = -1;
    bool m_closed = true;
    std::string m_text;
};

}  // namespace dbgc_test

#endif  // DBGC_TCPCLIENT_H
