/*
 * Runs one OS task per thread object and serves it from a single loop. Other threads put a message
 * in the queue or a bit in the event flag and then set a task bit; the loop sleeps on the task
 * bits and calls the matching hook on its own task. Start, stop, pause and release travel as
 * system messages, after which the requester polls the status until the loop has changed it.
 * initialize() comes first, and release() takes the object back to its uninitialized state once
 * the loop has ended. NullThread stands in where no real thread is found.
 */
#include "tms_AbstractThread.h"

#include "oswrap.h"
#include "tms_HeldWakeups.h"
#include "tms_OSTimer.h"
#include "tms_ThreadRepository.h"

namespace TMS {

namespace {

// Marks a flag or task that does not exist, which is why a caller may not ask for this value as a
// fixed task id.
constexpr uint16 kNoId = 0xFFFF;
// Together with the 100 ms pause, a sender meets a full queue for about 10 seconds before it gives
// up.
constexpr uint32 kSendTries = 100;
constexpr uint32 kSendRetryMs = 100;
constexpr uint32 kStatusPollMs = 10;
constexpr uint32 kStatusReportMs = 2000;
constexpr uint32 kReleasePollMs = 500;
// Messages must get through in STOP and PAUSE, or the start and release requests that end those
// states would never be read.
constexpr uint32 kServedWhileStopped = TASKBIT_MESSAGE | TASKBIT_CHILD;

// Indexed by the numeric status, so the order and number of entries must follow ThreadStatus.
const char* const kStatusNames[] = {"UNINITIALIZED", "OPENING", "STOP", "RUN", "PAUSE", "CLOSING", "CLOSED", "DESTROY"};

// Gives an empty text instead of null, because the result goes to a %s in the log.
const char* callerName() {
    const char* n = getCurrentThread().name();
    return n ? n : "";
}

}  // namespace

AbstractThread::AbstractThread(uint32 queueCapacity)
    : m_queueMutex("TMSThreadMsg"), m_threadMutex("TMSThread"), m_name(nullptr), m_timerPeriod(0), m_lastTrigger(0),
      m_quietPeriod(0), m_status(UNINITIALIZED), m_parent(nullptr), m_queueCapacity(queueCapacity),
      m_eventFlagId(kNoId), m_taskId(kNoId), m_priority(0), m_stage(0), m_passCounter(0), m_listedPassCounter(0),
      m_loopStarted(false) {}

AbstractThread::~AbstractThread() {
    // A task still present needs the full release. The other branch covers an initialize() that
    // created the flag but failed before the task. After an earlier release both ids are kNoId and
    // nothing happens. The derived part is already destroyed here, so a derived class that needs
    // its hooks during shutdown must be released before.
    if (m_taskId.load() != kNoId) AbstractThread::release();
    else if (m_eventFlagId.load() != kNoId) (void)oswrap_DelFlg(m_eventFlagId.load());
}

uint32 AbstractThread::onTimer(uint32, uint32) { return HLIB_OK; }

bool AbstractThread::isNull() const { return false; }

bool AbstractThread::onOwnTask() const {
    uint16 self = 0;
    // Read once into a local so that both tests use the same id while another thread may change
    // it.
    uint16 own = m_taskId.load();
    return own != kNoId && oswrap_GetTskId(&self) == OSWRAP_E_OK && self == own;
}

const char* AbstractThread::getStatusString(ThreadStatus status) const {
    // The unsigned cast turns a negative value into a large one, so a single comparison catches
    // both ends of the range.
    return (uint32)status < 8 ? kStatusNames[status] : "??";
}

// ---- initialisation

uint32 AbstractThread::initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize, uint32 heapSize,
                                  uint32 logLines, uint32 timerMs, const DataMap& args) {
    return initializeCommon(false, 0, name, priority, stage, stackSize, heapSize, logLines, timerMs, args);
}

uint32 AbstractThread::initialize(uint16 taskId, const char* name, int16 priority, uint8 stage, uint32 stackSize,
                                  uint32 heapSize, uint32 logLines, uint32 timerMs, const DataMap& args) {
    if (taskId == kNoId) return TMS_E_ARG;
    return initializeCommon(true, taskId, name, priority, stage, stackSize, heapSize, logLines, timerMs, args);
}

