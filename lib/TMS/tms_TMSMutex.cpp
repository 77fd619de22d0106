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
    : m_flavour(&flavour), m_semId(kNone), m_owner(kNone), m_nesting(0) {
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
    if (m_semId != kNone) {
        // A semaphore is deleted only while free; its lock is reused by the next one with this id.
        uint16 self;
        if (m_owner.load(std::memory_order_relaxed) != kNone && callerTaskId(self) &&
            m_owner.load(std::memory_order_relaxed) == self)
            oswrap_SigSem(m_semId);
        oswrap_DelSem(m_semId);
    }
}

uint32 TMSMutex::begin() const {
    if (!isValid()) return m_flavour->noSemaphoreResult;
    uint16 self;
    if (!callerTaskId(self)) {
        hlib_cfg_dbgbrk(m_flavour->source, kLineBeginTaskId);
        return HLIB_E_FAIL;
    }
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_nesting;
        return HLIB_OK;
    }
    oswrap_WaiSem(m_semId);
    m_owner.store(self, std::memory_order_relaxed);
    m_nesting = 0;
    return HLIB_OK;
}

uint32 TMSMutex::end() const {
    if (!isValid()) return m_flavour->noSemaphoreResult;
    uint16 self;
    if (!callerTaskId(self)) {
        hlib_cfg_dbgbrk(m_flavour->source, kLineEndTaskId);
        return HLIB_E_FAIL;
    }
    uint16 holder = m_owner.load(std::memory_order_relaxed);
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
    m_owner.store(kNone, std::memory_order_relaxed);
    m_nesting = 0;
    oswrap_SigSem(m_semId);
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
