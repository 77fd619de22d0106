// Object tables and module state shared by the kernel-object layer's source files.
#ifndef OSWRAP_PRIVATE_H
#define OSWRAP_PRIVATE_H

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#include "oswrap.h"
#include "oswrap_testclock.h"

namespace oswrap_detail {

// Event flag (also every task's own flag). Waiters sleep on the word `wakes`: a set or clear
// that finds a sleeper, and every deletion, bumps it and wakes them, and deletion also bumps the
// incarnation, so a sleeper always wakes and can tell that its flag is gone. No lock is taken on
// either side, so a woken waiter runs at once instead of first waiting for a mutex.
struct FlagEntry {
    enum : uint32 { kFree = 0, kCreating = 1, kCreated = 2, kDeleting = 3, kDeleted = 4 };
    std::atomic<uint32> status{kFree};
    std::atomic<uint32> users{0};
    std::atomic<uint32> pattern{0};
    uint32 attribute = 0;
    std::atomic<uint32> wakes{0};
    std::atomic<uint32> incarnation{0};
    std::atomic<uint32> sleepers{0};
    std::atomic<bool> spin{false};    // the last wait ended soon: the next one looks a while first
    std::atomic<uint32> waits{0};     // waits that did not find their pattern at once
    // A task flag whose task watches descriptors too: its waiter sleeps in this epoll instead of
    // on `wakes`, and a wake-up writes the event descriptor in it. Set and cleared only by or
    // before the one thread that waits on the flag.
    std::atomic<int> pollFd{-1};
    std::atomic<int> pollWake{-1};
    std::atomic<OSWRAP_WATCH_FP> pollHandler{nullptr};
    char name[OSWRAP_NAME_MAX + 1] = {};
};

// Binary semaphore: one word holds the taken bit (bit 0) and twice the number of sleepers, so
// that release from any thread is defined and costs one atomic step, which also tells whether
// anyone sleeps. It is taken with one compare-and-swap when free; waiters sleep on the word.
struct SemEntry {
    static constexpr uint32 kTaken = 1;
    static constexpr uint32 kSleeper = 2;
    std::atomic<uint32> state{0};
    uint16 created = 0;          // guarded by the module lock
    char name[OSWRAP_NAME_MAX + 1] = {};
};

struct MbxEntry {
    uint16 created = 0;  // guarded by the module lock
    T_OSW_MSG* tail = nullptr;
    std::atomic<T_OSW_MSG*> head{nullptr};  // read without lock by oswrap_IsMsgBoxEmpty
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;  // guarded by mutex: messages may be waiting
    uint64 incarnation = 0;  // guarded by mutex
    char name[OSWRAP_NAME_MAX + 1] = {};
};

struct TaskEntry {
    uint16 created = 0;
    std::atomic<uint16> termRequest{0};
    T_OSW_CTSK record = {};
    char name[OSWRAP_NAME_MAX + 1] = {};
    uint32 state = 0;
    void* argument = nullptr;
    FlagEntry flag;
    // Each start draws a fresh number (under the module lock) that the started thread keeps in
    // a thread-local record; `running` holds it while that thread is the task's, 0 otherwise.
    // A thread answers for this slot only while the two match, so a reused slot never answers
    // for an earlier task's thread.
    uint64 starts = 0;
    std::atomic<uint64> running{0};
    // The slot's epoll and its event descriptor for watching tasks: made on first use and kept
    // for the life of the process (users may still hold them), under the module lock.
    int watchPoll = -1;
    int watchWake = -1;
};

struct OtherThread {
    std::atomic<uint32> inUse{0};
    std::atomic<bool> ready{false};
    pthread_t thread = {};
};

struct Tables {
    std::shared_mutex moduleLock;
    std::atomic<uint32> lockStatus{0};  // 0 none, 1 changing, 2 exists
    std::atomic<bool> initialised{false};
    std::atomic<bool> ready{false};
    SemEntry sem[OSWRAP_MAX_SEM + 1];
    FlagEntry flg[OSWRAP_MAX_FLG + 1];
    MbxEntry mbx[OSWRAP_MAX_MBX + 1];
    TaskEntry tsk[OSWRAP_MAX_TSK + 1];
    OtherThread other[OSWRAP_OTHER_THREADS];
};

Tables& tables();

// One step of a busy look at a word another core will change; never gives the core away.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// Sleeps while word holds expected, at most for timeout when one is given; returns early on a
// wake-up, a signal or a changed word, so callers look again. False when the time ran out.
bool futexWait(std::atomic<uint32>& word, uint32 expected, timespec const* timeout);
// Wakes up to count sleepers on word.
void futexWake(std::atomic<uint32>& word, int count);

// Copies at most OSWRAP_NAME_MAX characters of name (null gives an empty name).
void copyName(char (&dst)[OSWRAP_NAME_MAX + 1], char const* name);
// True when stored equals the first OSWRAP_NAME_MAX characters of name.
bool nameMatches(char const* stored, char const* name);

// Flag operations on one entry; the public calls map ids to entries.
uint32 flagCreate(FlagEntry& f, uint32 attribute, uint32 pattern, char const* name);
uint32 flagDelete(FlagEntry& f);
uint32 flagSet(FlagEntry& f, uint32 bits);
uint32 flagClear(FlagEntry& f, uint32 mask);
uint32 flagWait(FlagEntry& f, uint32* pattern, uint32 wanted, uint32 mode, uint32 timeout);
// Resets an entry at layer start or exit, waking any sleeper.
void flagReset(FlagEntry& f);
// Makes the flag's waits sleep in pollFd (epoll; pollWake, an event descriptor in it with data
// 0, is written to wake them) and run handler for every other ready entry; -1 ends that.
void flagWatch(FlagEntry& f, int pollFd, int pollWake, OSWRAP_WATCH_FP handler);

// Creation at a caller-chosen id (1 to maxFixed) under the module lock; create(id) does the rest.
template <typename Create>
uint32 createFixed(uint16 id, uint16 maxFixed, void const* record, Create create) {
    if (id < 1 || id > maxFixed || record == nullptr) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    if (!t.ready.load()) return OSWRAP_E_OBJ;
    return create(id);
}

// Creation at the first free id from max down to maxFixed + 1; the id becomes 0 when the
// creation fails and stays untouched when no id is free.
template <typename IsFree, typename Create>
uint32 createAutomatic(uint16* id, void const* record, uint16 max, uint16 maxFixed, IsFree isFree, Create create) {
    if (id == nullptr || record == nullptr) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    if (!t.ready.load()) return OSWRAP_E_OBJ;
    for (uint16 i = max; i > maxFixed; --i) {
        if (!isFree(i)) continue;
        uint32 const rc = create(i);
        *id = HLIB_FAILED(rc) ? 0 : i;
        return rc;
    }
    return OSWRAP_E_NOID;
}

// First id from 1 to max whose existing object's name is the first OSWRAP_NAME_MAX characters
// of name; nameOf(i) gives null for an object that does not exist.
template <typename NameOf>
uint32 inquire(uint16* id, char const* name, uint16 max, NameOf nameOf) {
    if (id == nullptr || name == nullptr) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::shared_lock<std::shared_mutex> lock(t.moduleLock);
    for (uint16 i = 1; i <= max; ++i) {
        char const* stored = nameOf(i);
        if (stored != nullptr && nameMatches(stored, name)) {
            *id = i;
            return OSWRAP_E_OK;
        }
    }
    return OSWRAP_E_NONAME;
}

// The task the calling thread runs, 0 when it is no task of this layer; takes no lock.
uint16 findCallerTask();

}  // namespace oswrap_detail

#endif  // OSWRAP_PRIVATE_H