uint32 AbstractThread::initializeCommon(bool fixedId, uint16 taskId, const char* name, int16 priority, uint8 stage,
                                        uint32 stackSize, uint32 heapSize, uint32 logLines, uint32 timerMs,
                                        const DataMap& args) {
    if (!name || !*name) return TMS_E_ARG;
    // A second call on a live thread changes nothing and reports this with its own code.
    if (status() != UNINITIALIZED) return TMS_S_ALREADY;
    if (!m_queueMutex.isValid() || !m_threadMutex.isValid()) return TMS_S_NOMUTEX;

    // Only the pointer is stored, so the caller's string must stay valid until release().
    m_name.store(name, std::memory_order_release);
    m_priority = priority;
    m_stage = stage;
    m_timerPeriod = timerMs;
    m_initArgs = args;
    m_lastTrigger = 0;
    m_quietPeriod = 0;

    if (HLIB_FAILED(m_queue.initialize(m_queueMutex, 0, m_queueCapacity))) {
        outputLog("[E] AbstractThread[%s]::initialize - Cannot create 'MessageQueue'!\n", name);
        return TMS_E_FAIL;
    }
    if (HLIB_FAILED(m_heap.initialize(name, heapSize))) {
        outputLog("[E] AbstractThread[%s]::initialize - Cannot prepare 'm_ThreadHeapManager'!\n", name);
        return TMS_E_FAIL;
    }
    if (HLIB_FAILED(m_logger.initialize(m_threadMutex, name, logLines))) {
        outputLog("[E] AbstractThread[%s]::initialize - Cannot prepare 'm_ThreadLogger'!\n", name);
        return TMS_E_FAIL;
    }
    (void)m_timers.initialize(m_threadMutex);
    (void)m_sysInfo.initialize(m_threadMutex);
    (void)m_sysInfoCache.initialize(m_threadMutex);

    // A failure below leaves the status UNINITIALIZED, so initialize() may be called again; the
    // flag and the task are then reused if they already exist.
    if (m_eventFlagId.load() == kNoId) {
        T_OSW_CFLG cflg{};
        // serveEvents() does not clear the bits it reads and relies on this attribute to have them
        // cleared when the poll succeeds.
        cflg.flgatr = OSWRAP_TA_CLR;
        cflg.iflgptn = 0;
        cflg.name = name;
        uint16 id = 0;
        if (oswrap_AcreFlg(&id, &cflg) != OSWRAP_E_OK) {
            outputLog("[E] AbstractThread[%s]::initialize - Cannot create 'UserEventFlag'!\n", name);
            return TMS_E_FAIL;
        }
        m_eventFlagId.store(id);
    }
    if (m_taskId.load() == kNoId) {
        T_OSW_CTSK ctsk{};
        ctsk.task = &_threadLauncher;
        ctsk.itskpri = (uint16)priority;
        ctsk.stksz = stackSize;
        ctsk.name = name;
        // With a fixed id this value stays as it is; otherwise the OS call writes the id it chose.
        uint16 id = taskId;
        uint32 r = fixedId ? oswrap_CreTsk(taskId, &ctsk) : oswrap_AcreTsk(&id, &ctsk);
        if (r != OSWRAP_E_OK) {
            outputLog("[E] AbstractThread[%s]::initialize - Cannot create 'Task'!\n", name);
            return TMS_E_FAIL;
        }
        // Stored before the task starts, because the loop and onOwnTask() read it as soon as they
        // run.
        m_taskId.store(id);
        (void)addThreadToRepository(*this);
    }
    // Set before the start, since the new task may run at once and a waiter that saw false would
    // give up. It is taken back if the start fails.
    m_loopStarted = true;
    if (oswrap_StaTsk(m_taskId.load(), this) != OSWRAP_E_OK) {
        m_loopStarted = false;
        outputLog("[E] AbstractThread[%s]::initialize - Cannot start 'Task'!\n", name);
        return TMS_E_FAIL;
    }
    // The loop may still be in OPENING here. User messages are refused until it reaches STOP, so a
    // caller that wants to send them should wait for that status.
    return HLIB_OK;
}

// ---- requests from other threads

uint32 AbstractThread::request(SysMessageId id, const DataMap& args, const char* failLine) {
    // Sent to itself, the request would reach onReceiveMessage and the awaited status never come.
    if (onOwnTask()) return TMS_E_BUSY;
    SystemMessage message(id, args);
    // Success means that the request is queued, not that the status has changed; the callers wait
    // for that themselves.
    uint32 r = sendMessageWithWaiting(message);
    if (HLIB_FAILED(r)) outputLog(failLine, name() ? name() : "");
    return r;
}

