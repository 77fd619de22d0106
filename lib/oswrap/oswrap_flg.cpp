#include <errno.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <climits>
#include <chrono>
#include <thread>

#include "oswrap.h"
#include "oswrap_private.h"

namespace oswrap_detail {

namespace {

// Registers a call as a user of a created flag; a deletion waits until no user is left.
bool enter(FlagEntry& f) {
    if (f.status.load() != FlagEntry::kCreated) return false;
    f.users.fetch_add(1);
    if (f.status.load() != FlagEntry::kCreated) {
        f.users.fetch_sub(1);
        return false;
    }
    return true;
}

void leave(FlagEntry& f) { f.users.fetch_sub(1); }

// Wakes the sleepers of the word, or the one that sleeps in the flag's epoll.
void wakeSleepers(FlagEntry& f) {
    int const e = f.pollWake.load();
    if (e < 0) {
        futexWake(f.wakes, INT_MAX);
        return;
    }
    uint64 const one = 1;
    ssize_t n;
    do {
        n = write(e, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
}

// Wakes every sleeper so that it reads the pattern again. Sequentially consistent with the
// sleeper's count-then-look: either it sees the change before sleeping, or this sees it counted.
void wake(FlagEntry& f) {
    if (f.sleepers.load() == 0) return;
    f.wakes.fetch_add(1);
    wakeSleepers(f);
}

// Bumps the incarnation, so that every sleeper ends its wait with the flag gone.
void wakeGone(FlagEntry& f) {
    f.incarnation.fetch_add(1);
    f.wakes.fetch_add(1);
    wakeSleepers(f);
}

// Until when the calling task's flag waits leave its watched descriptors unread (oswrap_VholdWatch).
thread_local std::chrono::steady_clock::time_point t_watchHeldUntil{};

// One sleep in the flag's epoll, at most timeoutMs (-1: no limit). The wake-up descriptor is
// emptied; every other ready entry goes to the handler, on this thread, once the sleeper no
// longer counts as one: what the handler sets on this very flag then wakes nobody.
void pollSleep(FlagEntry& f, int pollFd, int timeoutMs) {
    if (t_watchHeldUntil != std::chrono::steady_clock::time_point{}) {
        // Held: only a change of the flag ends the sleep before the hold ends; the descriptors
        // are looked at once it has.
        auto const now = std::chrono::steady_clock::now();
        if (now < t_watchHeldUntil) {
            auto const us = std::chrono::duration_cast<std::chrono::microseconds>(t_watchHeldUntil - now).count();
            int ms = static_cast<int>((us + 999) / 1000);
            if (timeoutMs >= 0 && timeoutMs < ms) ms = timeoutMs;
            pollfd wake = {f.pollWake.load(), POLLIN, 0};
            bool const woken = poll(&wake, 1, ms) > 0;
            if (woken) {
                uint64 count;
                (void)!read(wake.fd, &count, sizeof count);
            }
            // Woken, or the wait's time is up first: the hold stands.
            if (woken || std::chrono::steady_clock::now() < t_watchHeldUntil) {
                f.sleepers.fetch_sub(1);
                return;
            }
        }
        t_watchHeldUntil = {};
        timeoutMs = 0;
    }
    epoll_event ready[16];
    int const n = epoll_wait(pollFd, ready, 16, timeoutMs);
    f.sleepers.fetch_sub(1);
    OSWRAP_WATCH_FP const handler = f.pollHandler.load();
    for (int i = 0; i < n; ++i) {
        if (ready[i].data.u64 == 0) {
            uint64 count;
            (void)!read(f.pollWake.load(), &count, sizeof count);
        } else if (handler != nullptr) {
            handler(ready[i].data.u64);
        }
    }
}

// A waiter looks at the pattern for at most this long before it sleeps, and only while looking
// pays off: the last look caught its pattern, or this is one of the occasional probes. The look
// never yields: on a machine with no idle core a yield hands the core to other work for a
// whole time slice, and the thread being waited for is better served by a sleeper that its
// wake-up lets preempt. A look that fails stops the looking, so on such a machine it costs at
// most one window per probe. The window is about what a sleep and its wake-up cost: looking
// longer saves nothing, and a thread this one has just woken may be queued on its core, kept
// waiting until the look ends.
constexpr auto kSpinWindow = std::chrono::microseconds(20);
constexpr uint32 kProbeEvery = 16;

// Looks at the pattern until it ends the wait or the window has passed; true when it ended it.
template <typename Ends> bool spinFor(FlagEntry const& f, Ends ends) {
    auto const until = std::chrono::steady_clock::now() + kSpinWindow;
    for (int i = 1;; ++i) {
        if (ends(f.pattern.load(std::memory_order_relaxed))) return true;
        if ((i & 31) == 0 && std::chrono::steady_clock::now() > until) return false;
        cpuRelax();
    }
}

// Changes the pattern of a created flag, then wakes its sleepers.
template <typename Change> uint32 change(FlagEntry& f, Change apply) {
    if (!enter(f)) return OSWRAP_E_NOEXS;
    apply();
    wake(f);
    leave(f);
    return OSWRAP_E_OK;
}

bool satisfied(uint32 pattern, uint32 wanted, uint32 mode) {
    if ((mode & OSWRAP_TWF_ORW) != 0) return (pattern & wanted) != 0;
    return (pattern & wanted) == wanted;
}

// Takes a satisfying pattern: clears what was read when the flag clears on wake.
uint32 take(FlagEntry& f, uint32 read) {
    if ((f.attribute & OSWRAP_TA_CLR) != 0) f.pattern.fetch_and(~read);
    return read;
}

}  // namespace

uint32 flagCreate(FlagEntry& f, uint32 attribute, uint32 pattern, char const* name) {
    uint32 expected = FlagEntry::kFree;
    if (!f.status.compare_exchange_strong(expected, FlagEntry::kCreating)) return OSWRAP_E_OBJ;
    f.pattern.store(pattern);
    f.attribute = attribute;
    copyName(f.name, name);
    f.status.store(FlagEntry::kCreated);
    return OSWRAP_E_OK;
}

uint32 flagDelete(FlagEntry& f) {
    uint32 expected = FlagEntry::kCreated;
    if (!f.status.compare_exchange_strong(expected, FlagEntry::kDeleting)) return OSWRAP_E_NOEXS;
    while (f.users.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    f.status.store(FlagEntry::kDeleted);
    wakeGone(f);
    f.name[0] = '\0';
    f.status.store(FlagEntry::kFree);
    return OSWRAP_E_OK;
}

void flagWatch(FlagEntry& f, int pollFd, int pollWake, OSWRAP_WATCH_FP handler) {
    f.pollHandler.store(handler);
    f.pollWake.store(pollWake);
    f.pollFd.store(pollFd);
}

void flagReset(FlagEntry& f) {
    f.status.store(FlagEntry::kFree);
    f.pattern.store(0);
    f.attribute = 0;
    f.name[0] = '\0';
    wakeGone(f);
}

uint32 flagSet(FlagEntry& f, uint32 bits) {
    return change(f, [&] { f.pattern.fetch_or(bits); });
}

uint32 flagClear(FlagEntry& f, uint32 mask) {
    return change(f, [&] { f.pattern.fetch_and(mask); });
}

uint32 flagWait(FlagEntry& f, uint32* pattern, uint32 wanted, uint32 mode, uint32 timeout) {
    if (pattern != nullptr) *pattern = 0;
    if (!enter(f)) return OSWRAP_E_NOEXS;
    // The termination bit ends every wait, in either mode.
    auto const ends = [&](uint32 read) { return satisfied(read, wanted, mode) || (read & OSWRAP_TFL_TERM) != 0; };
    if (timeout != OSWRAP_TMO_POL) {
        uint32 read = f.pattern.load();
        if (!ends(read)) {
            uint32 const waits = f.waits.fetch_add(1, std::memory_order_relaxed);
            // A watching waiter never looks: only a sleeper in its epoll is woken by the
            // descriptors directly.
            if (f.pollFd.load(std::memory_order_relaxed) < 0 &&
                (f.spin.load(std::memory_order_relaxed) || waits % kProbeEvery == 0)) {
                bool const caught = spinFor(f, ends);
                f.spin.store(caught, std::memory_order_relaxed);
                read = f.pattern.load();
            }
        }
        // Found without sleeping: nothing to count or wake.
        if (ends(read)) {
            uint32 const got = take(f, read);
            leave(f);
            if (pattern != nullptr) *pattern = got;
            return OSWRAP_E_OK;
        }
    }
    if (timeout == OSWRAP_TMO_POL) {
        uint32 const read = f.pattern.load();
        uint32 const got = ends(read) ? take(f, read) : 0;
        leave(f);
        if (pattern != nullptr) *pattern = got;
        return ends(read) ? OSWRAP_E_OK : OSWRAP_E_TMOUT;
    }
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        // Counted first, then the wake-up count read, then the pattern looked at: a setter that
        // saw no sleeper changed the pattern before this look, and one that saw it bumps the
        // count after this read, so the sleep below does not begin.
        f.sleepers.fetch_add(1);
        uint32 const wakes = f.wakes.load();
        uint32 const incarnation = f.incarnation.load();
        uint32 const read = f.pattern.load();
        if (ends(read)) {
            f.sleepers.fetch_sub(1);
            uint32 const got = take(f, read);
            leave(f);
            if (pattern != nullptr) *pattern = got;
            return OSWRAP_E_OK;
        }
        // A sleeper is no user, so a deletion does not wait for it; it bumps the incarnation.
        leave(f);
        bool late = false;
        int const pollFd = f.pollFd.load();
        if (pollFd >= 0) {
            // A wake-up before the sleep stays in the event descriptor, so none is lost.
            int ms = -1;
            if (timeout != OSWRAP_TMO_FEVR) {
                auto const left = deadline - std::chrono::steady_clock::now();
                auto const us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
                ms = us <= 0 ? 0 : static_cast<int>((us + 999) / 1000);
                late = us <= 0;
            }
            pollSleep(f, pollFd, ms);
            if (!late && timeout != OSWRAP_TMO_FEVR) late = std::chrono::steady_clock::now() >= deadline;
        } else {
            if (timeout == OSWRAP_TMO_FEVR) {
                (void)futexWait(f.wakes, wakes, nullptr);
            } else {
                auto const left = deadline - std::chrono::steady_clock::now();
                if (left <= std::chrono::nanoseconds(0)) {
                    late = true;
                } else {
                    auto const ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                    timespec const rel = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
                    late = !futexWait(f.wakes, wakes, &rel);
                }
            }
            f.sleepers.fetch_sub(1);
        }
        if (f.incarnation.load() != incarnation || !enter(f)) return OSWRAP_E_NOEXS;
        if (late) {
            // The time is up; a pattern that came with it still counts.
            uint32 const last = f.pattern.load();
            uint32 const got = ends(last) ? take(f, last) : 0;
            leave(f);
            if (pattern != nullptr) *pattern = got;
            return ends(last) ? OSWRAP_E_OK : OSWRAP_E_TMOUT;
        }
    }
}

}  // namespace oswrap_detail

using namespace oswrap_detail;

namespace {

bool flgIdValid(uint16 id) { return id >= 1 && id <= OSWRAP_MAX_FLG; }

}  // namespace

extern "C" uint32 oswrap_CreFlg(uint16 id, T_OSW_CFLG const* cflg) {
    return createFixed(id, OSWRAP_MAX_FIXED_FLG, cflg, [&](uint16 i) {
        return flagCreate(tables().flg[i], cflg->flgatr, cflg->iflgptn, cflg->name);
    });
}

extern "C" uint32 oswrap_AcreFlg(uint16* id, T_OSW_CFLG const* cflg) {
    return createAutomatic(
        id, cflg, OSWRAP_MAX_FLG, OSWRAP_MAX_FIXED_FLG,
        [](uint16 i) { return tables().flg[i].status.load() == FlagEntry::kFree; },
        [&](uint16 i) { return flagCreate(tables().flg[i], cflg->flgatr, cflg->iflgptn, cflg->name); });
}

extern "C" uint32 oswrap_DelFlg(uint16 id) {
    if (!flgIdValid(id)) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    return flagDelete(t.flg[id]);
}

extern "C" uint32 oswrap_SetFlg(uint16 id, uint32 bits) {
    if (!flgIdValid(id)) return OSWRAP_E_PAR;
    return flagSet(tables().flg[id], bits);
}

extern "C" uint32 oswrap_ClrFlg(uint16 id, uint32 mask) {
    if (!flgIdValid(id)) return OSWRAP_E_PAR;
    return flagClear(tables().flg[id], mask);
}

extern "C" uint32 oswrap_PolFlg(uint32* pattern, uint16 id, uint32 wanted, uint32 mode) {
    if (!flgIdValid(id)) return OSWRAP_E_PAR;
    if (pattern != nullptr) *pattern = 0;
    FlagEntry& f = tables().flg[id];
    if (!enter(f)) return OSWRAP_E_NOEXS;
    uint32 const read = f.pattern.load();
    uint32 rc = OSWRAP_E_TMOUT;
    if (satisfied(read, wanted, mode)) {
        uint32 const got = take(f, read);
        if (pattern != nullptr) *pattern = got;
        rc = OSWRAP_E_OK;
    }
    leave(f);
    return rc;
}

extern "C" uint32 oswrap_WaiFlg(uint32* pattern, uint16 id, uint32 wanted, uint32 mode) {
    return oswrap_TwaiFlg(pattern, id, wanted, mode, OSWRAP_TMO_FEVR);
}

extern "C" uint32 oswrap_TwaiFlg(uint32* pattern, uint16 id, uint32 wanted, uint32 mode, uint32 timeout) {
    if (!flgIdValid(id)) return OSWRAP_E_PAR;
    return flagWait(tables().flg[id], pattern, wanted, mode, timeout);
}

extern "C" uint32 oswrap_VinqFlg(uint16* id, char const* name) {
    return inquire(id, name, OSWRAP_MAX_FLG, [](uint16 i) -> char const* {
        FlagEntry const& f = tables().flg[i];
        return f.status.load() == FlagEntry::kCreated ? f.name : nullptr;
    });
}

extern "C" uint32 oswrap_SetFlgFromISR(uint16 id, uint32 bits) {
    (void)bits;
    return flgIdValid(id) ? OSWRAP_E_NOSPT : OSWRAP_E_PAR;
}

extern "C" uint32 oswrap_ClrFlgFromISR(uint16 id, uint32 mask) {
    (void)mask;
    return flgIdValid(id) ? OSWRAP_E_NOSPT : OSWRAP_E_PAR;
}

extern "C" void oswrap_VholdWatch(uint32 ms) {
    t_watchHeldUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}
