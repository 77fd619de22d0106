// Base of every service thread: its task, message queue, event bits, log, timers and system information.
#ifndef TMS_ABSTRACTTHREAD_H
#define TMS_ABSTRACTTHREAD_H

#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "hlib_defs.h"
#include "tms_AbstractMessage.h"
#include "tms_Defs.h"
#include "tms_SystemInfo.h"
#include "tms_TMSMutex.h"
#include "tms_ThreadHeapManager.h"
#include "tms_ThreadLogger.h"
#include "tms_ThreadMessageStream.h"
#include "tms_ThreadTimer.h"

#include <atomic>
#include <cstdarg>

namespace TMS {

// Wake-up bits of a thread's task flag.
constexpr uint32 TASKBIT_RESERVED = 0x20000u;
constexpr uint32 TASKBIT_EVENT = 0x40000u;
constexpr uint32 TASKBIT_MESSAGE = 0x80000u;
constexpr uint32 TASKBIT_SYSINFO = 0x100000u;
constexpr uint32 TASKBIT_TIMER = 0x200000u;
constexpr uint32 TASKBIT_CHILD = 0x400000u;
constexpr uint32 TASKBIT_ALL = 0x7E0000u;

class AbstractThread : public IObjectTimerObserver {
public:
    explicit AbstractThread(uint32 queueCapacity);
    ~AbstractThread() override;

    AbstractThread(const AbstractThread&) = delete;
    AbstractThread& operator=(const AbstractThread&) = delete;

    uint32 onTimer(uint32 timerId, uint32 count) override;

    // 0 when created and started; 1 when not UNINITIALIZED; 4 when a mutex is invalid;
    // TMS_E_ARG for a null or empty name; TMS_E_FAIL when a resource cannot be made.
    // The name is not copied and must outlive the thread.
    virtual uint32 initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize, uint32 heapSize,
                              uint32 logLines, uint32 timerMs, const DataMap& args);
    // The same on a fixed task id (1 to 49); 0xFFFF gives TMS_E_ARG.
    virtual uint32 initialize(uint16 taskId, const char* name, int16 priority, uint8 stage, uint32 stackSize,
                              uint32 heapSize, uint32 logLines, uint32 timerMs, const DataMap& args);
    virtual uint32 release();
    virtual bool isNull() const;
    // Requests from other threads: each waits until the thread has reached the state asked for.
    virtual uint32 start(const DataMap& args);
    virtual uint32 stop(const DataMap& args);
    virtual uint32 pause(const DataMap& args);
    virtual uint32 sendEvent(uint32 bit);
    virtual uint32 sendMessage(const AbstractMessage& message);
    virtual uint32 sendMessageWithWaiting(const AbstractMessage& message);

    // Hooks a derived thread overrides; all run on the thread's own task.
    virtual uint32 onInitialize(const DataMap& args);
    virtual uint32 onChangeStatus(ThreadStatus status, const DataMap& args);
    virtual uint32 onChangeChildStatus();
    virtual uint32 onChangeSystemInfo();
    virtual uint32 onReceiveEvent(uint32 bit);
    virtual uint32 onReceiveMessage(const AbstractMessage& message);
    virtual uint32 onWakeup();
    virtual uint32 onFinalize();
    // How long the loop waits for work before it calls onIdle(); OSWRAP_TMO_FEVR (the default)
    // never. Asked before every wait.
    virtual uint32 idleWaitMs() const;
    virtual uint32 onIdle();