// Returns the result of the sending only. The outcome of the wait is dropped, so a caller that
// must be sure of RUN has to check the status.
uint32 AbstractThread::start(const DataMap& args) {
    uint32 r = request(SYSMSG_START, args, "[E] AbstractThread[%s]::start - Cannot send 'start request'!\n");
    if (!HLIB_FAILED(r)) (void)waitStatus(RUN);
    return r;
}

uint32 AbstractThread::stop(const DataMap& args) {
    uint32 r = request(SYSMSG_STOP, args, "[E] AbstractThread[%s]::stop - Cannot send 'stop request'!\n");
    if (!HLIB_FAILED(r)) (void)waitStatus(STOP);
    return r;
}

uint32 AbstractThread::pause(const DataMap& args) {
    uint32 r = request(SYSMSG_PAUSE, args, "[E] AbstractThread[%s]::pause - Cannot send 'pause request'!\n");
    // A thread in STOP ignores the request: STOP ends the wait as well as PAUSE does.
    if (!HLIB_FAILED(r)) (void)waitStatusEither(PAUSE, STOP);
    return r;
}

// Waits for the loop to end before it frees anything, because the loop uses the queue, timers and
// flag until then. Called from the thread's own task it returns TMS_E_BUSY, since that task cannot
// wait for its own end.
uint32 AbstractThread::release() {
    uint32 r = request(SYSMSG_RELEASE, AbstractMessage::getNullDataMap(),
                       "[E] AbstractThread[%s]::release - Cannot send 'release request'!\n");
    // Without a queued request the loop goes on running, so its resources stay.
    if (HLIB_FAILED(r)) return r;
    (void)waitStatus(DESTROY);

    (void)deleteThreadToRepository(*this);
    m_name.store(nullptr, std::memory_order_release);
    m_timerPeriod = 0;
    m_lastTrigger = 0;
    m_quietPeriod = 0;
    setStatusDirect(UNINITIALIZED);
    // The parent is told while the task id is still set, so it can identify the child by it.
    if (AbstractThread* p = parent()) p->onDestroyChildThread(*this);

    (void)m_queue.clear();
    (void)m_heap.release();
    (void)m_logger.release();
    (void)m_timers.release();
    (void)m_sysInfo.release();
    (void)m_sysInfoCache.release();
    m_localChanges.clear();
    if (m_eventFlagId != kNoId) (void)oswrap_DelFlg(m_eventFlagId.load());
    if (m_taskId.load() != kNoId) (void)oswrap_DelTsk(m_taskId.load());
    // Reset after the deletion so that a later initialize() creates a new flag and task.
    m_eventFlagId.store(kNoId);
    m_taskId.store(kNoId);
    m_loopStarted = false;
    return r;
}

uint32 AbstractThread::waitForRelease() {
    if (onOwnTask()) return TMS_E_BUSY;
    // Only waits for the loop to end; it sends no request and frees nothing, both of which are
    // left to release().
    while (status() != DESTROY) {
        // A thread whose loop never ran cannot reach DESTROY.
        if (!m_loopStarted.load()) return TMS_E_FAIL;
        (void)oswrap_WaiTsk(kReleasePollMs);
    }
    return HLIB_OK;
}

// ---- messages and events

uint32 AbstractThread::sendMessage(const AbstractMessage& message) {
    MessageType type = message.messageType();
    if (type == MESSAGE_USER) {
        // Refuses user messages in UNINITIALIZED and OPENING. System messages pass this test in
        // any status, so a release can be queued while the thread is still opening.
        if (status() < STOP) return TMS_E_FAIL;
    } else if (type != MESSAGE_SYSTEM) {
        return TMS_E_INVALIDMSG;
    }
    // A thread that sends to itself is served directly, before this call returns and ahead of
    // messages already queued. Waiting on its own full queue would block the only task that can
    // empty it. The handler's result is dropped.
    if (onOwnTask()) {
        (void)onReceiveMessage(message);
        return HLIB_OK;
    }
    uint32 r = m_queue.push(message);
    if (r == TMS_E_FULL) {
        outputLog("[i] AbstractThread[%s]::sendMessage (call from [%s]) - Busy!\n", name() ? name() : "", callerName());
        return r;
    }
    if (HLIB_FAILED(r)) {
        outputLog("[E] AbstractThread[%s]::sendMessage (call from [%s]) - Ignored!\n", name() ? name() : "",
                  callerName());
        return r;
    }
    // The bit is set after the push; the other way round the task could wake, find the queue empty
    // and sleep on. When this fails the message is already queued.
    return oswrap_VsetTfl(m_taskId.load(), TASKBIT_MESSAGE) == OSWRAP_E_OK ? HLIB_OK : TMS_E_RESOURCE;
}

