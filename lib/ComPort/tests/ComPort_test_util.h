// Test support of the serial port: heap 0, a pseudo-terminal line, a recording observer, a peer.
#ifndef COMPORT_TEST_UTIL_H
#define COMPORT_TEST_UTIL_H

#include "ComPortMac.h"

#include "hlib_HHeapManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace COMPORT {

// Reads ComPortMac's internals for the tests. passCount lets a test see that the reader thread
// went round, even when no callback was made.
class ComPortMacTestPeer {
public:
    static uint32 passCount(ComPortMac& p) { return p.m_passCount.load(); }
    static pthread_t reader(ComPortMac& p) { return p.m_thread; }
    static int device(ComPortMac& p) { return p.m_fd; }
};

} // namespace COMPORT

namespace comport_test {

using Bytes = std::vector<unsigned char>;
// Only an upper bound for waits that fail; a condition that comes true ends its wait within about
// a millisecond.
const auto kWait = std::chrono::seconds(20);

// The send ring lives on heap 0.
inline void ensureHeap0() {
    // Static, so that one manager serves the repeated calls from the tests and outlives each port.
    static HLIB::GlobalHeapManagerBase manager;
    (void)HLIB::SubscribeHeapId(0, manager);
}

// A copy of bytes in a heap block of exactly their length, so a read past them is caught.
class ExactBuffer {
public:
    // An empty input still gets one allocated byte, while size() reports 0.
    explicit ExactBuffer(const Bytes& b)
        : m_size(b.size()), m_p(new unsigned char[b.empty() ? 1 : b.size()]) {
        std::copy(b.begin(), b.end(), m_p.get());
    }
    unsigned char* data() { return m_p.get(); }
    size_t size() const { return m_size; }

private:
    size_t m_size;
    std::unique_ptr<unsigned char[]> m_p;
};

// Calls done at least once and then about every millisecond, so a predicate with side effects must
// bear repetition. The deadline is looked at only after done has said no.
inline bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The master side of a pseudo-terminal; the slave path is what a port row points at.
class PtyLine {
public:
    // O_NOCTTY keeps the line from becoming the process's controlling terminal. A failed step
    // leaves m_slave empty, which ok() reports, and the destructor still closes a master that was
    // opened.
    PtyLine() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            return;
        }
        char name[64];
        if (ptsname_r(m_master, name, sizeof(name)) == 0) {
            m_slave = name;
        }
    }
    ~PtyLine() {
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    bool ok() const { return m_master >= 0 && !m_slave.empty(); }
    const std::string& slave() const { return m_slave; }
    int master() const { return m_master; }

    void write(const Bytes& b) const {
        // One write may take only part of the data, so it goes on from done. An error ends it
        // silently, and the test notices the missing bytes.
        size_t done = 0;
        while (done < b.size()) {
            const ssize_t n = ::write(m_master, b.data() + done, b.size() - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<size_t>(n);
        }
    }
    // Reads until count bytes came or the bounded wait ends.
    Bytes read(size_t count) const {
        // May return more than count, since a read takes up to 4096 bytes at once; surplus output
        // thus shows in the caller's comparison. The 20 ms poll keeps the deadline in view while
        // the line is silent.
        Bytes out;
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            struct pollfd p = {m_master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            unsigned char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof(buf));
            if (n > 0) {
                out.insert(out.end(), buf, buf + n);
            }
        }
        return out;
    }

private:
    int m_master = -1;
    std::string m_slave;
};

// Counts every callback; the tests wait on the counts.
class RecordingObserver : public COMPORT::IComPortObserver {
public:
    void onComPortSent(unsigned int index) override { bump(sent, index); }
    void onComPortReceived(unsigned int index) override {
        bump(received, index);
        // Runs after bump has released m_lock, so the hook may call count() without locking the
        // mutex twice.
        if (onReceived) {
            onReceived();
        }
    }
    void onComPortTriggered(unsigned int index, unsigned int trigger) override {
        std::lock_guard<std::mutex> g(m_lock);
        lastIndex = index;
        triggers.push_back(trigger);
    }
    void onComPortError(unsigned int, ErrorCode) override {}

    // Takes a reference so that the value is read under the lock; passed by value, it would be
    // copied before the lock is held.
    unsigned int count(const unsigned int& c) {
        std::lock_guard<std::mutex> g(m_lock);
        return c;
    }
    size_t triggerCount() {
        std::lock_guard<std::mutex> g(m_lock);
        return triggers.size();
    }
    std::vector<unsigned int> triggerList() {
        std::lock_guard<std::mutex> g(m_lock);
        return triggers;
    }

    unsigned int sent = 0;
    unsigned int received = 0;
    // 99 is none of the port indexes used in the tests, so it stands out as "no callback yet".
    unsigned int lastIndex = 99;
    std::vector<unsigned int> triggers;
    std::function<void()> onReceived;

private:
    void bump(unsigned int& c, unsigned int index) {
        std::lock_guard<std::mutex> g(m_lock);
        lastIndex = index;
        ++c;
    }
    std::mutex m_lock;
};

} // namespace comport_test

#endif // COMPORT_TEST_UTIL_H
