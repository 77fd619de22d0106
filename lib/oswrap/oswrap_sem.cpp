#include <chrono>

#include "oswrap.h"
#include "oswrap_private.h"

using namespace oswrap_detail;

namespace {

// A lock is held for a few microseconds; a sleep and its wake-up cost more than that.
constexpr auto kSpinWindow = std::chrono::microseconds(8);
// A look kept off its core this long means the machine has no idle core: sleeping lets the
// holder run sooner.
constexpr auto kPreempted = std::chrono::microseconds(20);

bool semIdValid(uint16 id) { return id >= 1 && id <= OSWRAP_MAX_SEM; }

bool tryTake(SemEntry& s) {
    uint32 v = s.state.load(std::memory_order_relaxed);
    while ((v & SemEntry::kTaken) == 0) {
        if (s.state.compare_exchange_weak(v, v | SemEntry::kTaken, std::memory_order_acquire)) return true;
    }
    return false;
}

void release(SemEntry& s) {
    // One step on the word the sleeper counts itself in, so that one of the two sees the
    // other: either the sleeper takes it or it gets woken (or finds the word changed).
    uint32 const before = s.state.fetch_and(~SemEntry::kTaken, std::memory_order_acq_rel);
    if (before >= SemEntry::kSleeper) futexWake(s.state, 1);
}

uint32 createSemLocked(uint16 id, T_OSW_CSEM const* csem) {
    SemEntry& s = tables().sem[id];
    if (s.created != 0) return OSWRAP_E_OBJ;
    release(s);
    s.created = 1;
    copyName(s.name, csem->name);
    return OSWRAP_E_OK;
}

}  // namespace

extern "C" uint32 oswrap_CreSem(uint16 id, T_OSW_CSEM const* csem) {
    return createFixed(id, OSWRAP_MAX_FIXED_SEM, csem, [&](uint16 i) { return createSemLocked(i, csem); });
}

extern "C" uint32 oswrap_AcreSem(uint16* id, T_OSW_CSEM const* csem) {
    return createAutomatic(
        id, csem, OSWRAP_MAX_SEM, OSWRAP_MAX_FIXED_SEM, [](uint16 i) { return tables().sem[i].created == 0; },
        [&](uint16 i) { return createSemLocked(i, csem); });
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
    // Looks for a few microseconds before going to sleep, without yielding (on a busy machine a
    // yield gives the core away for a time slice, while a sleeper is let in as soon as the holder
    // releases).
    if (tryTake(s)) return OSWRAP_E_OK;
    auto last = std::chrono::steady_clock::now();
    auto const until = last + kSpinWindow;
    for (int i = 1;; ++i) {
        if ((s.state.load(std::memory_order_relaxed) & SemEntry::kTaken) == 0 && tryTake(s)) return OSWRAP_E_OK;
        cpuRelax();
        if ((i & 15) == 0) {
            auto const now = std::chrono::steady_clock::now();
            if (now > until || now - last > kPreempted) break;
            last = now;
        }
    }
    s.state.fetch_add(SemEntry::kSleeper);
    while (!tryTake(s)) {
        uint32 const v = s.state.load();
        if ((v & SemEntry::kTaken) != 0) (void)futexWait(s.state, v, nullptr);
    }
    s.state.fetch_sub(SemEntry::kSleeper);
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_SigSem(uint16 id) {
    if (!semIdValid(id)) return OSWRAP_E_PAR;
    // Any thread may release; releasing a free semaphore leaves it free.
    release(tables().sem[id]);
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_TwaiSem(uint16 id, uint32 timeout) {
    (void)timeout;
    return semIdValid(id) ? OSWRAP_E_NOSPT : OSWRAP_E_PAR;
}

extern "C" uint32 oswrap_SigSemFromISR(uint16 id) { return semIdValid(id) ? OSWRAP_E_NOSPT : OSWRAP_E_PAR; }

extern "C" uint32 oswrap_VinqSem(uint16* id, char const* name) {
    return inquire(id, name, OSWRAP_MAX_SEM, [](uint16 i) -> char const* {
        SemEntry const& s = tables().sem[i];
        return s.created != 0 ? s.name : nullptr;
    });
}
