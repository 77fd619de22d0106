// The C API over the single discovery manager.
#include "hsdp.h"
#include "hsdp_manage.h"

#include "oswrap.h"

#include <cstring>

using HSDP::gl_manage;

namespace {

// Counts startups not yet matched by a cleanup. The semaphores and the task are made when it
// leaves 0 and removed when it returns to 0.
uint32 gl_ulStartupCnt = 0;
// For these ids 0 means that nothing has been created.
uint16 gl_mainSem = 0;
uint16 gl_vsockSem = 0;
uint16 gl_taskId = 0;

const uint16 kTaskPriority = 15;
const uint32 kTaskStack = 4096;

// Passed to hsdp_initialize together with semSignal and both semaphore ids, which gives the
// manager its means of locking.
uint32 semWait(uint16 id) {
    return oswrap_WaiSem(id);
}
uint32 semSignal(uint16 id) {
    return oswrap_SigSem(id);
}

uint32 createSem(uint16* id, const char* name) {
    T_OSW_CSEM c = {nullptr, 0, 1, name};
    return oswrap_AcreSem(id, &c);
}

// Skipping ids of 0 lets this serve a startup that stopped after the first semaphore, and zeroing
// them makes a second call do nothing.
void deleteSems() {
    if (gl_mainSem != 0) {
        (void)oswrap_DelSem(gl_mainSem);
    }
    if (gl_vsockSem != 0) {
        (void)oswrap_DelSem(gl_vsockSem);
    }
    gl_mainSem = 0;
    gl_vsockSem = 0;
}

// Holds the main lock for one API call.
class MainLock {
public:
    MainLock() : m_rc(gl_manage.mainLock()) {}
    ~MainLock() {
        // Unlocks only after a real lock. A code that is neither HLIB_OK nor a failure, such as 4
        // when no lock is set up, lets the API call run without an unlock, so it can still answer
        // HSDP_E_NOT_INIT.
        if (m_rc == HLIB_OK) {
            (void)gl_manage.mainUnlock();
        }
    }
    bool failed() const { return HLIB_FAILED(m_rc); }

private:
    uint32 m_rc;
};

// Runs one API body under the main lock.
template <typename Body> uint32 locked(Body body) {
    // The lock lives until the body's result has been computed, so each return path of the body
    // releases it.
    MainLock lock;
    if (lock.failed()) {
        return HSDP_E_KERNEL;
    }
    return body();
}

} // namespace

// Every successful wait needs a matching hsdp_sigSemForLocal.
extern "C" uint32 hsdp_waiSemForLocal(void) {
    return gl_manage.mainLock();
}
extern "C" uint32 hsdp_sigSemForLocal(void) {
    return gl_manage.mainUnlock();
}

// The first call creates the semaphores, sets up the manager, then creates and starts the task,
// undoing the finished steps if one fails. Later calls return HSDP_E_EXISTS but are counted all
// the same, so they too owe an hsdp_cleanup.
extern "C" uint32 hsdp_startup(void) {
    if (gl_ulStartupCnt > 0) {
        ++gl_ulStartupCnt;
        return HSDP_E_EXISTS;
    }
    if (HLIB_FAILED(createSem(&gl_mainSem, "HSDPMAIN")) ||
        HLIB_FAILED(createSem(&gl_vsockSem, "HSDPVSOCK"))) {
        deleteSems();
        return HSDP_E_KERNEL;
    }
    (void)hsdp_initialize(semWait, semSignal, gl_mainSem, gl_vsockSem);
    // The task comes after hsdp_initialize, so the manager is set up before hsdp_taskMain can run.
    T_OSW_CTSK t = {nullptr, 0, hsdp_taskMain, kTaskPriority, 0, kTaskStack, nullptr, "HSDPSVC"};
    if (HLIB_FAILED(oswrap_AcreTsk(&gl_taskId, &t))) {
        gl_taskId = 0;
        (void)hsdp_finalize();
        deleteSems();
        return HSDP_E_KERNEL;
    }
    if (HLIB_FAILED(oswrap_StaTsk(gl_taskId, nullptr))) {
        (void)oswrap_DelTsk(gl_taskId);
        gl_taskId = 0;
        (void)hsdp_finalize();
        deleteSems();
        return HSDP_E_KERNEL;
    }
    // Set only once everything has succeeded, so a failed startup can simply be tried again.
    gl_ulStartupCnt = 1;
    return HLIB_OK;
}

