#include "tms_TMSMutex.h"

#include "hlib_cfg.h"
#include "oswrap.h"

namespace TMS {

namespace {

// Debug breaks name this file and a fixed line per cause, so that the log identifies the cause.
constexpr const char* kFile = "lib/TMS/TMSMutex";
constexpr unsigned kLineCreate = 41;
constexpr unsigned kLineDestroyHeld = 49;
constexpr unsigned kLineScopedNoMutex = 57;
constexpr unsigned kLineBeginTaskId = 67;
constexpr unsigned kLineEndTaskId = 102;
constexpr unsigned kLineEndNotHeld = 109;
constexpr unsigned kLineEndOtherTask = 113;

constexpr TMSMutex::Flavour kTMSFlavour = {"TMSMutex", TMSMUTEX_E_NOTOWNER, kFile};

bool callerTaskId(uint16& id) {
    id = 0;
    return oswrap_GetTskId(&id) == OSWRAP_E_OK && id != 0;
}

}  // namespace

TMSMutex::TMSMutex(const char* name) : TMSMutex(name, kTMSFlavour) {}

TMSMutex::TMSMutex(const char* name, const Flavour& flavour)
    : m_flavour(&flavour), m_semId(kNone), m_state(kNone), m_nesting(0) {
    T_OSW_CSEM csem{};
    csem.isemcnt = 1;
    csem.name = name ? name : flavour.defaultName;
    uint16 id = 0;
    if (oswrap_AcreSem(&id, &csem) != OSWRAP_E_OK || id == 0) {
        hlib_cfg_dbgbrk(m_flavour->source, kLineCreate);
        return;
    }
    m_semId = id;
}

TMSMutex::~TMSMutex() {
    if (m_nesting > 0) hlib_cfg_dbgbrk(m_flavour->source, kLineDestroyHeld);
    // The semaphore only wakes waiters; a wake-up nobody took goes with it.
    if (m_semId != kNone) oswrap_DelSem(m_semId);
}

uint32 TMSMutex::begin() const {
    if (!isValid()) return m_flavour->noSemaphoreResult;
    uint16 self;
    if (!callerTaskId(self)) {
        hlib_cfg_dbgbrk(m_flavour->source, kLineBeginTaskId);
        return HLIB_E_FAIL;
    }
    uint32 state = m_state.load(std::memory_order_relaxed);
    if ((state & kOwnerMask) == self) {
        ++m_nesting;
        return HLIB_OK;
    }
    // Free and unmarked: one exchange takes it.
    state = kNone;
    if (!m_state.compare_exchange_strong(state, self, std::memory_order_acquire, std::memory_order_relaxed))
        beginContended(self);
    m_nesting = 0;
    return HLIB_OK;
}

void TMSMutex::beginContended(uint16 self) const {
    for (;;) {
        uint32 state = m_state.load(std::memory_order_relaxed);
        if ((state & kOwnerMask) == kNone) {
            // A free mutex goes to whoever asks first, waiting or not, as the semaphore alone did.
            // Taken from here it stays marked: others may still sleep and its release wakes one.
            if (m_state.compare_exchange_weak(state, kContended | self, std::memory_order_acquire,
                                              std::memory_order_relaxed))
                return;
            continue;
        }
        // Marked while held: the holder's release then sees the mark and signals, and the
        // semaphore keeps that signal for the wait below even when it comes first.
        if ((state & kContended) == 0 &&
            !m_state.compare_exchange_weak(state, state | kContended, std::memory_order_relaxed))
            continue;
        (void)oswrap_WaiSem(m_semId);
        // A wake-up meant for another, or left from earlier, only makes this look again.
    }
}

uint32 TMSMutex::end() const {
    if (!isValid()) return m_flavour->noSemaphoreResult;
    uint16 self;
    if (!callerTaskId(self)) {
        hlib_cfg_dbgbrk(m_flavour->source, kLineEndTaskId);
        return HLIB_E_FAIL;
    }
    uint32 const holder = m_state.load(std::memory_order_relaxed) & kOwnerMask;
    if (holder == kNone) {
        // Signalling here would let two tasks hold the lock at once.
        hlib_cfg_dbgbrk(m_flavour->source, kLineEndNotHeld);
        return m_flavour->notOwnerResult;
    }
    if (holder != self) {
        hlib_cfg_dbgbrk(m_flavour->source, kLineEndOtherTask);
        return m_flavour->notOwnerResult;
    }
    if (m_nesting > 0) {
        --m_nesting;
        return HLIB_OK;
    }
    // Read first: once released, the next holder may destroy the mutex.
    uint16 const semaphore = m_semId;
    if ((m_state.exchange(kNone, std::memory_order_release) & kContended) != 0) oswrap_SigSem(semaphore);
    return HLIB_OK;
}

TMSScopedLock::TMSScopedLock(const TMSMutex* mutex) : m_mutex(mutex) {
    if (!m_mutex) {
        hlib_cfg_dbgbrk(kFile, kLineScopedNoMutex);
        return;
    }
    m_mutex->begin();
}

TMSScopedLock::~TMSScopedLock() {
    if (m_mutex) m_mutex->end();
}

}  // namespace TMS
