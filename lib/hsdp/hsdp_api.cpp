// The C API over the single discovery manager.
#include "hsdp.h"
#include "hsdp_manage.h"

#include "oswrap.h"

#include <cstring>

using HSDP::gl_manage;

namespace {

uint32 gl_ulStartupCnt = 0;
uint16 gl_mainSem = 0;
uint16 gl_vsockSem = 0;
uint16 gl_taskId = 0;

const uint16 kTaskPriority = 15;
const uint32 kTaskStack = 4096;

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
    MainLock lock;
    if (lock.failed()) {
        return HSDP_E_KERNEL;
    }
    return body();
}

uint32 mappedHandle(uint16 index, int& handle) {
    if (index >= HSDP::kMaxServices || gl_manage.idMap[index] < 0) {
        return HSDP_E_PARAM;
    }
    handle = gl_manage.idMap[index];
    return HLIB_OK;
}

} // namespace

extern "C" uint32 hsdp_waiSemForLocal(void) {
    return gl_manage.mainLock();
}
extern "C" uint32 hsdp_sigSemForLocal(void) {
    return gl_manage.mainUnlock();
}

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
    gl_ulStartupCnt = 1;
    return HLIB_OK;
}

extern "C" uint32 hsdp_cleanup(void) {
    if (gl_ulStartupCnt == 0) {
        return HSDP_E_EXISTS;
    }
    if (--gl_ulStartupCnt > 0) {
        return HSDP_S_IN_USE;
    }
    (void)oswrap_TerTsk(gl_taskId);
    (void)oswrap_DelTsk(gl_taskId);
    gl_taskId = 0;
    (void)hsdp_finalize();
    deleteSems();
    gl_manage.mainSem = 0;
    gl_manage.vsockSem = 0;
    return HLIB_OK;
}

extern "C" uint32 hsdp2_setup(int* handle, const _T_HSDP_NETWORK_SETUP_PROPERTY* setup) {
    if (handle == nullptr || setup == nullptr) {
        return HSDP_E_PARAM;
    }
    return locked([&]() -> uint32 {
        if (gl_manage.state == 0) {
            return HSDP_E_NOT_INIT;
        }
        if (gl_manage.state == 3 || gl_manage.state == 4 || gl_manage.eventFn == nullptr) {
            return HSDP_E_NOT_READY;
        }
        gl_manage.state = 3;
        const uint32 rc = gl_manage.setConfigCore(*handle, *setup);
        if (HLIB_FAILED(rc)) {
            *handle = -1;
            gl_manage.oldApi = 0;
            gl_manage.state = 2;
            return rc;
        }
        gl_manage.state = 5;
        gl_manage.raise(1);
        return HLIB_OK;
    });
}

extern "C" uint32 hsdp2_clear(int handle) {
    return locked([&]() -> uint32 { return gl_manage.clearConfigCore(handle); });
}

extern "C" uint32 hsdp2_changeStatus(int handle, uint8 status) {
    if (handle < 0) {
        return HSDP_E_PARAM;
    }
    return locked([&]() -> uint32 {
        if (gl_manage.oldApi != 0) {
            return HSDP_E_NOT_READY;
        }
        return gl_manage.changeStatusCore(handle, status);
    });
}

extern "C" uint32 hsdp2_changeTime(int handle, uint32 intervalMs, uint32 limitSec) {
    if (handle < 0) {
        return HSDP_E_PARAM;
    }
    return locked([&]() -> uint32 {
        if (gl_manage.oldApi != 0) {
            return HSDP_E_NOT_READY;
        }
        return gl_manage.changeTimeCore(handle, intervalMs, limitSec);
    });
}

extern "C" uint32 hsdp2_getStatus(int handle) {
    return handle < 0 ? HSDP_E_PARAM : HSDP_E_NOT_READY;
}