uint32 AbstractThread::sendMessageWithWaiting(const AbstractMessage& message) {
    for (uint32 i = 0; i < kSendTries; ++i) {
        uint32 r = sendMessage(message);
        // Only a full queue is worth another try; success and other errors go straight back to the
        // caller.
        if (r != TMS_E_FULL) return r;
        (void)oswrap_WaiTsk(kSendRetryMs);
    }
    outputLog("[E] AbstractThread[%s]::sendMessageWithWaiting (call from [%s]) - Busy Timeout!\n",
              name() ? name() : "", callerName());
    return TMS_E_BUSY;
}

uint32 AbstractThread::sendEvent(uint32 bit) {
    if (m_eventFlagId.load() == kNoId) return TMS_E_FAIL;
    if (bit > 31) return TMS_E_ARG;
    // Event 5 sets 0x20. The same event sent twice before the loop polls the flag leads to one
    // onReceiveEvent() call, since a bit does not count.
    if (oswrap_SetFlg(m_eventFlagId.load(), 1u << bit) != OSWRAP_E_OK) return TMS_E_RESOURCE;
    const uint16 task = m_taskId.load();
    // The event bit is already set, so leaving the wakeup to HeldWakeups delays the event but does
    // not lose it.
    if (task != kNoId && HeldWakeups::hold(task)) return HLIB_OK;
    if (oswrap_VsetTfl(task, TASKBIT_EVENT) != OSWRAP_E_OK) return TMS_E_RESOURCE;
    return HLIB_OK;
}

uint32 AbstractThread::sendThreadStatus(bool self) {
    // Wakes this thread's own child handling; otherwise the parent is woken, and having no parent
    // counts as success.
    if (self) return oswrap_VsetTfl(m_taskId.load(), TASKBIT_CHILD);
    AbstractThread* p = parent();
    return p ? oswrap_VsetTfl(p->taskId(), TASKBIT_CHILD) : HLIB_OK;
}

uint32 AbstractThread::sendSystemInfoEvent() { return oswrap_VsetTfl(m_taskId.load(), TASKBIT_SYSINFO); }

// ---- status

uint32 AbstractThread::changeStatus(ThreadStatus s, const DataMap& args) {
    if ((uint32)s > DESTROY) return TMS_E_ARG;
    if (status() == s) return HLIB_OK;
    // Makes the first period count from now. With a stamp from an earlier run the next tick would
    // find the period long over and fire at once.
    if (s == RUN) m_lastTrigger = nowMs();
    (void)onChangeStatus(s, args);
    // Comes after the hook, so status() still gives the old value inside onChangeStatus(), and a
    // thread waiting for the new status goes on only when the hook has finished.
    setStatusDirect(s);
    // The tick source sleeps until the first period it knows of is due: tell it of this one.
    if ((s == STOP || s == RUN) && m_timerPeriod != 0) {
        // Needs the new status in place, because nextTriggerDelay() answers kNoTrigger below STOP.
        const uint32 now = nowMs();
        OSTimer::getInstance().tickBy(now, nextTriggerDelay(now));
    }
    (void)sendThreadStatus(false);
    return HLIB_OK;
}

uint32 AbstractThread::waitStatus(ThreadStatus s) { return waitStatusEither(s, s); }

uint32 AbstractThread::waitStatusEither(ThreadStatus a, ThreadStatus b) {
    uint32 waited = 0;
    for (;;) {
        ThreadStatus now = status();
        if (now == a || now == b) return HLIB_OK;
        // Give up when the awaited status cannot come: the loop never started or has ended.
        if (!m_loopStarted.load() || now == DESTROY) return TMS_E_FAIL;
        (void)oswrap_WaiTsk(kStatusPollMs);
        waited += kStatusPollMs;
        // The sum of the requested waits reaches a multiple of 2000 after each 200 polls, so a
        // stuck thread is reported repeatedly while the wait goes on.
        if (waited % kStatusReportMs == 0)
            outputLog("[E] AbstractThread[%s]::waitStatus(%s->%s) - no response for status change!\n",
                      name() ? name() : "", getStatusString(now), getStatusString(a));
    }
}

