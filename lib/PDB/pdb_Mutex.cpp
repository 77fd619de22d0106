#include "pdb_Mutex.h"

#include "hlib_cfg.h"
#include "pdb_Defs.h"

#include <algorithm>

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_Mutex";
constexpr size_t kReservedHolders = 20;

// The calling thread's write holds over every lock, and the work left for their end.
struct WriteHolds {
    uint32 holds = 0;
    uint32 left = 0;
    void (*work[4])() = {};
};
thread_local WriteHolds tWriteHolds;

void releaseWriteHold() {
    WriteHolds& h = tWriteHolds;
    if (--h.holds != 0) {
        return;
    }
    // Work may write again and leave more.
    while (h.left != 0) {
        void (*work[sizeof h.work / sizeof h.work[0]])();
        uint32 const n = h.left;
        std::copy(h.work, h.work + n, work);
        h.left = 0;
        for (uint32 i = 0; i < n; ++i) {
            work[i]();
        }
    }
}

}  // namespace

ReadWriteMutex::ReadWriteMutex()
    : m_readers(0), m_waitingWriters(0), m_writerActive(false), m_readerTurnEnded(true), m_writerMark(nullptr),
      m_writerRecursion(0), m_waitingReaders(0) {
    m_holders.reserve(kReservedHolders);
}

ReadWriteMutex::~ReadWriteMutex() {
    if (m_readers > 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
    }
    if (m_writerActive) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        // The writer's holds end with the lock: work it left must not wait for a release that
        // cannot come.
        if (isOwnWrite()) {
            tWriteHolds.holds -= m_writerRecursion;
            releaseWriteHold();
        }
    }
}

void const* ReadWriteMutex::ownMark() {
    // Unique among the running threads.
    thread_local char const mark = 0;
    return &mark;
}

int32 ReadWriteMutex::findHolder(ThreadId const& self) const {
    for (size_t i = 0; i < m_holders.size(); ++i) {
        if (m_holders[i].thread == self) {
            return static_cast<int32>(i);
        }
    }
    return -1;
}

uint32 ReadWriteMutex::readLock() const {
    if (isOwnWrite()) {
        return PDB_OK;
    }
    ThreadId const self = ThreadId::current();
    std::unique_lock<std::mutex> lock(m_mutex);
    int32 const i = findHolder(self);
    if (i >= 0) {
        ++m_holders[static_cast<size_t>(i)].count;
        return PDB_OK;
    }
    ++m_waitingReaders;
    m_cond.wait(lock, [this] { return !m_writerActive && !(m_readerTurnEnded && m_waitingWriters > 0); });
    --m_waitingReaders;
    ++m_readers;
    m_holders.push_back(RecursiveCounter{self, 0});
    return PDB_OK;
}

uint32 ReadWriteMutex::readUnlock() const {
    if (isOwnWrite()) {
        return PDB_OK;
    }
    ThreadId const self = ThreadId::current();
    std::unique_lock<std::mutex> lock(m_mutex);
    int32 const i = findHolder(self);
    if (i < 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    RecursiveCounter& holder = m_holders[static_cast<size_t>(i)];
    if (holder.count != 0) {
        --holder.count;
        return PDB_OK;
    }
    m_holders.erase(m_holders.begin() + i);
    --m_readers;
    m_readerTurnEnded = true;
    // Only writers wait for readers to leave.
    bool const wake = m_waitingWriters > 0;
    lock.unlock();
    if (wake) {
        m_cond.notify_all();
    }
    return PDB_OK;
}

uint32 ReadWriteMutex::writeLock() {
    if (isOwnWrite()) {
        ++m_writerRecursion;
        ++tWriteHolds.holds;
        return PDB_OK;
    }
    ThreadId const self = ThreadId::current();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (findHolder(self) >= 0) {
        // It counts among the readers it would wait for: it would wait for ever.
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    ++m_waitingWriters;
    m_cond.wait(lock, [this] {
        return !m_writerActive && m_readers <= 0 && (m_readerTurnEnded || m_waitingReaders == 0);
    });
    --m_waitingWriters;
    m_writerActive = true;
    m_writerRecursion = 0;
    m_writerMark.store(ownMark(), std::memory_order_relaxed);
    ++tWriteHolds.holds;
    return PDB_OK;
}

uint32 ReadWriteMutex::writeUnlock() {
    if (!isOwnWrite()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    if (m_writerRecursion != 0) {
        --m_writerRecursion;
        releaseWriteHold();
        return PDB_OK;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_writerMark.store(nullptr, std::memory_order_relaxed);
    m_writerActive = false;
    m_readerTurnEnded = false;
    bool const wake = m_waitingWriters > 0 || m_waitingReaders > 0;
    lock.unlock();
    if (wake) {
        m_cond.notify_all();
    }
    releaseWriteHold();
    return PDB_OK;
}

bool runAfterWriteUnlock(void (*fn)()) {
    WriteHolds& h = tWriteHolds;
    if (h.holds == 0 || fn == nullptr) {
        return false;
    }
    for (uint32 i = 0; i < h.left; ++i) {
        if (h.work[i] == fn) {
            return true;
        }
    }
    if (h.left == sizeof h.work / sizeof h.work[0]) {
        return false;
    }
    h.work[h.left++] = fn;
    return true;
}

int32 ReadWriteMutex::readerCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_readers;
}

int32 ReadWriteMutex::waitingReaderCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitingReaders;
}

int32 ReadWriteMutex::waitingWriterCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitingWriters;
}

bool ReadWriteMutex::isWriterActive() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writerActive;
}

int32 ReadWriteMutex::ownReadRecursion() const {
    ThreadId const self = ThreadId::current();
    std::lock_guard<std::mutex> lock(m_mutex);
    int32 const i = findHolder(self);
    return i < 0 ? -1 : static_cast<int32>(m_holders[static_cast<size_t>(i)].count);
}

NullMutex& NullMutex::getNullObject() {
    // Never destroyed: databases that outlive static destruction may still hold it.
    static NullMutex* const instance = new NullMutex();
    return *instance;
}

MutexReadLocker::MutexReadLocker(IMutex const& mutex) : m_mutex(mutex), m_result(mutex.readLock()) {}

MutexReadLocker::~MutexReadLocker() {
    if (isLocked()) {
        (void)m_mutex.readUnlock();
    }
}

MutexWriteLocker::MutexWriteLocker(IMutex& mutex) : m_mutex(mutex), m_result(mutex.writeLock()) {}

MutexWriteLocker::~MutexWriteLocker() {
    if (isLocked()) {
        (void)m_mutex.writeUnlock();
    }
}

}  // namespace PDB