extern "C" uint32 hsdp_setup(const _T_HSDP_NETWORK_SETUP_PROPERTY* setups, uint16 count) {
    if (setups == nullptr || count > HSDP::kMaxServices) {
        return HSDP_E_PARAM;
    }
    return locked([&]() -> uint32 {
        if (gl_manage.state == 0) {
            return HSDP_E_NOT_INIT;
        }
        if (gl_manage.state != 1 && gl_manage.state != 2) {
            return HSDP_E_EXISTS;
        }
        // Before the service task is ready nothing could carry the setup out.
        if (gl_manage.eventFn == nullptr) {
            return HSDP_E_NOT_READY;
        }
        gl_manage.state = 3;
        gl_manage.oldApi = 1;
        for (uint16 i = 0; i < count; ++i) {
            int handle = -1;
            const uint32 rc = gl_manage.setConfigCore(handle, setups[i]);
            if (HLIB_FAILED(rc)) {
                for (int k = static_cast<int>(i) - 1; k >= 0; --k) {
                    (void)gl_manage.clearConfigCore(gl_manage.idMap[k]);
                    gl_manage.idMap[k] = -1;
                }
                gl_manage.oldApi = 0;
                gl_manage.state = 2;
                return rc;
            }
            gl_manage.idMap[i] = handle;
        }
        gl_manage.state = 5;
        gl_manage.raise(1);
        return HLIB_OK;
    });
}

extern "C" uint32 hsdp_clear(void) {
    return locked([&]() -> uint32 {
        if (gl_manage.state == 0) {
            return HSDP_E_NOT_INIT;
        }
        if (gl_manage.state == 2 || gl_manage.state == 4 || gl_manage.oldApi == 0) {
            return HSDP_E_NOT_READY;
        }
        uint32 last = HLIB_OK;
        for (unsigned i = 0; i < HSDP::kMaxServices; ++i) {
            if (gl_manage.idMap[i] >= 0) {
                last = gl_manage.clearConfigCore(gl_manage.idMap[i]);
                gl_manage.idMap[i] = -1;
            }
        }
        if (HLIB_FAILED(last)) {
            return last;
        }
        gl_manage.state = 4;
        gl_manage.raise(1);
        return HLIB_OK;
    });
}

extern "C" uint32 hsdp_changeTime(uint16 index, uint32 intervalMs, uint32 limitSec) {
    if (index >= HSDP::kMaxServices) {
        return HSDP_E_PARAM;
    }
    return locked([&]() -> uint32 {
        if (gl_manage.oldApi == 0) {
            return HSDP_E_NOT_READY;
        }
        return gl_manage.changeTimeCore(gl_manage.idMap[index], intervalMs, limitSec);
    });
}

extern "C" uint32 hsdp_changeStatus(uint16 index, uint8 status) {
    return locked([&]() -> uint32 {
        int handle = -1;
        if (mappedHandle(index, handle) != HLIB_OK) {
            return HSDP_E_PARAM;
        }
        if (gl_manage.oldApi == 0) {
            return HSDP_E_NOT_READY;
        }
        return gl_manage.changeStatusCore(handle, status);
    });
}

extern "C" uint32 hsdp_getStatus(uint16 index) {
    return locked([&]() -> uint32 {
        int handle = -1;
        if (mappedHandle(index, handle) != HLIB_OK) {
            return HSDP_E_PARAM;
        }
        if (gl_manage.oldApi == 0) {
            return HSDP_E_NOT_READY;
        }
        if (gl_manage.state != 5) {
            return HSDP_E_NOT_INIT;
        }
        HSDP::HsdpService* service = gl_manage.findService(handle);
        if (service == nullptr || !service->hasPacket()) {
            return HSDP_E_PARAM;
        }
        return service->getStatus();
    });
}

extern "C" uint32 hsdp_subscribe(HSDP_CALLBACK callback) {
    uint16 taskId = 0;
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
    return locked([&]() -> uint32 {
        for (unsigned i = 0; i < gl_manage.hostsActive.size(); ++i) {
            const HSDP::HsdpLocalHost& h = *gl_manage.hostsActive[i];
            char name[HSDP_NAME_MAX + 1];
            std::memcpy(name, h.info.name, h.info.nameLength);
            name[h.info.nameLength] = 0;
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
    });
}

extern "C" uint32 hsdp_debugPrintStatus(HSDP_PRINT print) {
    if (print == nullptr) {
        return HSDP_E_PARAM;
    }
    return locked([&]() -> uint32 {
        print("[\n");
        for (unsigned i = 0; i < gl_manage.networksActive.size(); ++i) {
            char local[64] = "";
            (void)vsock_ntop(&gl_manage.networksActive[i]->local, local, sizeof local);
            print("<%2d:", static_cast<int>(i));
            print("IP:%s, ", local);
        }
        print("]\n");
        return HLIB_OK;
    });
}