// After three startups the first two cleanups return HSDP_S_IN_USE as the count goes 3, 2, 1, and
// the third tears everything down. A cleanup at count 0 returns HSDP_E_EXISTS.
extern "C" uint32 hsdp_cleanup(void) {
    if (gl_ulStartupCnt == 0) {
        return HSDP_E_EXISTS;
    }
    if (--gl_ulStartupCnt > 0) {
        return HSDP_S_IN_USE;
    }
    (void)oswrap_TerTsk(gl_taskId);
    (void)oswrap_DelTsk(gl_taskId);
    // The task is gone before the manager is finalized and the semaphores are deleted, so it can't
    // touch either afterwards.
    gl_taskId = 0;
    (void)hsdp_finalize();
    deleteSems();
    // Clears the manager's own ids too, so later API calls don't wait on deleted semaphores.
    gl_manage.mainSem = 0;
    gl_manage.vsockSem = 0;
    return HLIB_OK;
}

namespace HSDP {

// State is 3 while a setup runs, 5 once it succeeds and 2 after it fails. The caller must hold the
// main lock, as hsdp2_setup does.
uint32 T_HSDP_MANAGE::setConfig(int* handle, const _T_HSDP_NETWORK_SETUP_PROPERTY* setup) {
    if (handle == nullptr || setup == nullptr) {
        return HSDP_E_PARAM;
    }
    if (state == 0) {
        return HSDP_E_NOT_INIT;
    }
    // State 5 passes, so services can be added one by one, whereas setConfigObsolete accepts only
    // states 1 and 2. State 4 is what clearConfigObsolete leaves behind.
    if (state == 3 || state == 4 || eventFn == nullptr) {
        return HSDP_E_NOT_READY;
    }
    state = 3;
    const uint32 rc = setConfigCore(*handle, *setup);
    // The handle handed back on failure is -1, which changeStatus and changeTime reject.
    if (HLIB_FAILED(rc)) {
        *handle = -1;
        oldApi = 0;
        state = 2;
        return rc;
    }
    state = 5;
    // Raised last, when state already holds 5.
    raise(1);
    return HLIB_OK;
}

uint32 T_HSDP_MANAGE::clearConfig(int handle) {
    return clearConfigCore(handle);
}

uint32 T_HSDP_MANAGE::changeStatus(int handle, uint8 status) {
    if (handle < 0) {
        return HSDP_E_PARAM;
    }
    // oldApi separates the two API families: handle calls are refused while it is set, and index
    // calls while it is 0.
    if (oldApi != 0) {
        return HSDP_E_NOT_READY;
    }
    return changeStatusCore(handle, status);
}

uint32 T_HSDP_MANAGE::changeTime(int handle, uint32 intervalMs, uint32 limitSec) {
    if (handle < 0) {
        return HSDP_E_PARAM;
    }
    if (oldApi != 0) {
        return HSDP_E_NOT_READY;
    }
    return changeTimeCore(handle, intervalMs, limitSec);
}

uint32 T_HSDP_MANAGE::getStatus(int handle) const {
    return handle < 0 ? HSDP_E_PARAM : HSDP_E_NOT_READY;
}

// Sets up all entries or none, and records each handle in idMap so that later calls can use the
// entry's index. A count of 0 succeeds and leaves state 5 without adding a service.
uint32 T_HSDP_MANAGE::setConfigObsolete(const _T_HSDP_NETWORK_SETUP_PROPERTY* setups, uint16 count) {
    if (setups == nullptr || count > kMaxServices) {
        return HSDP_E_PARAM;
    }
    if (state == 0) {
        return HSDP_E_NOT_INIT;
    }
    if (state != 1 && state != 2) {
        return HSDP_E_EXISTS;
    }
    // Before the service task is ready nothing could carry the setup out.
    if (eventFn == nullptr) {
        return HSDP_E_NOT_READY;
    }
    state = 3;
    oldApi = 1;
    for (uint16 i = 0; i < count; ++i) {
        int handle = -1;
        const uint32 rc = setConfigCore(handle, setups[i]);
        if (HLIB_FAILED(rc)) {
            // Undoes the earlier entries in reverse: if setups[2] fails, the handles in idMap[1]
            // and then idMap[0] are cleared. The failed entry was not yet stored in idMap.
            for (int k = static_cast<int>(i) - 1; k >= 0; --k) {
                (void)clearConfigCore(idMap[k]);
                idMap[k] = -1;
            }
            oldApi = 0;
            state = 2;
            return rc;
        }
        idMap[i] = handle;
    }
    state = 5;
    raise(1);
    return HLIB_OK;
}

uint32 T_HSDP_MANAGE::clearConfigObsolete() {
    if (state == 0) {
        return HSDP_E_NOT_INIT;
    }
    if (state == 2 || state == 4 || oldApi == 0) {
        return HSDP_E_NOT_READY;
    }
    uint32 last = HLIB_OK;
    for (unsigned i = 0; i < kMaxServices; ++i) {
        // Unused slots hold a negative value and are passed over.
        if (idMap[i] >= 0) {
            last = clearConfigCore(idMap[i]);
            idMap[i] = -1;
        }
    }
    if (HLIB_FAILED(last)) {
        return last;
    }
    // State 4 blocks new setups through either API until something else changes the state.
    state = 4;
    raise(1);
    return HLIB_OK;
}

uint32 T_HSDP_MANAGE::changeTimeObsolete(uint16 index, uint32 intervalMs, uint32 limitSec) {
    if (index >= kMaxServices) {
        return HSDP_E_PARAM;
    }
    if (oldApi == 0) {
        return HSDP_E_NOT_READY;
    }
    return changeTimeCore(idMap[index], intervalMs, limitSec);
}

uint32 T_HSDP_MANAGE::changeStatusObsolate(uint16 index, uint8 status) {
    // The range test must come first, as it guards the array read; a negative entry means no
    // service was set up at that index.
    if (index >= kMaxServices || idMap[index] < 0) {
        return HSDP_E_PARAM;
    }
    if (oldApi == 0) {
        return HSDP_E_NOT_READY;
    }
    return changeStatusCore(idMap[index], status);
}

uint32 T_HSDP_MANAGE::getStatusObsolate(uint16 index) const {
    if (index >= kMaxServices || idMap[index] < 0) {
        return HSDP_E_PARAM;
    }
    if (oldApi == 0) {
        return HSDP_E_NOT_READY;
    }
    if (state != 5) {
        return HSDP_E_NOT_INIT;
    }
    const HsdpService* service = findService(idMap[index]);
    // A service without a packet has no status to give, so it is answered like an unknown one.
    if (service == nullptr || !service->hasPacket()) {
        return HSDP_E_PARAM;
    }
    return service->getStatus();
}

uint32 T_HSDP_MANAGE::printHostList(HSDP_PRINT print) const {
    if (print == nullptr) {
        return HSDP_E_PARAM;
    }
    for (unsigned i = 0; i < hostsActive.size(); ++i) {
        const HsdpLocalHost& h = *hostsActive[i];
        // nameLength is a uint8 and so at most 255, which leaves room for the terminator in these
        // 256 bytes. The stored name needn't end in a zero itself.
        char name[HSDP_NAME_MAX + 1];
        std::memcpy(name, h.info.name, h.info.nameLength);
        name[h.info.nameLength] = 0;
        // Both buffers start as empty strings, so they can be printed even if a conversion writes
        // nothing.
        char announced[64] = "";
        char source[64] = "";
        (void)vsock_ntop(&h.info.addr, announced, sizeof announced);
        (void)vsock_ntop(&h.info.srcAddr, source, sizeof source);
        print("%2d:", static_cast<int>(i));
        print(h.IsEnable() ? "(O) " : "(X) ");
        print("[ SERVICE:%-16s, ", name);
        print("CPU IP:%-20s, ", announced);
        print("COM IP:%-20s, ", source);
        print("]\n");
    }
    return HLIB_OK;
}

uint32 T_HSDP_MANAGE::debugPrintStatus(HSDP_PRINT print) const {
    if (print == nullptr) {
        return HSDP_E_PARAM;
    }
    print("[\n");
    // Entries share one line: two networks print as "< 0:IP:..., < 1:IP:..., " before the closing
    // bracket.
    for (unsigned i = 0; i < networksActive.size(); ++i) {
        char local[64] = "";
        (void)vsock_ntop(&networksActive[i]->local, local, sizeof local);
        print("<%2d:", static_cast<int>(i));
        print("IP:%s, ", local);
    }
    print("]\n");
    return HLIB_OK;
}

} // namespace HSDP