// ---- timers

uint32 AbstractThread::timerTrigger(uint32 now) {
    if (status() < STOP) return TMS_E_FAIL;
    const uint32 period = timerPeriodNow();
    // The wrapping difference keeps this right across the counter's end: with a period of 100, a
    // last trigger at 0xFFFFFFF0 and now at 0x60, 112 ms have passed and the timer fires.
    if (period == 0 || diffTime(now, m_lastTrigger.load()) < period) return HLIB_OK;
    // Takes the actual time and not the planned one, so a late tick moves the following ones:
    // period 100, last 1000 and now 1130 make the next one due at 1230.
    m_lastTrigger = now;
    return oswrap_VsetTfl(m_taskId.load(), TASKBIT_TIMER) == OSWRAP_E_OK ? HLIB_OK : TMS_E_RESOURCE;
}

uint32 AbstractThread::nextTriggerDelay(uint32 now) const {
    const uint32 period = timerPeriodNow();
    if (status() < STOP || period == 0) return kNoTrigger;
    const uint32 elapsed = diffTime(now, m_lastTrigger.load());
    // With period 100 and last trigger 1000, the time 1030 gives 70; 1100 or later gives 0, which
    // means due now.
    return elapsed >= period ? 0 : period - elapsed;
}

uint32 AbstractThread::timerPeriodNow() const {
    const uint32 quiet = m_quietPeriod.load(std::memory_order_relaxed);
    // The quiet period can only lengthen: 10 with quiet 50 gives 50, 10 with quiet 5 stays 10. A
    // thread without a timer period stays without one.
    return m_timerPeriod != 0 && quiet > m_timerPeriod ? quiet : m_timerPeriod;
}

void AbstractThread::setQuietTimerPeriod(uint32 quietMs) {
    // Compared with the period afterwards. A longer period needs no call, because a tick that
    // comes too early finds the time not yet over in timerTrigger().
    const uint32 before = timerPeriodNow();
    m_quietPeriod.store(quietMs, std::memory_order_relaxed);
    // A tick planned by the longer period would come late for the shorter one.
    if (timerPeriodNow() < before && status() >= STOP) {
        const uint32 now = nowMs();
        OSTimer::getInstance().tickBy(now, nextTriggerDelay(now));
    }
}

uint32 AbstractThread::get1msCount() const { return nowMs(); }

uint32 AbstractThread::waitMs(uint32 ms) {
    (void)oswrap_WaiTsk(ms);
    return HLIB_OK;
}

// ---- the loop

void _threadLauncher(void* thread) {
    if (!thread) return;
    static_cast<AbstractThread*>(thread)->loop();
    // Answer a pending termination request so that whoever asked need not wait for it.
    if (oswrap_CheckReqTerminate() == OSWRAP_E_OK) (void)oswrap_ExtTsk();
}

void AbstractThread::serveEvents() {
    uint32 pattern = 0;
    // Asks for any of the 32 bits without waiting. OSWRAP_E_TMOUT means that none is set, as when
    // an earlier pass already took them, and is no error.
    uint32 r = oswrap_PolFlg(&pattern, m_eventFlagId.load(), 0xFFFFFFFFu, OSWRAP_TWF_ORW);
    if (r != OSWRAP_E_OK && r != OSWRAP_E_TMOUT) outputLog("[E] AbstractThread[%s]::loop - flag polling failed!\n", name());
    if (r != OSWRAP_E_OK) return;
    // Lower numbers are served first, whatever the order in which the events were sent.
    for (uint32 bit = 0; bit < 32; ++bit)
        if (pattern & (1u << bit)) (void)onReceiveEvent(bit);
}

