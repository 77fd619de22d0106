#include "pdb_Mutex.h"

#include "hlib_cfg.h"
#include "pdb_Defs.h"

#include <algorithm>
#include <vector>

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_Mutex";

// The calling thread's write holds over every lock, and the work left for their end.
struct WriteHolds {
    uint32 holds = 0;
    uint32 left = 0;
    void (*work[4])() = {};
};
thread_local WriteHolds tWriteHolds;

// The calling thread's read holds: one record per lock, with its holds beyond the first. Kept
// trivially destructible, so locks taken while the thread's objects are destroyed still find
// it; the rare thread holding more locks than fit keeps the rest on the heap while it does.
struct ReadHold {
    uint64_t lock;
    uint32 extra;
};
struct ReadHolds {
    static constexpr uint32 kInline = 16;
    ReadHold held[kInline];
    uint32 count;
    std::vector<ReadHold>* more;

    ReadHold& at(uint32 i) { return i < kInline ? held[i] : (*more)[i - kInline]; }
};
thread_local ReadHolds tReadHolds;

ReadHold* findReadHold(uint64_t lock) {
    ReadHolds& t = tReadHolds;
    for (uint32 i = 0; i < t.count; ++i) {
        ReadHold& h = t.at(i);
        if (h.lock == lock) {
            return &h;
        }
    }
    return nullptr;
}

void addReadHold(uint64_t lock) {
    ReadHolds& t = tReadHolds;
    if (t.count >= ReadHolds::kInline) {
        if (t.more == nullptr) {
            t.more = new std::vector<ReadHold>();
        }
        t.more->push_back(ReadHold{lock, 0});
    } else {
        t.held[t.count] = ReadHold{lock, 0};
    }
    ++t.count;
}

void dropReadHold(ReadHold* h) {
    ReadHolds& t = tReadHolds;
    uint32 const last = --t.count;
    // Mostly the one record there is: copying it onto itself would only stall on the stores
    // that made it.
    ReadHold& moved = t.at(last);
    if (h != &moved) {
        *h = moved;
    }
    if (last >= ReadHolds::kInline) {
        t.more->pop_back();
        if (t.more->empty()) {
            delete t.more;
            t.more = nullptr;
        }
    }
}

std::atomic<uint64_t> gNextLockId{1};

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
    : m_id(gNextLockId.fetch_add(1, std::memory_order_relaxed)), m_state(0), m_readerTurnEnded(true),
      m_waitingWriters(0), m_waitingReaders(0), m_writerMark(nullptr), m_writerRecursion(0) {}

ReadWriteMutex::~ReadWriteMutex() {
    uint32 const state = m_state.load();
    if ((state & kReaderMask) != 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        if (ReadHold* h = findReadHold(m_id)) {
            dropReadHold(h);
        }
    }
    if ((state & kWriter) != 0) {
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

void ReadWriteMutex::updateWaitersMark() const {
    if (m_waitingWriters > 0 || m_waitingReaders > 0) {
        m_state.fetch_or(kWaiters);
    } else {
        m_state.fetch_and(~kWaiters);
    }
}

uint32 ReadWriteMutex::readLock() const {
    if (isOwnWrite()) {
        return PDB_OK;
    }
    if (ReadHold* h = findReadHold(m_id)) {
        ++h->extra;
        return PDB_OK;
    }
    uint32 state = m_state.load(std::memory_order_relaxed);
    bool taken = false;
    while (!taken && (state & (kWriter | kWaiters)) == 0) {
        taken = m_state.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    if (!taken) {
        waitForRead();
    }
    addReadHold(m_id);
    return PDB_OK;
}

void ReadWriteMutex::waitForRead() const {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waitingReaders;
    updateWaitersMark();
    m_cond.wait(lock, [this] {
        return (m_state.load() & kWriter) == 0 && !(m_readerTurnEnded.load() && m_waitingWriters > 0);
    });
    --m_waitingReaders;
    // Counted before the mark may clear: no writer slips in between.
    m_state.fetch_add(1);
    updateWaitersMark();
}

uint32 ReadWriteMutex::readUnlock() const {
    if (isOwnWrite()) {
        return PDB_OK;
    }
    ReadHold* const h = findReadHold(m_id);
    if (h == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    if (h->extra != 0) {
        --h->extra;
        return PDB_OK;
    }
    dropReadHold(h);
    // Set before the release, so a writer that sees the readers gone sees it too.
    if (!m_readerTurnEnded.load(std::memory_order_relaxed)) {
        m_readerTurnEnded.store(true, std::memory_order_relaxed);
    }
    uint32 const before = m_state.fetch_sub(1);
    if ((before & kWaiters) != 0) {
        // Only writers wait for readers to leave; taking the mutex orders the wake-up after the
        // waiter's look at the state.
        std::unique_lock<std::mutex> lock(m_mutex);
        bool const wake = m_waitingWriters > 0;
        lock.unlock();
        if (wake) {
            m_cond.notify_all();
        }
    }
    return PDB_OK;
}

uint32 ReadWriteMutex::writeLock() {
    if (isOwnWrite()) {
        ++m_writerRecursion;
        ++tWriteHolds.holds;
        return PDB_OK;
    }
    if (findReadHold(m_id) != nullptr) {
        // It counts among the readers it would wait for: it would wait for ever.
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    uint32 state = 0;
    if (!m_state.compare_exchange_strong(state, kWriter, std::memory_order_acquire, std::memory_order_relaxed)) {
        waitForWrite();
    }
    m_writerRecursion = 0;
    m_writerMark.store(ownMark(), std::memory_order_relaxed);
    ++tWriteHolds.holds;
    return PDB_OK;
}

void ReadWriteMutex::waitForWrite() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waitingWriters;
    updateWaitersMark();
    m_cond.wait(lock, [this] {
        uint32 const state = m_state.load();
        return (state & (kWriter | kReaderMask)) == 0 && (m_readerTurnEnded.load() || m_waitingReaders == 0);
    });
    --m_waitingWriters;
    // Marked before the waiters' mark may clear: no reader slips in between.
    m_state.fetch_or(kWriter);
    updateWaitersMark();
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
    m_writerMark.store(nullptr, std::memory_order_relaxed);
    m_readerTurnEnded.store(false, std::memory_order_relaxed);
    uint32 state = kWriter;
    if (!m_state.compare_exchange_strong(state, 0, std::memory_order_release, std::memory_order_relaxed)) {
        // Someone waits: the mark is cleared under the mutex, after the waiter's look at it.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_state.fetch_and(~kWriter);
        bool const wake = m_waitingWriters > 0 || m_waitingReaders > 0;
        lock.unlock();
        if (wake) {
            m_cond.notify_all();
        }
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
    return static_cast<int32>(m_state.load() & kReaderMask);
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
    return (m_state.load() & kWriter) != 0;
}

int32 ReadWriteMutex::ownReadRecursion() const {
    ReadHold const* const h = findReadHold(m_id);
    return h == nullptr ? -1 : static_cast<int32>(h->extra);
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
