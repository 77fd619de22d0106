// Helpers of the discovery tests: a started kernel and socket layer, setup records, a subscriber that
// records its calls, and a plain UDP peer.
#ifndef HSDP_TEST_UTIL_H
#define HSDP_TEST_UTIL_H

#include "hsdp.h"
#include "hsdp_manage.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hsdptest {

// The four octets fill the front of addr and the memset leaves the rest zero. That matters to
// packet(), which copies 16 bytes of addr: ipv4(127, 0, 0, 5) goes out as 127, 0, 0, 5 and twelve
// zeros.
inline netc_addr ipv4(uint8 a, uint8 b, uint8 c, uint8 d) {
    netc_addr r;
    std::memset(&r, 0, sizeof r);
    r.family = NETC_AF_INET;
    r.addr[0] = a;
    r.addr[1] = b;
    r.addr[2] = c;
    r.addr[3] = d;
    return r;
}

// The family stays zero too, unlike in ipv4().
inline netc_addr none() {
    netc_addr r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// Starts the kernel-object layer and the socket layer once per process.
inline void startLayers() {
    // The flag is set only after both calls succeed. A failed ASSERT_EQ returns from this function
    // alone, so the next call starts again with oswrap_init.
    static bool started = false;
    if (!started) {
        ASSERT_EQ(oswrap_init(), HLIB_OK);
        ASSERT_EQ(vsock_wrappedSocketInitModule(), HLIB_OK);
        started = true;
    }
}

// Waits (bounded) for a condition checked under the discovery lock.
inline bool waitFor(const std::function<bool()>& cond, int ms = 20000) {
    // The steady clock keeps the limit independent of changes to the system time. With ms at 0 the
    // loop is not entered and the result is false without cond having run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        (void)hsdp_waiSemForLocal();
        // cond runs with the discovery lock held, so it should only look at state and return
        // quickly.
        const bool ok = cond();
        (void)hsdp_sigSemForLocal();
        if (ok) {
            return true;
        }
        // The pause comes after the lock is released, which gives the discovery task room to make
        // the change that cond waits for.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Owns the bytes that prop points to, so it must live as long as prop is read. A temporary is
// enough for one call, as in hsdp2_setup(&svc, ServiceSetup(...).get()), because it lasts to the
// end of the full expression.
struct ServiceSetup {
    _T_HSDP_NETWORK_SETUP_PROPERTY prop;
    std::string name;
    std::vector<uint8> data;

    ServiceSetup(uint8 role, const std::string& n, netc_addr local, uint16 port, uint32 interval = 5000)
        : prop(), name(n) {
        prop.role = role;
        for (int i = 0; i < 6; ++i) {
            prop.mac[i] = static_cast<uint8>(0x10 + i);
        }
        prop.reserved = 4;
        prop.localAddr = local;
        prop.mask = ipv4(255, 0, 0, 0);
        prop.port = port;
        prop.multicastAddr = none();
        prop.interval = interval;
        sync();
    }
    void sync() {
        // One byte holds the name length and two hold the data length, so a name may have at most
        // 255 bytes and data at most 65535.
        prop.nameLength = static_cast<uint8>(name.size());
        prop.name = reinterpret_cast<const uint8*>(name.data());
        prop.dataLength = static_cast<uint16>(data.size());
        prop.data = data.data();
    }
    // Syncs again because a test may have changed name or data since construction, which can move
    // their buffers. The pointer is good until the next such change or the end of this object.
    const _T_HSDP_NETWORK_SETUP_PROPERTY* get() {
        sync();
        return &prop;
    }
};

// One recorded callback. The host record is copied, so it does not depend on the pointer that the
// callback was given.
struct Call {
    _HSDP_HOST_INFO host;
    uint8 valid;
};

// The callback signature carries no context pointer, so the static function finds its object
// through get(). The instance lives for the whole process and keeps calls from earlier tests until
// clear(). The mutex is there because calls may arrive on another thread than the one that reads
// them.
class Subscriber {
public:
    static Subscriber& get() {
        static Subscriber s;
        return s;
    }
    static uint32 callback(const _HSDP_HOST_INFO* host, uint8 valid) {
        Subscriber& s = get();
        std::lock_guard<std::mutex> l(s.m_mutex);
        s.m_calls.push_back({*host, valid});
        return 0;
    }
    // Returns a copy, so the caller can walk it while further calls are being recorded.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_calls;
    }
    void clear() {
        std::lock_guard<std::mutex> l(m_mutex);
        m_calls.clear();
    }
    size_t count(uint8 valid) {
        std::lock_guard<std::mutex> l(m_mutex);
        size_t n = 0;
        for (const Call& c : m_calls) {
            n += c.valid == valid ? 1 : 0;
        }
        return n;
    }

private:
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// A UDP port that was free a moment ago.
inline uint16 freePort() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    socklen_t len = sizeof sa;
    uint16 port = 0;
    // sa has port 0, which makes bind pick an unused port; getsockname then reads it back. If any
    // step fails the function returns 0.
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
        port = ntohs(sa.sin_port);
    }
    if (s >= 0) {
        // The socket has to be closed before the port is handed out, so that the service under
        // test can bind it.
        close(s);
    }
    return port;
}

