/*
 * Runs tasks as detached threads over a table of slots. Creation fills a slot and its flag; a
 * start hands the new thread its slot id and start number, which the thread keeps in a
 * thread-local record so that later calls can tell which task is calling. Termination is
 * cooperative: oswrap_TerTsk posts a request and sets a flag bit, then polls until the task leaves
 * through oswrap_ExtTsk or the slot is deleted. Slots are changed under the exclusive module lock,
 * while a task waits on its own flag without it. Threads that are no task get ids from a separate
 * table.
 */
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "oswrap.h"
#include "oswrap_private.h"

namespace oswrap_detail {

namespace {

// The task this thread was started for and the number of that start, filled once by the
// thread itself before the task's entry runs; and the id it got from the table of other
// threads, once it has one. Trivial, so reading it costs no more than a thread-local word.
struct TaskIdentity {
    TaskEntry* entry = nullptr;
    uint64 start = 0;
    uint16 id = 0;
    uint16 otherId = 0;
};
thread_local TaskIdentity t_task;

}  // namespace

uint16 findCallerTask() {
    TaskIdentity const& self = t_task;
    if (self.entry == nullptr) return 0;
    // If a slot's first task is deleted and the slot is started again, `running` holds 2 while the
    // old thread still carries 1, so that thread gets 0. The acquire load pairs with the release
    // store in oswrap_StaTsk.
    return self.entry->running.load(std::memory_order_acquire) == self.start ? self.id : 0;
}

}  // namespace oswrap_detail

using namespace oswrap_detail;

namespace {

constexpr uint32 kTerminateWaitMs = 5000;

// A thread's entry in the table of other threads, given back when the thread ends: libraries
// that start short-lived threads would otherwise use the table up for good.
struct OtherSlot {
    int index = -1;
    ~OtherSlot() {
        if (index < 0) return;
        OtherThread& o = tables().other[index];
        // `ready` must go first: once inUse is 0 another thread may claim the entry and set
        // `ready`, which a later store here would wipe out.
        o.ready.store(false);
        o.inUse.store(0);
    }
};
thread_local OtherSlot t_otherSlot;

bool tskIdValid(uint16 id) { return id >= 1 && id <= OSWRAP_MAX_TSK; }

uint32 createTskLocked(uint16 id, T_OSW_CTSK const* ctsk) {
    TaskEntry& k = tables().tsk[id];
    if (k.created != 0) return OSWRAP_E_OBJ;
    // The caller holds the module lock exclusively. The flag comes first so that a failure leaves
    // the slot free and its other fields untouched.
    uint32 const rc = flagCreate(k.flag, OSWRAP_TA_CLR, 0, "");
    if (HLIB_FAILED(rc)) return rc;
    k.record = *ctsk;
    copyName(k.name, ctsk->name);
    // The copied record still points at the caller's name; it is turned to the slot's own copy,
    // which stays valid after the caller's buffer is gone.
    k.record.name = k.name;
    k.termRequest.store(0);
    k.state = OSWRAP_TTS_DMT;
    k.argument = nullptr;
    k.running.store(0);
    k.created = 1;
    return OSWRAP_E_OK;
}

// A task thread's start parameter: the task id in the low 16 bits, the start's number above.
static_assert(sizeof(uintptr_t) >= sizeof(uint64), "the start parameter packs a 48-bit start number");
constexpr unsigned kStartShift = 16;

void* taskMain(void* param) {
    uintptr_t const packed = reinterpret_cast<uintptr_t>(param);
    uint16 const id = static_cast<uint16>(packed & 0xFFFFu);
    Tables& t = tables();
    t_task.entry = &t.tsk[id];
    t_task.id = id;
    t_task.start = static_cast<uint64>(packed >> kStartShift);
    char name[OSWRAP_NAME_MAX + 1];
    OSWRAP_TASK_FP entry;
    void* argument;
    {
        // Waits until the starter has stored this thread's handle.
        std::shared_lock<std::shared_mutex> lock(t.moduleLock);
        // oswrap_StaTsk holds the lock exclusively until `running` is stored, so findCallerTask
        // already knows this thread when the entry begins. What the entry needs is copied out,
        // because the slot may be deleted and reused while it runs.
        TaskEntry const& k = t.tsk[id];
        memcpy(name, k.name, sizeof name);
        entry = k.record.task;
        argument = k.argument;
    }
    // Linux refuses names longer than 15 characters; the result is ignored, so such a thread keeps
    // the name it inherited.
    pthread_setname_np(pthread_self(), name);
    if (entry != nullptr) entry(argument);
    {
        // The thread ends here; forget its handle so that a later thread that gets the same
        // handle is not taken for this task.
        std::unique_lock<std::shared_mutex> lock(t.moduleLock);
        TaskEntry& k = t.tsk[id];
        // The slot may have been started anew in the meantime; the comparison keeps an old thread
        // from clearing the newer start's number.
        if (k.running.load() == t_task.start) k.running.store(0);
    }
    return nullptr;
}

}  // namespace

