/*
 * Creates two semaphores, puts one PrmSemaphore over them and passes every lock call on to it. The
 * constructor takes its inner lock from createMutex, and the nine lock methods go through forward,
 * which also covers the case where there is no inner lock. The destructor owns the inner lock and
 * both semaphore ids, so nobody may still be using them by then.
 */
#include "devctrl_MMSMutex.h"

#include "hlib_cfg.h"
#include "oswrap.h"

#include <new>

namespace DeviceControl {

namespace {

constexpr char const* kSourcePath = "lib/devctrl/devctrl_MMSMutex";
constexpr unsigned int kLineSemaphore = 45;
constexpr unsigned int kLineAllocation = 50;
constexpr uint32 kFail = 0x80000000u;
constexpr uint16 kNoSemaphore = 0xFFFF;

uint32 createSemaphore(uint16* id, char const* name) {
    T_OSW_CSEM const record = {nullptr, 0, 1, name};
    return oswrap_AcreSem(id, &record);
}

void deleteSemaphore(uint16 id) {
    // Two values mean "no semaphore": 0, as PrmSemaphore reads it, and 0xFFFF, which createMutex
    // sets before it tries to create one.
    if (id != 0 && id != kNoSemaphore) {
        (void)oswrap_DelSem(id);
    }
}

} // namespace

PrmSemaphore* MMSMutex::createMutex(char const* prmSemName, char const* ctrlSemName) {
    uint16 prmId = kNoSemaphore;
    uint16 ctrlId = kNoSemaphore;
    uint32 const prmResult = createSemaphore(&prmId, prmSemName != nullptr ? prmSemName : "MMSPrm");
    uint32 const ctrlResult = createSemaphore(&ctrlId, ctrlSemName != nullptr ? ctrlSemName : "MMSCtrl");
    if (HLIB_FAILED(prmResult) || HLIB_FAILED(ctrlResult)) {
        (void)hlib_cfg_dbgbrk(kSourcePath, kLineSemaphore);
    }
    PrmSemaphore* mutex = new (std::nothrow) PrmSemaphore(prmId, ctrlId, nullptr, nullptr);
    if (mutex == nullptr) {
        (void)hlib_cfg_dbgbrk(kSourcePath, kLineAllocation);
        // Without a PrmSemaphore nothing else remembers these ids, so they have to be given back
        // here.
        deleteSemaphore(prmId);
        deleteSemaphore(ctrlId);
    }
    return mutex;
}

MMSMutex::MMSMutex(char const* prmSemName, char const* ctrlSemName)
    : m_mutex(createMutex(prmSemName, ctrlSemName)) {}

MMSMutex::~MMSMutex() {
    if (m_mutex != nullptr) {
        // PrmSemaphore does not delete its semaphores, and the ids must be read before it is
        // deleted.
        deleteSemaphore(m_mutex->prmSemId());
        deleteSemaphore(m_mutex->ctrlSemId());
        delete m_mutex;
    }
}

uint32 MMSMutex::forward(Op op) {
    return m_mutex != nullptr ? (m_mutex->*op)() : kFail;
}

uint32 MMSMutex::getPrmLock() {
    return forward(&MMS::IMutex::getPrmLock);
}

uint32 MMSMutex::getPrmUnlock() {
    return forward(&MMS::IMutex::getPrmUnlock);
}

uint32 MMSMutex::getPrmTryLock() {
    return forward(&MMS::IMutex::getPrmTryLock);
}

uint32 MMSMutex::setPrmLock() {
    return forward(&MMS::IMutex::setPrmLock);
}

uint32 MMSMutex::setPrmUnlock() {
    return forward(&MMS::IMutex::setPrmUnlock);
}

uint32 MMSMutex::setPrmTryLock() {
    return forward(&MMS::IMutex::setPrmTryLock);
}

uint32 MMSMutex::ctrlLock() {
    return forward(&MMS::IMutex::ctrlLock);
}

uint32 MMSMutex::ctrlUnlock() {
    return forward(&MMS::IMutex::ctrlUnlock);
}

uint32 MMSMutex::ctrlTryLock() {
    return forward(&MMS::IMutex::ctrlTryLock);
}

} // namespace DeviceControl