// Unlike hsdp2_setup, this and the next three functions don't take the main lock, so the caller
// has to hold it, for instance through hsdp_waiSemForLocal.
extern "C" uint32 hsdp2_manageSetup(int* handle, const _T_HSDP_NETWORK_SETUP_PROPERTY* setup) {
    return gl_manage.setConfig(handle, setup);
}

extern "C" uint32 hsdp2_manageClear(int handle) {
    return gl_manage.clearConfig(handle);
}

extern "C" uint32 hsdp_manageSetup(const _T_HSDP_NETWORK_SETUP_PROPERTY* setups, uint16 count) {
    return gl_manage.setConfigObsolete(setups, count);
}

extern "C" uint32 hsdp_manageClear(void) {
    return gl_manage.clearConfigObsolete();
}

extern "C" uint32 hsdp2_setup(int* handle, const _T_HSDP_NETWORK_SETUP_PROPERTY* setup) {
    // Bad arguments are answered without waiting for the lock. The manager repeats the test
    // because hsdp2_manageSetup reaches it directly.
    if (handle == nullptr || setup == nullptr) {
        return HSDP_E_PARAM;
    }
    return locked([&]() { return gl_manage.setConfig(handle, setup); });
}

extern "C" uint32 hsdp2_clear(int handle) {
    return locked([&]() { return gl_manage.clearConfig(handle); });
}