extern "C" uint32 oswrap_CreTsk(uint16 id, T_OSW_CTSK const* ctsk) {
    return createFixed(id, OSWRAP_MAX_FIXED_TSK, ctsk, [&](uint16 i) { return createTskLocked(i, ctsk); });
}

extern "C" uint32 oswrap_AcreTsk(uint16* id, T_OSW_CTSK const* ctsk) {
    return createAutomatic(
        id, ctsk, OSWRAP_MAX_TSK, OSWRAP_MAX_FIXED_TSK, [](uint16 i) { return tables().tsk[i].created == 0; },
        [&](uint16 i) { return createTskLocked(i, ctsk); });
}

extern "C" uint32 oswrap_StaTsk(uint16 id, void* argument) {
    if (!tskIdValid(id)) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    TaskEntry& k = t.tsk[id];
    if (k.created == 0) return OSWRAP_E_NOEXS;
    if (k.state != OSWRAP_TTS_DMT) return OSWRAP_E_OBJ;
    k.argument = argument;
    // A new run sleeps on the flag's word until it asks to watch descriptors itself.
    flagWatch(k.flag, -1, -1, nullptr);
    uint64 const start = ++k.starts;
    // Start 3 of task 5 gives 0x30005, which taskMain splits back into id 5 and start 3.
    uintptr_t const packed = (static_cast<uintptr_t>(start) << kStartShift) | id;
    pthread_t thread;
    // On failure the task stays dormant and can be started again. The number drawn is lost, which
    // does no harm since numbers only have to differ.
    if (pthread_create(&thread, nullptr, taskMain, reinterpret_cast<void*>(packed)) != 0) return OSWRAP_E_SYS;
    // Threads of tasks are never joined: a task ends itself, and a deleted task's thread may
    // run on.
    pthread_detach(thread);
    k.running.store(start, std::memory_order_release);
    k.state = OSWRAP_TTS_RUN;
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_ExtTsk(void) {
    Tables& t = tables();
    {
        std::unique_lock<std::shared_mutex> lock(t.moduleLock);
        // Looked up under the lock, so the slot cannot be deleted or reused between the lookup and
        // the changes below.
        uint16 const id = findCallerTask();
        if (id == 0) return OSWRAP_E_NOEXS;
        TaskEntry& k = t.tsk[id];
        k.running.store(0);
        k.state = OSWRAP_TTS_DMT;
        // This is the answer oswrap_TerTsk polls for.
        k.termRequest.store(0);
    }
    // pthread_exit does not return to taskMain, so its closing step is skipped and `running` had
    // to be cleared above.
    pthread_exit(nullptr);
}

extern "C" uint32 oswrap_TerTsk(uint16 id) {
    if (!tskIdValid(id)) return OSWRAP_E_PAR;
    Tables& t = tables();
    {
        std::unique_lock<std::shared_mutex> lock(t.moduleLock);
        TaskEntry& k = t.tsk[id];
        if (k.created == 0) return OSWRAP_E_NOEXS;
        // `running` is also 0 once a task's entry has returned; then no thread is left to answer a
        // request.
        if (k.state == OSWRAP_TTS_DMT || k.running.load() == 0) return OSWRAP_E_OBJ;
        k.termRequest.store(1);
        uint32 const rc = flagSet(k.flag, OSWRAP_TFL_TERM);
        if (HLIB_FAILED(rc)) {
            // Withdrawn so that oswrap_CheckReqTerminate does not report a request whose caller
            // was told it failed.
            k.termRequest.store(0);
            return rc;
        }
    }
    // The wait runs without the lock, because the task needs it exclusively in oswrap_ExtTsk to
    // answer.
    T_OSW_TIMER_MS timer;
    (void)oswrap_svcInitTimerMs(&timer);
    (void)oswrap_svcStartOneshotTimerMs(&timer, kTerminateWaitMs);
    for (;;) {
        {
            std::shared_lock<std::shared_mutex> lock(t.moduleLock);
            TaskEntry const& k = t.tsk[id];
            // Creating a task clears the request too, so a slot deleted and reused between two
            // looks also counts as ended.
            if (k.created == 0 || k.termRequest.load() == 0) return OSWRAP_E_OK;
        }
        // The request stays posted after a timeout, so the task may still act on it later.
        if (oswrap_svcCheckOneshotTimerMs(&timer) == OSWRAP_TIMEUP) return OSWRAP_E_TMOUT;
        (void)oswrap_WaiTsk(1);
    }
}

extern "C" uint32 oswrap_DelTsk(uint16 id) {
    if (!tskIdValid(id)) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    TaskEntry& k = t.tsk[id];
    if (k.created == 0) return OSWRAP_E_NOEXS;
    uint32 const rc = flagDelete(k.flag);
    k.created = 0;
    k.termRequest.store(0);
    k.name[0] = '\0';
    k.state = 0;
    // The thread is not stopped, but from here on findCallerTask gives it 0, so calls that need a
    // task refuse it. The slot is freed even when deleting the flag failed; the caller only gets
    // that code.
    k.running.store(0);
    return rc;
}

extern "C" uint32 oswrap_GetTskId(uint16* id) {
    if (id == nullptr) return OSWRAP_E_PAR;
    uint16 const task = findCallerTask();
    if (task != 0) {
        *id = task;
        return OSWRAP_E_OK;
    }
    // A thread keeps the id from its first call. A thread whose task was deleted also comes this
    // way and gets an id of the other kind.
    if (t_task.otherId != 0) {
        *id = t_task.otherId;
        return OSWRAP_E_OK;
    }
    Tables& t = tables();
    for (uint16 i = 0; i < OSWRAP_OTHER_THREADS; ++i) {
        OtherThread& o = t.other[i];
        uint32 expected = 0;
        if (o.inUse.compare_exchange_strong(expected, 1)) {
            o.thread = pthread_self();
            o.ready.store(true);
            // From here the thread-local destructor gives the entry back when the thread ends.
            t_otherSlot.index = i;
            t_task.otherId = static_cast<uint16>(OSWRAP_OTHER_TSKID_BASE + i);
            *id = t_task.otherId;
            return OSWRAP_E_OK;
        }
    }
    *id = 0;
    return OSWRAP_OVRTSK;
}

extern "C" uint32 oswrap_CheckReqTerminate(void) {
    uint16 id = 0;
    // The id is tested as well, because a full table of other threads is reported with id 0.
    if (HLIB_FAILED(oswrap_GetTskId(&id)) || id == 0) return OSWRAP_E_CTX;
    // Ids of other threads lie outside the task table and must not index it.
    if (id > OSWRAP_MAX_TSK) return OSWRAP_E_NOEXS;
    Tables& t = tables();
    std::shared_lock<std::shared_mutex> lock(t.moduleLock);
    TaskEntry const& k = t.tsk[id];
    if (k.created == 0) return OSWRAP_E_NOEXS;
    // OSWRAP_E_OK means that termination was requested, OSWRAP_E_OBJ that it was not.
    return k.termRequest.load() != 0 ? OSWRAP_E_OK : OSWRAP_E_OBJ;
}

namespace {

// Runs op on an existing task's flag under the module lock (read).
template <typename Op> uint32 onTaskFlag(uint16 id, Op op) {
    if (!tskIdValid(id)) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::shared_lock<std::shared_mutex> lock(t.moduleLock);
    if (t.tsk[id].created == 0) return OSWRAP_E_NOEXS;
    return op(t.tsk[id].flag);
}

}  // namespace

extern "C" uint32 oswrap_VsetTfl(uint16 id, uint32 bits) {
    return onTaskFlag(id, [&](FlagEntry& f) { return flagSet(f, bits); });
}

extern "C" uint32 oswrap_VclrTfl(uint16 id, uint32 mask) {
    return onTaskFlag(id, [&](FlagEntry& f) { return flagClear(f, mask); });
}

extern "C" uint32 oswrap_VsetTflFromISR(uint16 id) { return tskIdValid(id) ? OSWRAP_E_OK : OSWRAP_E_PAR; }

extern "C" uint32 oswrap_VtwaiTfl(uint32* pattern, uint32 wanted, uint32 timeout) {
    if (pattern != nullptr) *pattern = 0;
    Tables& t = tables();
    uint16 const id = findCallerTask();
    if (id == 0) return OSWRAP_E_NOEXS;
    uint32 got = 0;
    // The termination bit is added to the wanted ones in OR mode, so oswrap_TerTsk can end the
    // wait whatever the caller waits for.
    uint32 rc = flagWait(t.tsk[id].flag, &got, wanted | OSWRAP_TFL_TERM, OSWRAP_TWF_ORW, timeout);
    if (rc == OSWRAP_E_OK && (got & OSWRAP_TFL_TERM) != 0) {
        // Termination is reported by the return code instead of the pattern; other bits that
        // arrived with it still reach the caller.
        got &= ~OSWRAP_TFL_TERM;
        rc = OSWRAP_E_RLWAI;
    }
    if (pattern != nullptr) *pattern = got;
    return rc;
}

extern "C" uint32 oswrap_VwatchTfl(OSWRAP_WATCH_FP handler, int* pollFd) {
    if (pollFd == nullptr) return OSWRAP_E_PAR;
    *pollFd = -1;
    uint16 const id = findCallerTask();
    if (id == 0) return OSWRAP_E_CTX;
    Tables& t = tables();
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    TaskEntry& k = t.tsk[id];
    if (k.watchPoll < 0) {
        int const p = epoll_create1(EPOLL_CLOEXEC);
        int const w = p < 0 ? -1 : eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event wake = {};
        wake.events = EPOLLIN;
        wake.data.u64 = 0;
        // w is also -1 when the epoll could not be made, so one test covers each failure.
        // watchPoll then stays -1 and the next call tries again.
        if (w < 0 || epoll_ctl(p, EPOLL_CTL_ADD, w, &wake) != 0) {
            if (w >= 0) close(w);
            if (p >= 0) close(p);
            return OSWRAP_E_SYS;
        }
        k.watchPoll = p;
        k.watchWake = w;
    }
    // A repeated call reuses the descriptors and only replaces the handler.
    flagWatch(k.flag, k.watchPoll, k.watchWake, handler);
    *pollFd = k.watchPoll;
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_VinqTsk(uint16* id, char const* name) {
    return inquire(id, name, OSWRAP_MAX_TSK, [](uint16 i) -> char const* {
        TaskEntry const& k = tables().tsk[i];
        return k.created != 0 ? k.name : nullptr;
    });
}

extern "C" uint32 oswrap_RefTsk(T_OSW_RTSK* reference, uint16 id) {
    if (!tskIdValid(id) || reference == nullptr) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::shared_lock<std::shared_mutex> lock(t.moduleLock);
    TaskEntry const& k = t.tsk[id];
    if (k.created == 0) {
        *reference = T_OSW_RTSK{};
        return OSWRAP_E_NOEXS;
    }
    reference->exinf = k.record.exinf;
    reference->tskstat = k.state;
    reference->task = k.record.task;
    reference->itskpri = k.record.itskpri;
    reference->reserved = k.record.reserved;
    reference->flgptn = k.flag.pattern.load();
    // The name field is an input: null or an all-ones pointer means no name is wanted, otherwise
    // it must point to at least OSWRAP_NAME_MAX + 1 bytes.
    if (reference->name != nullptr && reinterpret_cast<uintptr_t>(reference->name) != UINTPTR_MAX) {
        memcpy(reference->name, k.name, sizeof k.name);
    }
    return OSWRAP_E_OK;
}

namespace {

uint32 existingTaskStub(uint16 id) {
    if (!tskIdValid(id)) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::shared_lock<std::shared_mutex> lock(t.moduleLock);
    // A missing task is told apart from an unsupported operation, so the caller still learns
    // whether the id exists.
    return t.tsk[id].created != 0 ? OSWRAP_E_NOSPT : OSWRAP_E_NOEXS;
}

}  // namespace

extern "C" uint32 oswrap_SusTsk(uint16 id) { return existingTaskStub(id); }
extern "C" uint32 oswrap_RsmTsk(uint16 id) { return existingTaskStub(id); }
extern "C" uint32 oswrap_RsmTskFromISR(uint16 id) { return existingTaskStub(id); }

extern "C" uint32 oswrap_GetTskLoad(uint16* load, uint16 id) {
    (void)id;
    if (load != nullptr) *load = 0;
    return OSWRAP_E_NOSPT;
}

extern "C" uint32 oswrap_GetProcessLoad(uint16* load) {
    if (load != nullptr) *load = 0;
    return OSWRAP_E_NOSPT;
}
