/*
 * Owns the one set of object tables and takes the layer up and down, and wraps the futex and name
 * helpers that other sources share. oswrap_init lets one caller through with a compare-and-swap,
 * then empties the tables and sets `ready` under the module lock, which is the flag creation calls
 * test under the same lock. oswrap_exit ends the tasks first, then clears `ready`, and empties the
 * tables again in the same locked stretch.
 */
#include <errno.h>
#include <linux/futex.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "oswrap.h"
#include "oswrap_private.h"

namespace oswrap_detail {

Tables& tables() {
    // Built on first use, so that objects built before main may already call the layer.
    static Tables t;
    return t;
}

void copyName(char (&dst)[OSWRAP_NAME_MAX + 1], char const* name) {
    size_t n = 0;
    if (name != nullptr) {
        while (n < OSWRAP_NAME_MAX && name[n] != '\0') {
            dst[n] = name[n];
            ++n;
        }
    }
    dst[n] = '\0';
}

static_assert(sizeof(std::atomic<uint32>) == sizeof(uint32) && std::atomic<uint32>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

bool futexWait(std::atomic<uint32>& word, uint32 expected, timespec const* timeout) {
    long const rc = syscall(SYS_futex, reinterpret_cast<uint32*>(&word), FUTEX_WAIT_PRIVATE, expected, timeout,
                            nullptr, 0);
    // A changed word (EAGAIN) or a signal (EINTR) counts as a wake-up. The timeout is relative, so
    // a caller that loops must work out the rest itself.
    return rc == 0 || errno != ETIMEDOUT;
}

void futexWake(std::atomic<uint32>& word, int count) {
    (void)syscall(SYS_futex, reinterpret_cast<uint32*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

bool nameMatches(char const* stored, char const* name) {
    return strncmp(stored, name, OSWRAP_NAME_MAX) == 0;
}

}  // namespace oswrap_detail

using namespace oswrap_detail;

namespace {

// Frees every object; a sleeper on a flag, mailbox or semaphore wakes and sees it gone.
void resetObjects(Tables& t) {
    for (SemEntry& s : t.sem) {
        s.created = 0;
        s.name[0] = '\0';
        // Clears only the taken bit and keeps the sleeper count, because each sleeper later
        // subtracts its own share: taken with two sleepers is 5 and becomes 4.
        s.state.fetch_and(~SemEntry::kTaken);
        futexWake(s.state, INT_MAX);
    }
    for (FlagEntry& f : t.flg) flagReset(f);
    for (MbxEntry& m : t.mbx) {
        m.created = 0;
        m.tail = nullptr;
        m.head.store(nullptr);
        m.name[0] = '\0';
        std::lock_guard<std::mutex> g(m.mutex);
        m.signalled = false;
        ++m.incarnation;
        m.cv.notify_all();
    }
    for (TaskEntry& k : t.tsk) {
        k.created = 0;
        k.termRequest.store(0);
        k.record = T_OSW_CTSK{};
        k.name[0] = '\0';
        k.state = 0;
        k.argument = nullptr;
        // No start draws 0, so threads of earlier tasks stop matching. `starts` is kept, or a
        // repeated number could match an old thread.
        k.running.store(0);
        flagReset(k.flag);
    }
}

}  // namespace

extern "C" uint32 oswrap_init(void) {
    Tables& t = tables();
    if (t.initialised.load()) return OSWRAP_E_OBJ;
    uint32 expected = 0;
    if (!t.lockStatus.compare_exchange_strong(expected, 1)) return OSWRAP_E_OBJ;
    t.lockStatus.store(2);
    t.initialised.store(true);

    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    resetObjects(t);
    t.ready.store(true);
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_exit(void) {
    Tables& t = tables();
    if (!t.initialised.load() || !t.ready.load()) return OSWRAP_E_OBJ;

    // Runs without the module lock, which both calls take themselves.
    auto endTask = [](uint16 id) {
        (void)oswrap_TerTsk(id);
        (void)oswrap_DelTsk(id);
    };
    for (uint16 id = OSWRAP_MAX_FIXED_TSK + 1; id <= OSWRAP_MAX_TSK; ++id) endTask(id);
    for (uint16 id = OSWRAP_MAX_FIXED_TSK; id >= 1; --id) endTask(id);

    {
        std::unique_lock<std::shared_mutex> lock(t.moduleLock);
        t.ready.store(false);
        resetObjects(t);
    }
    t.lockStatus.store(0);
    // Cleared last: until then oswrap_init refuses.
    t.initialised.store(false);
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_os_start(void) { return OSWRAP_E_NOSPT; }
