// The platform id of a thread, as the locks and subscriptions of the databases compare them.
#ifndef PDB_THREADID_H
#define PDB_THREADID_H

#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <functional>

namespace PDB {

// Any thread qualifies, not only tasks of the kernel layer: test threads and foreign threads
// lock databases too. A default id names no thread.
class ThreadId {
public:
    ThreadId() : m_thread(), m_valid(false) {}

    static ThreadId current() { return ThreadId(pthread_self()); }

    bool isNone() const { return !m_valid; }
    bool isCurrent() const { return m_valid && pthread_equal(m_thread, pthread_self()) != 0; }
    void clear() { *this = ThreadId(); }

    bool operator==(ThreadId const& other) const {
        if (!m_valid || !other.m_valid) {
            return m_valid == other.m_valid;
        }
        return pthread_equal(m_thread, other.m_thread) != 0;
    }
    bool operator!=(ThreadId const& other) const { return !(*this == other); }
    // Any fixed order, for ordered containers; ids that compare equal are the same bytes here.
    bool operator<(ThreadId const& other) const {
        if (m_valid != other.m_valid) {
            return !m_valid;
        }
        return m_valid && std::memcmp(&m_thread, &other.m_thread, sizeof(m_thread)) < 0;
    }
    std::size_t hash() const {
        unsigned char bytes[sizeof(m_thread)];
        std::memcpy(bytes, &m_thread, sizeof(m_thread));
        std::size_t h = m_valid ? 1469598103u : 0u;
        for (unsigned char b : bytes) {
            h = (h ^ b) * 1099511628211u;
        }
        return m_valid ? h : 0;
    }

private:
    explicit ThreadId(pthread_t t) : m_thread(t), m_valid(true) {}

    pthread_t m_thread;
    bool m_valid;
};

struct ThreadIdHash {
    std::size_t operator()(ThreadId const& id) const { return id.hash(); }
};

} // namespace PDB

#endif // PDB_THREADID_H
