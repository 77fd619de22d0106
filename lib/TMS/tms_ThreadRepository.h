// Registry of the threads by name and task id; offers every tick to every thread.
#ifndef TMS_THREADREPOSITORY_H
#define TMS_THREADREPOSITORY_H

#include "hlib_defs.h"
#include "tms_Defs.h"
#include "tms_OSTimer.h"
#include "tms_TMSMutex.h"

#include <map>
#include <set>

namespace TMS {

class AbstractThread;

typedef std::map<const char*, AbstractThread*, cmp_str> ThreadNameMap;
typedef std::map<uint16, AbstractThread*> ThreadTaskMap;

class ThreadRepository : public IOSTimerCallback {
public:
    // Starts the 10 ms tick source with this repository as its callback; the source then ticks
    // only when some thread's period is due.
    ThreadRepository();
    ~ThreadRepository() override;

    ThreadRepository(const ThreadRepository&) = delete;
    ThreadRepository& operator=(const ThreadRepository&) = delete;

    // Registers (or replaces) the name entry and the task entry of t.
    uint32 addThread(AbstractThread& t);
    // Removes the name entry and the task entry of t, each only when it maps to t (a later
    // thread of the same name keeps its entries); TMS_E_BUSY when the name entry was not t's.
    uint32 deleteThread(AbstractThread& t);
    AbstractThread& getThread(const char* name) const;
    AbstractThread& getThread(uint16 taskId) const;
    AbstractThread& getCurrentThread() const;
    uint32 getAllThreads(ThreadNameMap& out) const;
    uint32 getAllThreads(ThreadTaskMap& out) const;
    // t's loop has ended: it stays registered but is offered no further tick, so that its object
    // may be destroyed (a derived part first) before its release unregisters it. Until t is
    // registered again.
    uint32 endTicks(AbstractThread& t);
    uint32 onOSTimer() override;

private:
    bool mutexValid() const { return m_mutex.isValid(); }

    ThreadNameMap m_byName;
    ThreadTaskMap m_byTask;
    std::set<const AbstractThread*> m_ended;
    TMSMutex m_mutex;
};

uint32 createThreadRepository();
uint32 destroyThreadRepository();
uint32 addThreadToRepository(AbstractThread& t);
uint32 deleteThreadToRepository(AbstractThread& t);
uint32 endThreadTicks(AbstractThread& t);
// Never a null reference: the null thread when nothing matches or there is no repository.
AbstractThread& getThreadByName(const char* name);
AbstractThread& getThreadByTaskId(uint16 taskId);
AbstractThread& getCurrentThread();
uint32 getAllThreads(ThreadNameMap& out);
uint32 getAllThreads(ThreadTaskMap& out);
// The shared null thread, made on first need.
AbstractThread& getNullThread();

}  // namespace TMS

#endif  // TMS_THREADREPOSITORY_H
