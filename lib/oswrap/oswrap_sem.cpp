#include "oswrap.h"
#include "oswrap_private.h"

using namespace oswrap_detail;

namespace {

bool semIdValid(uint16 id) { return id >= 1 && id <= OSWRAP_MAX_SEM; }

uint32 createSemLocked(Tables& t, uint16 id, T_OSW_CSEM const* csem) {
    if (!t.ready.load()) return OSWRAP_E_OBJ;
    SemEntry& s = t.sem[id];
    if (s.created != 0) return OSWRAP_E_OBJ;
    {
        std::lock_guard<std::mutex> g(s.mutex);
        s.taken = false;
        s.cv.notify_all();
    }
    s.created = 1;
    copyName(s.name, csem->name);
    return OSWRAP_E_OK;
}

}  // namespace

extern "C" uint32 oswrap_CreSem(uint16 id, T_OSW_CSEM const* csem) {
    if (id < 1 || id > OSWRAP_MAX_FIXED_SEM || csem == nullptr) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    return createSemLocked(t, id, csem);
}

extern "C" uint32 oswrap_AcreSem(uint16* id, T_OSW_CSEM const* csem) {
    if (id == nullptr || csem == nullptr) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    if (!t.ready.load()) return OSWRAP_E_OBJ;
    for (uint16 i = OSWRAP_MAX_SEM; i > OSWRAP_MAX_FIXED_SEM; --i) {
        if (t.sem[i].created != 0) continue;
        uint32 const rc = createSemLocked(t, i, csem);
        *id = HLIB_FAILED(rc) ? 0 : i;
        return rc;
    }
    return OSWRAP_E_NOID;
}

extern "C" uint32 oswrap_DelSem(uint16 id) {
    if (!semIdValid(id)) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    SemEntry& s = t.sem[id];
    if (s.created == 0) return OSWRAP_E_OBJ;
    s.created = 0;
    s.name[0] = '\0';
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_WaiSem(uint16 id) {
    if (!semIdValid(id)) return OSWRAP_E_PAR;
    SemEntry& s = tables().sem[id];
    std::unique_lock<std::mutex> lock(s.mutex);
    s.cv.wait(lock, [&] { return !s.taken; });
    s.taken = true;
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_SigSem(uint16 id) {
    if (!semIdValid(id)) return OSWRAP_E_PAR;
    SemEntry& s = tables().sem[id];
    // Any thread may release; releasing a free semaphore leaves it free.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.taken) {
        s.taken = false;
        s.cv.notify_one();
    }
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_TwaiSem(uint16 id, uint32 timeout) {
    (void)timeout;
    return semIdValid(id) ? OSWRAP_E_NOSPT : OSWRAP_E_PAR;
}

extern "C" uint32 oswrap_SigSemFromISR(uint16 id) { return semIdValid(id) ? OSWRAP_E_NOSPT : OSWRAP_E_PAR; }

extern "C" uint32 oswrap_VinqSem(uint16* id, char const* name) {
    if (id == nullptr || name == nullptr) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::shared_lock<std::shared_mutex> lock(t.moduleLock);
    for (uint16 i = 1; i <= OSWRAP_MAX_SEM; ++i) {
        if (t.sem[i].created != 0 && nameMatches(t.sem[i].name, name)) {
            *id = i;
            return OSWRAP_E_OK;
        }
    }
    return OSWRAP_E_NONAME;
}