    virtual uint32 timerTrigger(uint32 now);
    // Milliseconds from now until timerTrigger would raise the timer bit, 0 when it would now;
    // kNoTrigger when it never would in the current status.
    static constexpr uint32 kNoTrigger = 0xFFFFFFFFu;
    uint32 nextTriggerDelay(uint32 now) const;
    virtual uint32 loop();
    virtual uint32 setParent(AbstractThread& parent);
    virtual uint32 clearParent();
    virtual uint32 setSystemInfo(const SystemInfo& source);
    virtual uint32 setSystemInfo(const SystemInfoLocalData& changes);
    virtual uint32 setSystemInfoCache(const SystemInfo& source);
    virtual uint32 setSystemInfoCache(const SystemInfoLocalData& changes);
    virtual uint32 sendSystemInfoEvent();
    virtual uint32 changeStatus(ThreadStatus status, const DataMap& args);
    virtual uint32 waitStatus(ThreadStatus status);
    virtual uint32 outputLog(const char* format, ...) HLIB_PRINTF(2, 3);
    virtual uint32 sendThreadStatus(bool self);
    virtual uint32 onReceiveSysMessage(const AbstractMessage& message);
    virtual uint32 onReceiveSystemInfoEvent();
    virtual uint32 onDestroyChildThread(AbstractThread& child);

    // Waits (500 ms steps) until the thread's task has finished; TMS_E_BUSY on its own task.
    uint32 waitForRelease();
    const char* getStatusString(ThreadStatus status) const;

    uint32 get1msCount() const;
    uint32 waitMs(uint32 ms);

    // System information: reads of the own copy, and local changes that flushSysParam hands up.
    uint32 getSysParam(HVariant& value, const char* name, uint32 index) const;
    uint32 getSysParamAttr(SystemInfoParamAttr& attr, const char* name) const;
    uint32 setSysParam(const char* name, uint32 index, const HVariant& value);
    uint32 setSysParam(const char* name, uint32 index, const char* text);
    uint32 setSysParamArray(const char* name, uint32 start, const HVariant* values, uint32 n);
    uint32 setSysParamArray(const char* name, uint32 start, const HVariantArray& values);
    uint32 flushSysParam();
    bool isSysParamChanged(const char* name, uint32 index, bool clear);
    uint32 clearSysParamDirty();
    uint32 clearSysParamDirty(const char* name);

    const char* name() const { return m_name.load(std::memory_order_acquire); }
    ThreadStatus status() const { return m_status.load(std::memory_order_acquire); }
    uint16 taskId() const { return m_taskId.load(std::memory_order_acquire); }
    uint8 stage() const { return m_stage; }
    int16 priority() const { return m_priority; }
    uint32 timerPeriod() const { return m_timerPeriod; }
    // The period the timer bit is raised at now: the timer period, or the longer quiet period.
    uint32 timerPeriodNow() const;
    AbstractThread* parent() const { return m_parent.load(std::memory_order_acquire); }
    // Rounds of the loop completed, and the value a thread listing remembered last time.
    uint32 passCounter() const { return m_passCounter.load(std::memory_order_relaxed); }
    uint32 listedPassCounter() const { return m_listedPassCounter; }
    void setListedPassCounter(uint32 value) { m_listedPassCounter = value; }

    ThreadLogger& logger() { return m_logger; }
    const ThreadLogger& logger() const { return m_logger; }
    ThreadTimerManager& timers() { return m_timers; }
    const ThreadTimerManager& timers() const { return m_timers; }
    ThreadHeapManager& heap() { return m_heap; }
    const SystemInfo& systemInfo() const { return m_sysInfo; }
    const SystemInfo& systemInfoCache() const { return m_sysInfoCache; }
    const TMSMutex& threadMutex() const { return m_threadMutex; }

protected:
    uint32 logV(const char* format, va_list args);
    // Sets the status without hook or parent notice (used for the last steps of a life cycle).
    void setStatusDirect(ThreadStatus status) { m_status.store(status, std::memory_order_release); }
    bool onOwnTask() const;
    // While its timer has nothing to serve, a thread may have the bit raised less often: no
    // tick is made for it before quietMs have passed. 0 restores the timer period, and the
    // tick source then plans the next tick by it at once.
    void setQuietTimerPeriod(uint32 quietMs);