// Takes one message per pass, so that events and timers get their turn between messages. If more
// are waiting, the thread sets its own message bit again and comes back in the next pass.
void AbstractThread::serveMessage(uint32& toServe) {
    AbstractMessage message;
    uint32 r = m_queue.pop(message);
    if (HLIB_FAILED(r)) return;
    if (status() == PAUSE) {
        if (message.messageType() == MESSAGE_SYSTEM) (void)onReceiveSysMessage(message);
        // In PAUSE a user message is taken from the queue and dropped, while a system message is
        // obeyed. Zeroing the bits skips the remaining steps of this pass, onWakeup() included.
        toServe = 0;
    } else if (message.messageType() == MESSAGE_USER) {
        (void)onReceiveMessage(message);
    } else if (message.messageType() == MESSAGE_SYSTEM) {
        (void)onReceiveSysMessage(message);
    } else {
        outputLog("[E] AbstractThread[%s]::loop - invalid received message!\n", name());
    }
    if (r == TMS_S_MORE && oswrap_VsetTfl(m_taskId.load(), TASKBIT_MESSAGE) != OSWRAP_E_OK)
        outputLog("[E] AbstractThread[%s]::loop - cannot retry to receive remaining messages!\n", name());
}

// The body of the task. The result of onInitialize() is not looked at, so the thread reaches STOP
// even when that hook reports a failure.
uint32 AbstractThread::loop() {
    (void)changeStatus(OPENING, m_initArgs);
    (void)onInitialize(m_initArgs);
    (void)changeStatus(STOP, m_initArgs);

    // Collects bits that arrive in STOP or PAUSE and may not be served yet. Three timer bits
    // received there become a single m_timers.run() later.
    uint32 deferred = 0;
    for (;;) {
        uint32 received = 0;
        const uint32 idleMs = idleWaitMs();
        uint32 r = oswrap_VtwaiTfl(&received, TASKBIT_ALL, idleMs);
        // With the default endless wait this branch is not taken. An idle pass leaves
        // m_passCounter alone and serves no bits.
        if (r == OSWRAP_E_TMOUT && idleMs != OSWRAP_TMO_FEVR) {
            (void)onIdle();
            continue;
        }
        // A termination request, or a wait that cannot work, ends the loop.
        if (r != OSWRAP_E_OK) break;
        uint32 toServe;
        ThreadStatus s = status();
        if (s == STOP || s == PAUSE) {
            toServe = received & kServedWhileStopped;
            deferred |= received & ~kServedWhileStopped;
        } else {
            // The postponed bits join the first pass that begins outside STOP and PAUSE. The pass
            // that handles the start request itself was still sorted by the old status.
            toServe = received | deferred;
            deferred = 0;
        }
        if (toServe & TASKBIT_EVENT) serveEvents();
        if (toServe & TASKBIT_MESSAGE) serveMessage(toServe);
        if (toServe & TASKBIT_SYSINFO) (void)onReceiveSystemInfoEvent();
        if (toServe & TASKBIT_TIMER) (void)m_timers.run();
        if (toServe & TASKBIT_CHILD) (void)onChangeChildStatus();
        if (toServe) (void)onWakeup();
        // Set by a release request during this pass; leaving here keeps the loop from sleeping
        // again with no one left to wake it.
        if (status() == CLOSING) break;
        m_passCounter.fetch_add(1, std::memory_order_relaxed);
    }

    (void)changeStatus(CLOSING, AbstractMessage::getNullDataMap());
    (void)onFinalize();
    (void)changeStatus(CLOSED, AbstractMessage::getNullDataMap());
    // Ticks would reach the object while its owner destroys it, before its release.
    (void)endThreadTicks(*this);
    // Must be the last access to the object: once release() sees DESTROY it frees the members and
    // deletes the task. It sets the status directly, so neither the hook nor the parent hears of
    // it.
    setStatusDirect(DESTROY);
    return HLIB_OK;
}

// Runs on the thread's own task, so changeStatus() and its hook do too. A release only moves the
// status to CLOSING; the loop sees that and does the actual shutdown. Unknown ids are ignored with
// success.
uint32 AbstractThread::onReceiveSysMessage(const AbstractMessage& message) {
    const DataMap& args = message.arguments();
    switch (message.messageId()) {
    case SYSMSG_START:
        (void)changeStatus(RUN, args);
        break;
    case SYSMSG_STOP:
        (void)changeStatus(STOP, args);
        break;
    case SYSMSG_PAUSE:
        // A stopped thread stays stopped, and the waiting in pause() accepts STOP for this reason.
        if (status() != STOP) (void)changeStatus(PAUSE, args);
        break;
    case SYSMSG_RELEASE:
        (void)changeStatus(CLOSING, args);
        break;
    default:
        break;
    }
    return HLIB_OK;
}

// ---- hooks