// A plain UDP socket on a loopback address, standing in for a remote host.
class Peer {
public:
    // The port is left at 0 and chosen by the system; only the source address matters to the
    // tests. A constructor has no result, so a failure shows as m_fd -1 and callers check ok()
    // first.
    explicit Peer(const char* address) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        inet_pton(AF_INET, address, &sa.sin_addr);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Peer() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool ok() const { return m_fd >= 0; }
    void send(const std::vector<uint8>& bytes, const char* address, uint16 port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, address, &to.sin_addr);
        (void)sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // One datagram within ms, or an empty vector.
    std::vector<uint8> receive(int ms) {
        // Each round tries a read that does not block, then polls for at most 10 ms, so the
        // deadline is overrun only slightly. A datagram without payload makes recv return 0 and is
        // skipped.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::vector<uint8> buf(2048);
        while (std::chrono::steady_clock::now() < end) {
            const ssize_t n = recv(m_fd, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n > 0) {
                buf.resize(static_cast<size_t>(n));
                return buf;
            }
            pollfd p{m_fd, POLLIN, 0};
            (void)poll(&p, 1, 10);
        }
        return {};
    }

private:
    int m_fd;
};

// A datagram as a remote sender writes it.
inline std::vector<uint8> packet(uint8 flags, netc_addr addr, const std::string& name,
                                 const std::vector<uint8>& data) {
    std::vector<uint8> d = {'H', 'S', 'D', 'P'};
    // The length counts what follows it: flags 1, the next byte 1, address 16, the six bytes 0xA0
    // to 0xA5, name length 1 and data length 2 make 27, plus name and data. For "svc" with one
    // data byte it is 31, written as 0x00 0x1F, and the datagram has 4 + 2 + 31 = 37 bytes.
    const size_t len = name.size() + data.size() + 27;
    d.push_back(static_cast<uint8>(len >> 8));
    d.push_back(static_cast<uint8>(len));
    // This lands at index 6, where the traffic test reads the flags of the responder's own packet.
    // The tests send 0x80 for a responder and 0x00 for a listener.
    d.push_back(flags);
    d.push_back(4);
    d.insert(d.end(), addr.addr, addr.addr + 16);
    for (int i = 0; i < 6; ++i) {
        d.push_back(static_cast<uint8>(0xA0 + i));
    }
    d.push_back(static_cast<uint8>(name.size()));
    d.insert(d.end(), name.begin(), name.end());
    // High byte first, like the total length: 1000 data bytes give 0x03 0xE8.
    d.push_back(static_cast<uint8>(data.size() >> 8));
    d.push_back(static_cast<uint8>(data.size()));
    d.insert(d.end(), data.begin(), data.end());
    return d;
}

} // namespace hsdptest

#endif // HSDP_TEST_UTIL_H