    SystemInfo& ownSystemInfo() { return m_sysInfo; }
    SystemInfo& ownSystemInfoCache() { return m_sysInfoCache; }
    // The task was started and its loop has not finished.
    bool loopRunning() const { return m_loopStarted.load() && status() != DESTROY; }
    // For the null thread, which is never initialised.
    void setNullName(const char* name) { m_name.store(name, std::memory_order_release); }
    uint32 waitStatusEither(ThreadStatus a, ThreadStatus b);

private:
    uint32 initializeCommon(bool fixedId, uint16 taskId, const char* name, int16 priority, uint8 stage, uint32 stackSize,
                            uint32 heapSize, uint32 logLines, uint32 timerMs, const DataMap& args);
    uint32 request(SysMessageId id, const DataMap& args, const char* failLine);
    void serveEvents();
    void serveMessage(uint32& toServe);

    // Declared first so that they outlive every member they guard.
    TMSMutex m_queueMutex;
    TMSMutex m_threadMutex;
    std::atomic<const char*> m_name;
    uint32 m_timerPeriod;
    DataMap m_initArgs;
    std::atomic<uint32> m_lastTrigger;
    std::atomic<uint32> m_quietPeriod;
    std::atomic<ThreadStatus> m_status;
    std::atomic<AbstractThread*> m_parent;
    uint32 m_queueCapacity;
    ThreadMessageStream m_queue;
    ThreadHeapManager m_heap;
    ThreadLogger m_logger;
    ThreadTimerManager m_timers;
    SystemInfo m_sysInfo;
    SystemInfo m_sysInfoCache;
    SystemInfoLocalData m_localChanges;
    std::atomic<uint16> m_eventFlagId;
    std::atomic<uint16> m_taskId;
    int16 m_priority;
    uint8 m_stage;
    std::atomic<uint32> m_passCounter;
    uint32 m_listedPassCounter;
    // Set while the task has been started; a wait for a status gives up without it.
    std::atomic<bool> m_loopStarted;
};

// Handed out by look-ups that find no thread: accepts every request, drops it and answers 0.
class NullThread : public AbstractThread {
public:
    NullThread();
    ~NullThread() override;

    uint32 initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize, uint32 heapSize,
                      uint32 logLines, uint32 timerMs, const DataMap& args) override;
    uint32 initialize(uint16 taskId, const char* name, int16 priority, uint8 stage, uint32 stackSize,
                      uint32 heapSize, uint32 logLines, uint32 timerMs, const DataMap& args) override;
    uint32 release() override;
    bool isNull() const override;
    uint32 start(const DataMap& args) override;
    uint32 stop(const DataMap& args) override;
    uint32 pause(const DataMap& args) override;
    uint32 sendEvent(uint32 bit) override;
    uint32 sendMessage(const AbstractMessage& message) override;
    uint32 sendMessageWithWaiting(const AbstractMessage& message) override;
    uint32 changeStatus(ThreadStatus status, const DataMap& args) override;
    uint32 waitStatus(ThreadStatus status) override;
    uint32 setParent(AbstractThread& parent) override;
    uint32 clearParent() override;
    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 onInitialize(const DataMap& args) override;
    uint32 onChangeStatus(ThreadStatus status, const DataMap& args) override;
    uint32 onChangeSystemInfo() override;
    uint32 onReceiveEvent(uint32 bit) override;
    uint32 onReceiveMessage(const AbstractMessage& message) override;
    uint32 onWakeup() override;
    uint32 onFinalize() override;
    uint32 onReceiveSysMessage(const AbstractMessage& message) override;
    uint32 onReceiveSystemInfoEvent() override;
    uint32 onDestroyChildThread(AbstractThread& child) override;
};

// Entry function of every thread's task: runs the thread's loop.
void _threadLauncher(void* thread);

}  // namespace TMS

#endif  // TMS_ABSTRACTTHREAD_H
