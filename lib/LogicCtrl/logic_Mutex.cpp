/*
 * A kernel semaphore with one permit gives the exclusion, while an atomic owner word and a nesting
 * count let the holder enter again without waiting. begin compares the caller with the owner word
 * and goes to the semaphore only when they differ. end takes back one level at a time and signals
 * the semaphore on the outermost call.
 */
#include "logic_Mutex.h"

#include "hlib_cfg.h"
#include "oswrap.h"

namespace LogicCtrl {

namespace {

constexpr const char* kSource = "lib/LogicCtrl/logic_Mutex";

// One word per thread, lock-free to compare; a kernel task id would cost a table scan per call.
const void* callingThread() {
    static thread_local char marker;
    return &marker;
}

}  // namespace

static_assert(std::atomic<const void*>::is_always_lock_free, "the owner word must be lock-free");

LogicMutex::LogicMutex(const char* name) : m_semId(kNoSemaphore), m_owner(nullptr), m_nesting(0) {
    T_OSW_CSEM csem{};
    csem.isemcnt = 1;
    csem.name = name != nullptr ? name : "Logic";
    uint16 id = 0;
    if (oswrap_AcreSem(&id, &csem) != OSWRAP_E_OK || id >= kNoSemaphore) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return;
    }
    m_semId = id;
}

LogicMutex::~LogicMutex() {
    if (m_owner.load(std::memory_order_relaxed) != nullptr) (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    if (isValid()) (void)oswrap_DelSem(m_semId);
}

uint32 LogicMutex::begin() const {
    if (!isValid()) return HLIB_E_FAIL;
    const void* self = callingThread();
    // Relaxed order is enough: a thread stores only its own address or null here, so no other
    // thread's store can make this comparison true.
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_nesting;
        return HLIB_OK;
    }
    if (oswrap_WaiSem(m_semId) != OSWRAP_E_OK) return HLIB_E_FAIL;
    m_owner.store(self, std::memory_order_relaxed);
    m_nesting = 0;
    return HLIB_OK;
}

uint32 LogicMutex::end() const {
    if (!isValid()) return HLIB_E_FAIL;
    if (m_owner.load(std::memory_order_relaxed) != callingThread()) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    if (m_nesting > 0) {
        --m_nesting;
        return HLIB_OK;
    }
    // Clear the owner before the signal. After it, the next holder may already have stored its
    // address, which this store would wipe out.
    m_owner.store(nullptr, std::memory_order_relaxed);
    (void)oswrap_SigSem(m_semId);
    return HLIB_OK;
}

}  // namespace LogicCtrl
