// The platform id of a thread, as the locks and subscriptions of the databases compare them.
#ifndef PDB_THREADID_H
#define PDB_THREADID_H

#include <pthread.h>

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

private:
    explicit ThreadId(pthread_t t) : m_thread(t), m_valid(true) {}

    pthread_t m_thread;
    bool m_valid;
};

}  // namespace PDB

#endif  // PDB_THREADID_H
