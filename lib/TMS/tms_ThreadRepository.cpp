/*
 * Keeps a process-wide table of threads, reachable by name and by task id, and passes timer ticks
 * on to them. The free functions load the global pointer and forward to the repository; without
 * one, look-ups give the null thread, while registering and listing return TMS_E_FAIL. The maps
 * are used under the repository's mutex, and a separate lifetime mutex covers making and removing
 * the repository and the null thread. A tick triggers the threads not marked as ended, then plans
 * the next tick from the shortest delay they report.
 */
#include "tms_ThreadRepository.h"

#include "hlib_HHeapManager.h"
#include "hlib_cfg.h"
#include "oswrap.h"
#include "tms_AbstractThread.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace TMS {

namespace {

constexpr const char* kFile = "lib/TMS/ThreadRepository";
constexpr unsigned kLineNoNullThread = 198;

std::atomic<ThreadRepository*> g_repository{nullptr};
std::atomic<NullThread*> g_nullThread{nullptr};
std::mutex g_lifeMutex;  // creation and destruction of the two process-wide objects

}  // namespace

// Once the pointer is set, callers return on the first load without locking. The second load,
// under the mutex, catches a caller that lost the race, so one object is made.
AbstractThread& getNullThread() {
    if (NullThread* t = g_nullThread.load(std::memory_order_acquire)) return *t;
    std::lock_guard<std::mutex> lock(g_lifeMutex);
    if (NullThread* t = g_nullThread.load(std::memory_order_relaxed)) return *t;
    NullThread* t = HLIB::HNew<NullThread>(0, "NullThread", 1);
    if (!t) {
        // Every look-up must be able to hand out a thread.
        hlib_cfg_dbgbrk(kFile, kLineNoNullThread);
        std::abort();
    }
    g_nullThread.store(t, std::memory_order_release);
    return *t;
}

ThreadRepository::ThreadRepository() : m_mutex("ThreadRepository") {
    (void)OSTimer::getInstance().start(10, *this);
}

ThreadRepository::~ThreadRepository() { (void)OSTimer::getInstance().stop(); }

uint32 ThreadRepository::addThread(AbstractThread& t) {
    if (t.isNull()) return TMS_E_BUSY;
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    const char* name = t.name();
    // The key is the registered thread's own name pointer, so a replaced entry takes t's.
    m_byName.erase(name);
    // emplace leaves an existing key alone, so without the erase a second thread of the same name
    // would not get in. A null name is filed as the empty string, as in getThread.
    m_byName.emplace(name ? name : "", &t);
    m_byTask[t.taskId()] = &t;
    // Marks are kept by address: a thread registered again, or a new object at the same address,
    // must not inherit an old one.
    m_ended.erase(&t);
    return HLIB_OK;
}

uint32 ThreadRepository::deleteThread(AbstractThread& t) {
    if (t.isNull()) return TMS_E_BUSY;
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    uint32 result = TMS_E_BUSY;
    auto byName = m_byName.find(t.name());
    if (byName != m_byName.end() && byName->second == &t) {
        m_byName.erase(byName);
        result = HLIB_OK;
    }
    // Checked apart from the name and without effect on result: a thread whose name entry was
    // taken over can still own its task entry, yet the call returns TMS_E_BUSY.
    auto byTask = m_byTask.find(t.taskId());
    if (byTask != m_byTask.end() && byTask->second == &t) m_byTask.erase(byTask);
    m_ended.erase(&t);
    return result;
}

uint32 ThreadRepository::endTicks(AbstractThread& t) {
    if (t.isNull()) return TMS_E_BUSY;
    if (!mutexValid()) return TMS_E_RESOURCE;
    // Under the mutex: a tick running now finishes with t before the mark is made.
    TMSScopedLock lock(m_mutex);
    m_ended.insert(&t);
    return HLIB_OK;
}

// The lock covers the look-up only; the caller uses the returned reference after it is freed, so
// the thread object must outlive that use.
AbstractThread& ThreadRepository::getThread(const char* name) const {
    if (!mutexValid()) return getNullThread();
    TMSScopedLock lock(m_mutex);
    auto it = m_byName.find(name ? name : "");
    return it != m_byName.end() ? *it->second : getNullThread();
}

