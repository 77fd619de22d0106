// A stand-in player for tests: a loopback TCP listener that takes one connection, records the
// commands it reads with its own strict reader, and sends notifications or raw bytes back.
#ifndef KPCP_FAKEPLAYER_H
#define KPCP_FAKEPLAYER_H

#include "kpcp_TestOsc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace kpcp_test {

// A worker thread accepts the connection and appends received bytes to m_stream under m_mutex. The
// test thread parses that record anew on each commands() call and writes to the same socket
// directly.
class FakePlayer {
public:
    // If the socket, bind or listen fails, the port stays 0 and no thread starts; the destructor
    // copes with both states.
    FakePlayer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listener, 1) != 0) {
            return;
        }
        // Binding to port 0 lets the system choose a free port, which is read back here before the
        // thread starts.
        socklen_t len = sizeof a;
        (void)::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~FakePlayer() {
        // The order matters: the thread sees the flag within one 20 ms poll, is joined, and only
        // then are the descriptors it was using closed.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_connection >= 0) ::close(m_connection);
        if (m_listener >= 0) ::close(m_listener);
    }
    FakePlayer(const FakePlayer&) = delete;
    FakePlayer& operator=(const FakePlayer&) = delete;

    [[nodiscard]] unsigned short port() const { return m_port; }
    [[nodiscard]] bool connected() const { return m_connection.load() >= 0; }

    // The commands read so far, complete frames only; strict reading failures end the list.
    [[nodiscard]] std::vector<Msg> commands() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Msg> out;
        size_t pos = 0;
        // pos moves only past complete frames, so it cannot exceed the size and the subtraction
        // does not wrap.
        while (m_stream.size() - pos >= 4) {
            const uint32_t len = m_stream[pos] | (uint32_t(m_stream[pos + 1]) << 8) |
                                 (uint32_t(m_stream[pos + 2]) << 16) | (uint32_t(m_stream[pos + 3]) << 24);
            // An unfinished frame waits for a later call. Comparing with the bytes left avoids a
            // sum that a huge length could overflow.
            if (len > m_stream.size() - pos - 4) break;
            auto m = readStrict(m_stream.data() + pos + 4, len);
            if (!m) {
                // A marker entry makes the failure visible in the list; parsing stops there and
                // does not go on to later frames.
                Msg bad;
                bad.address = "<malformed>";
                out.push_back(bad);
                break;
            }
            out.push_back(*m);
            pos += 4 + len;
        }
        return out;
    }
    [[nodiscard]] std::vector<std::string> addresses() const {
        std::vector<std::string> out;
        for (const Msg& m : commands()) out.push_back(m.address);
        return out;
    }
    // Call it only when no command is in transit: if half a frame has arrived, its remainder would
    // later be read as a new length field.
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stream.clear();
    }
    // Waits, bounded, until n commands arrived.
    bool waitForCount(size_t n, int limitMs = 20000) const {
        // limitMs counts sleeps of at least 1 ms, so the real limit is somewhat longer, as parsing
        // time comes on top.
        for (int i = 0; i < limitMs; ++i) {
            if (commands().size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Raw bytes to the connected peer, in one write.
    bool sendRaw(const Bytes& bytes) {
        const int fd = m_connection.load();
        if (fd < 0) return false;
        size_t done = 0;
        while (done < bytes.size()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error result instead of a SIGPIPE that would end the test process.
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool sendFrame(const Bytes& packet) {
        // The length counts the packet alone, without its own 4 bytes.
        Bytes f = le32(static_cast<uint32_t>(packet.size()));
        append(f, packet);
        return sendRaw(f);
    }
    bool sendConnected(const std::string& text) { return sendFrame(message("/KESTREL/tcpconnected", ",s", str(text))); }
    bool sendError(const std::string& a, const std::string& b) {
        Bytes args = str(a);
        append(args, str(b));
        return sendFrame(message("/KESTREL/error", ",ss", args));
    }

private:
    void run() {
        while (!m_stop && m_connection.load() < 0) {
            pollfd p{m_listener, POLLIN, 0};
            // A failed accept stores -1, which keeps the loop waiting. After one success no
            // further connection is taken.
            if (::poll(&p, 1, 20) > 0) m_connection = ::accept(m_listener, nullptr, nullptr);
        }
        unsigned char buffer[16384];
        while (!m_stop) {
            pollfd p{m_connection.load(), POLLIN, 0};
            // A time-out of 20 ms brings the loop back to m_stop even when the peer is silent.
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(m_connection.load(), buffer, sizeof buffer, 0);
            // Ends recording when the peer closes or an error occurs. The descriptor stays open
            // until destruction, so connected() remains true.
            if (n <= 0) break;
            // Taken after recv, so a slow read does not hold up commands() or clear().
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stream.insert(m_stream.end(), buffer, buffer + n);
        }
    }

    int m_listener = -1;
    // Written by the worker and read by the test thread without the mutex, hence atomic.
    std::atomic<int> m_connection{-1};
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    Bytes m_stream;
    std::thread m_thread;
};

}  // namespace kpcp_test

#endif  // KPCP_FAKEPLAYER_H