uint32 AbstractThread::onInitialize(const DataMap&) {
    outputLog("[i] AbstractThread[%s] - onInitialize\n", name());
    return HLIB_OK;
}

uint32 AbstractThread::onChangeStatus(ThreadStatus s, const DataMap&) {
    outputLog("[i] AbstractThread[%s] - onChangeStatus(%s)\n", name(), getStatusString(s));
    return HLIB_OK;
}

uint32 AbstractThread::onChangeChildStatus() {
    outputLog("[i] AbstractThread[%s] - onChangeChildStatus()\n", name());
    return HLIB_OK;
}

uint32 AbstractThread::onChangeSystemInfo() {
    outputLog("[i] AbstractThread[%s] - onChangeSystemInfo\n", name());
    return HLIB_OK;
}

uint32 AbstractThread::onReceiveEvent(uint32) { return HLIB_OK; }

uint32 AbstractThread::onReceiveMessage(const AbstractMessage& message) {
    if (message.messageType() == MESSAGE_USER)
        outputLog("[i] AbstractThread[%s] - onReceiveMessage(USER:%d)\n", name(), (int32)message.messageId());
    else if (message.messageType() == MESSAGE_SYSTEM)
        outputLog("[i] AbstractThread[%s] - onReceiveMessage(SYS:%d)\n", name(), (int32)message.messageId());
    else
        outputLog("[i] AbstractThread[%s] - onReceiveMessage(Unknown:%d)\n", name(), (int32)message.messageId());
    return HLIB_OK;
}

uint32 AbstractThread::onWakeup() { return HLIB_OK; }

// Waits without limit, so onIdle() is called only when a derived class returns a finite time here.
uint32 AbstractThread::idleWaitMs() const { return OSWRAP_TMO_FEVR; }

uint32 AbstractThread::onIdle() { return HLIB_OK; }

uint32 AbstractThread::onFinalize() {
    outputLog("[i] AbstractThread[%s] - onFinalize\n", name());
    return HLIB_OK;
}

uint32 AbstractThread::onDestroyChildThread(AbstractThread&) { return HLIB_OK; }

// ---- family and system information

uint32 AbstractThread::setParent(AbstractThread& p) {
    // Stored first, because both notices below lead to code that reads it. The parent is not owned
    // and must stay alive until clearParent() or another setParent() call.
    m_parent.store(&p, std::memory_order_release);
    (void)sendThreadStatus(false);
    (void)sendSystemInfoEvent();
    return HLIB_OK;
}

uint32 AbstractThread::clearParent() {
    m_parent.store(nullptr, std::memory_order_release);
    return HLIB_OK;
}

uint32 AbstractThread::setSystemInfo(const SystemInfo& source) { return m_sysInfo.overwrite(source); }
uint32 AbstractThread::setSystemInfo(const SystemInfoLocalData& changes) { return m_sysInfo.overwrite(changes); }
uint32 AbstractThread::setSystemInfoCache(const SystemInfo& source) { return m_sysInfoCache.overwrite(source); }
uint32 AbstractThread::setSystemInfoCache(const SystemInfoLocalData& changes) {
    return m_sysInfoCache.overwrite(changes);
}

uint32 AbstractThread::onReceiveSystemInfoEvent() {
    // A child takes over its parent's values before the hook runs, so onChangeSystemInfo() already
    // sees them. Without a parent only the hook is called and the cache stays as it was.
    if (AbstractThread* p = parent()) {
        (void)setSystemInfo(p->systemInfo());
        (void)setSystemInfoCache(m_sysInfo);
    }
    (void)onChangeSystemInfo();
    return HLIB_OK;
}

uint32 AbstractThread::getSysParam(HVariant& value, const char* name, uint32 index) const {
    return m_sysInfo.getParam(value, name, index);
}

uint32 AbstractThread::getSysParamAttr(SystemInfoParamAttr& attr, const char* name) const {
    return m_sysInfo.getParamAttr(attr, name);
}

uint32 AbstractThread::setSysParam(const char* name, uint32 index, const HVariant& value) {
    // Only collects the change. getSysParam() reads m_sysInfo and does not show the new value
    // until it has been flushed and handed back.
    return m_localChanges.setParam(name, index, value);
}

uint32 AbstractThread::setSysParam(const char* name, uint32 index, const char* text) {
    return m_localChanges.setParam(name, index, text);
}