AbstractThread& ThreadRepository::getThread(uint16 taskId) const {
    if (!mutexValid()) return getNullThread();
    TMSScopedLock lock(m_mutex);
    auto it = m_byTask.find(taskId);
    return it != m_byTask.end() ? *it->second : getNullThread();
}

AbstractThread& ThreadRepository::getCurrentThread() const {
    uint16 id = 0;
    if (oswrap_GetTskId(&id) != OSWRAP_E_OK || id == 0) return getNullThread();
    return getThread(id);
}

uint32 ThreadRepository::getAllThreads(ThreadNameMap& out) const {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    out = m_byName;
    return HLIB_OK;
}

uint32 ThreadRepository::getAllThreads(ThreadTaskMap& out) const {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    out = m_byTask;
    return HLIB_OK;
}

uint32 ThreadRepository::onOSTimer() {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    // One time for the whole pass, so that triggers and delays are measured from the same moment.
    // With delays of 40, 15 and 200 next ends at 15; kNoTrigger stays if no thread reports less.
    const uint32 now = nowMs();
    uint32 next = AbstractThread::kNoTrigger;
    for (auto& entry : m_byName) {
        if (m_ended.count(entry.second) != 0) continue;
        (void)entry.second->timerTrigger(now);
        next = std::min(next, entry.second->nextTriggerDelay(now));
    }
    // No tick is made that would reach no thread's period; a thread that needs one earlier asks.
    OSTimer& timer = OSTimer::getInstance();
    if (next == AbstractThread::kNoTrigger) timer.planNoTick();
    else timer.planNextTick(now, next);
    return HLIB_OK;
}

uint32 createThreadRepository() {
    std::lock_guard<std::mutex> lock(g_lifeMutex);
    if (g_repository.load()) return HLIB_OK;
    ThreadRepository* r = HLIB::HNew<ThreadRepository>(0, "ThreadRepository", 1);
    if (!r) return TMS_E_FAIL;
    g_repository.store(r, std::memory_order_release);
    return HLIB_OK;
}

uint32 destroyThreadRepository() {
    ThreadRepository* r;
    NullThread* n;
    {
        std::lock_guard<std::mutex> lock(g_lifeMutex);
        r = g_repository.exchange(nullptr);
        n = g_nullThread.exchange(nullptr);
    }
    // Deleted after the lifetime mutex is free: getNullThread may lock it, and one thread must not
    // lock a std::mutex twice. The repository goes first, which stops the timer before the null
    // thread is deleted.
    if (r) (void)HLIB::HDelete(r);
    if (n) (void)HLIB::HDelete(n);
    return HLIB_OK;
}

uint32 addThreadToRepository(AbstractThread& t) {
    ThreadRepository* r = g_repository.load(std::memory_order_acquire);
    return r ? r->addThread(t) : TMS_E_FAIL;
}

uint32 deleteThreadToRepository(AbstractThread& t) {
    ThreadRepository* r = g_repository.load(std::memory_order_acquire);
    return r ? r->deleteThread(t) : TMS_E_FAIL;
}

uint32 endThreadTicks(AbstractThread& t) {
    ThreadRepository* r = g_repository.load(std::memory_order_acquire);
    return r ? r->endTicks(t) : TMS_E_FAIL;
}

AbstractThread& getThreadByName(const char* name) {
    ThreadRepository* r = g_repository.load(std::memory_order_acquire);
    return r ? r->getThread(name) : getNullThread();
}

AbstractThread& getThreadByTaskId(uint16 taskId) {
    ThreadRepository* r = g_repository.load(std::memory_order_acquire);
    return r ? r->getThread(taskId) : getNullThread();
}

AbstractThread& getCurrentThread() {
    ThreadRepository* r = g_repository.load(std::memory_order_acquire);
    return r ? r->getCurrentThread() : getNullThread();
}

uint32 getAllThreads(ThreadNameMap& out) {
    ThreadRepository* r = g_repository.load(std::memory_order_acquire);
    // Emptied so that the caller does not go on with entries of an earlier call.
    if (!r) {
        out.clear();
        return TMS_E_FAIL;
    }
    return r->getAllThreads(out);
}

uint32 getAllThreads(ThreadTaskMap& out) {
    ThreadRepository* r = g_repository.load(std::memory_order_acquire);
    if (!r) {
        out.clear();
        return TMS_E_FAIL;
    }
    return r->getAllThreads(out);
}

}  // namespace TMS