extern "C" uint32 hsdp2_changeStatus(int handle, uint8 status) {
    if (handle < 0) {
        return HSDP_E_PARAM;
    }
    return locked([&]() { return gl_manage.changeStatus(handle, status); });
}

extern "C" uint32 hsdp2_changeTime(int handle, uint32 intervalMs, uint32 limitSec) {
    if (handle < 0) {
        return HSDP_E_PARAM;
    }
    return locked([&]() { return gl_manage.changeTime(handle, intervalMs, limitSec); });
}

extern "C" uint32 hsdp2_getStatus(int handle) {
    // Needs no lock, because getStatus looks only at its argument.
    return gl_manage.getStatus(handle);
}

extern "C" uint32 hsdp_setup(const _T_HSDP_NETWORK_SETUP_PROPERTY* setups, uint16 count) {
    if (setups == nullptr || count > HSDP::kMaxServices) {
        return HSDP_E_PARAM;
    }
    return locked([&]() { return gl_manage.setConfigObsolete(setups, count); });
}

extern "C" uint32 hsdp_clear(void) {
    return locked([&]() { return gl_manage.clearConfigObsolete(); });
}

extern "C" uint32 hsdp_changeTime(uint16 index, uint32 intervalMs, uint32 limitSec) {
    if (index >= HSDP::kMaxServices) {
        return HSDP_E_PARAM;
    }
    return locked([&]() { return gl_manage.changeTimeObsolete(index, intervalMs, limitSec); });
}

extern "C" uint32 hsdp_changeStatus(uint16 index, uint8 status) {
    // Only the range is tested here; whether the index is in use depends on idMap, which is read
    // under the lock.
    if (index >= HSDP::kMaxServices) {
        return HSDP_E_PARAM;
    }
    return locked([&]() { return gl_manage.changeStatusObsolate(index, status); });
}

extern "C" uint32 hsdp_getStatus(uint16 index) {
    if (index >= HSDP::kMaxServices) {
        return HSDP_E_PARAM;
    }
    return locked([&]() { return gl_manage.getStatusObsolate(index); });
}

extern "C" uint32 hsdp_subscribe(HSDP_CALLBACK callback) {
    uint16 taskId = 0;
    // Asks for the calling task's id before locking, so the subscription is tied to the caller.
    // Any code but HLIB_OK is refused, even before the callback is checked.
    if (oswrap_GetTskId(&taskId) != HLIB_OK) {
        return HSDP_E_KERNEL;
    }
    if (callback == nullptr) {
        return HSDP_E_PARAM;
    }
    return locked([&]() -> uint32 {
        if (gl_manage.state == 0) {
            return HSDP_E_NOT_INIT;
        }
        return gl_manage.subscribeTask(taskId, callback);
    });
}

extern "C" uint32 hsdp_getNumOfHost(uint32* count) {
    if (count == nullptr) {
        return HSDP_E_PARAM;
    }
    return locked([&]() -> uint32 {
        // Outside state 5 the count is set to 0 along with the error, but if the lock fails it is
        // left untouched.
        if (gl_manage.state != 5) {
            *count = 0;
            return HSDP_E_NOT_INIT;
        }
        *count = gl_manage.getNumOfActiveHost();
        return HLIB_OK;
    });
}

extern "C" uint32 hsdp_getHostInfo(uint32 index, _HSDP_HOST_INFO* info) {
    if (info == nullptr || index > 0xFFFFu) {
        return HSDP_E_PARAM;
    }
    return locked([&]() -> uint32 {
        // Each call locks separately, so hosts may come or go after hsdp_getNumOfHost; a caller
        // looping over indexes must be ready for an error.
        if (gl_manage.state != 5) {
            return HSDP_E_NOT_INIT;
        }
        return gl_manage.getHostInfoByIndex(index, *info);
    });
}

extern "C" uint32 hsdp_debugPrintHostList(HSDP_PRINT print) {
    if (print == nullptr) {
        return HSDP_E_PARAM;
    }
    // print runs with the main lock held, so a slow one holds up other API calls, and it must not
    // call back into functions that take this lock.
    return locked([&]() { return gl_manage.printHostList(print); });
}

extern "C" uint32 hsdp_debugPrintStatus(HSDP_PRINT print) {
    if (print == nullptr) {
        return HSDP_E_PARAM;
    }
    return locked([&]() { return gl_manage.debugPrintStatus(print); });
}