uint32 AbstractThread::setSysParamArray(const char* name, uint32 start, const HVariant* values, uint32 n) {
    return m_localChanges.setParamArray(name, start, values, n);
}

uint32 AbstractThread::setSysParamArray(const char* name, uint32 start, const HVariantArray& values) {
    return m_localChanges.setParamArray(name, start, values);
}

uint32 AbstractThread::flushSysParam() {
    AbstractThread* p = parent();
    // A thread without a parent is its own target, so its changes land in its own cache and wake
    // its own loop.
    AbstractThread& target = p ? *p : *this;
    uint32 a = target.setSystemInfoCache(m_localChanges);
    uint32 b = target.sendSystemInfoEvent();
    // The changes are dropped whatever the result, so a caller that gets TMS_E_FAIL must set them
    // again before another flush.
    m_localChanges.clear();
    return (HLIB_FAILED(a) || HLIB_FAILED(b)) ? TMS_E_FAIL : HLIB_OK;
}

bool AbstractThread::isSysParamChanged(const char* name, uint32 index, bool clear) {
    return m_sysInfo.isChanged(name, index, clear);
}

uint32 AbstractThread::clearSysParamDirty() { return m_sysInfo.clearDirty(); }

uint32 AbstractThread::clearSysParamDirty(const char* name) { return m_sysInfo.clearDirty(name); }

// ---- log

uint32 AbstractThread::outputLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The argument list may be read only once, so the logger gets it directly and va_end() follows
    // before the return.
    uint32 r = m_logger.add(format, args);
    va_end(args);
    return r;
}

// ---- null thread

NullThread::NullThread() : AbstractThread(1) { setNullName("NullThread"); }
// No task or flag is created for this object, so the base destructor finds both ids at kNoId and
// has nothing to release.
NullThread::~NullThread() = default;

// Reports success without creating anything, and like the overrides below lets a caller use the
// result of a failed lookup without a test; isNull() tells the difference.
uint32 NullThread::initialize(const char*, int16, uint8, uint32, uint32, uint32, uint32, const DataMap&) {
    return HLIB_OK;
}
uint32 NullThread::initialize(uint16, const char*, int16, uint8, uint32, uint32, uint32, uint32, const DataMap&) {
    return HLIB_OK;
}
uint32 NullThread::release() { return HLIB_OK; }
bool NullThread::isNull() const { return true; }
uint32 NullThread::start(const DataMap&) { return HLIB_OK; }
uint32 NullThread::stop(const DataMap&) { return HLIB_OK; }
uint32 NullThread::pause(const DataMap&) { return HLIB_OK; }
uint32 NullThread::sendEvent(uint32) { return HLIB_OK; }
// Drops the message and answers 0. The base version would refuse a user message, because this
// object stays below STOP.
uint32 NullThread::sendMessage(const AbstractMessage&) { return HLIB_OK; }
uint32 NullThread::sendMessageWithWaiting(const AbstractMessage&) { return HLIB_OK; }
uint32 NullThread::changeStatus(ThreadStatus, const DataMap&) { return HLIB_OK; }
// Returns at once; the base version would answer TMS_E_FAIL, as no loop was ever started here.
uint32 NullThread::waitStatus(ThreadStatus) { return HLIB_OK; }
uint32 NullThread::setParent(AbstractThread&) { return HLIB_OK; }
uint32 NullThread::clearParent() { return HLIB_OK; }
uint32 NullThread::onTimer(uint32, uint32) { return HLIB_OK; }
uint32 NullThread::onInitialize(const DataMap&) { return HLIB_OK; }
uint32 NullThread::onChangeStatus(ThreadStatus, const DataMap&) { return HLIB_OK; }
uint32 NullThread::onChangeSystemInfo() { return HLIB_OK; }
uint32 NullThread::onReceiveEvent(uint32) { return HLIB_OK; }
uint32 NullThread::onReceiveMessage(const AbstractMessage&) { return HLIB_OK; }
uint32 NullThread::onWakeup() { return HLIB_OK; }
uint32 NullThread::onFinalize() { return HLIB_OK; }
uint32 NullThread::onReceiveSysMessage(const AbstractMessage&) { return HLIB_OK; }
uint32 NullThread::onReceiveSystemInfoEvent() { return HLIB_OK; }
uint32 NullThread::onDestroyChildThread(AbstractThread&) { return HLIB_OK; }

}  // namespace TMS
