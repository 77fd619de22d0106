// Root thread: starts its children stage by stage, releases them in reverse, spreads system information.
#ifndef TMS_SYSTEMTHREAD_H
#define TMS_SYSTEMTHREAD_H

#include "hlib_defs.h"
#include "tms_AbstractThread.h"

#include <atomic>
#include <vector>

namespace TMS {

class SystemThread : public AbstractThread {
public:
    enum ReleaseState : uint32 { STARTING = 0, STARTED = 1, RELEASING = 2, RELEASED = 3 };

    explicit SystemThread(uint32 queueCapacity);
    ~SystemThread() override;

    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize, uint32 heapSize,
                      uint32 logLines, uint32 timerMs, const DataMap& args) override;
    uint32 initialize(uint16 taskId, const char* name, int16 priority, uint8 stage, uint32 stackSize,
                      uint32 heapSize, uint32 logLines, uint32 timerMs, const DataMap& args) override;
    // From a thread of the system: returns at once and the release goes on on this thread.
    // From any other thread: waits until every child is released, then releases this thread.
    uint32 release() override;
    uint32 onInitialize(const DataMap& args) override;
    uint32 onChangeStatus(ThreadStatus status, const DataMap& args) override;
    uint32 onChangeChildStatus() override;
    uint32 onChangeSystemInfo() override;
    uint32 onReceiveEvent(uint32 bit) override;
    uint32 onReceiveMessage(const AbstractMessage& message) override;
    uint32 onWakeup() override;
    uint32 onFinalize() override;
    uint32 onReceiveSysMessage(const AbstractMessage& message) override;
    uint32 onReceiveSystemInfoEvent() override;
    uint32 onDestroyChildThread(AbstractThread& child) override;

    // The child must be initialised (registered by name) and not in the list yet.
    uint32 addThread(AbstractThread& child);
    uint32 addSystemInfo(const SystemInfoNodeStruct* table, uint32 rows);
    uint32 startChildThreads(uint8 stage);
    uint32 releaseChildThreads(uint8 stage);
    bool isChildThreadsStarted(uint8 stage) const;
    bool isAllChildThreadsStarted() const;
    bool isChildThreadsReleased(uint8 stage) const;
    bool isAllChildThreadsReleased() const;

    ReleaseState releaseState() const { return (ReleaseState)m_releaseState.load(); }
    uint8 currentStage() const { return m_currentStage.load(); }

private:
    std::vector<AbstractThread*> children() const;
    void stagedStart();
    void stagedRelease();

    std::atomic<uint32> m_releaseState;
    std::atomic<uint8> m_currentStage;
    std::vector<AbstractThread*> m_children;
    TMSMutex m_childMutex;
};

// Brings the kernel-object layer and the thread repository (with its tick source) up and down.
class TMSystem {
public:
    TMSystem();
    ~TMSystem();
    bool isUp() const { return m_up; }

private:
    bool m_up;
};

}  // namespace TMS

#endif  // TMS_SYSTEMTHREAD_H
