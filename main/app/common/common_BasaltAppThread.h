// Base of every application thread: system-parameter and event hooks, database subscriptions with
// the collection of changed parameters on the thread's own task, component-collection membership.
#ifndef COMMON_BASALTAPPTHREAD_H
#define COMMON_BASALTAPPTHREAD_H

#include "hlib_defs.h"
#include "kestrel_IAudioComponentCallback.h"
#include "pdb_Attributes.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterDBCallback.h"
#include "tms_AbstractThread.h"

#include <atomic>
#include <string>
#include <vector>

namespace BASALT {

// Values of the system parameter "RunMode"; 3 is the update mode.
enum RUNMODE : uint32 { RUNMODE_UPDATE = 3 };
// Values of the system parameter "PDBState".
enum PDBSTAT : uint32 { PDBSTAT_NONE = 0, PDBSTAT_READY = 1, PDBSTAT_RELEASED = 2 };

// Event numbers of an application thread; numbers from EVENT_LOCAL up belong to the thread itself.
enum AppThreadEvent : uint32 {
    EVENT_PDB_PARAM = 0,
    EVENT_RECALLED = 1,
    EVENT_PARAMSET_LIST = 2,
    EVENT_LIBRARY_LIST = 3,
    EVENT_FILE_LIST = 4,
    EVENT_PROJECT = 5,
    EVENT_MEMORY_INITIALIZED = 6,
    EVENT_IP_ADDRESS_0 = 7,
    EVENT_IP_ADDRESS_1 = 8,
    EVENT_IP_ADDRESS_2 = 9,
    EVENT_USER_LEVEL = 10,
    EVENT_PDB_CONFIG = 11,
    EVENT_COMPONENT_CONFIG = 12,
    EVENT_PDB_SYNCHRONIZED = 14,
    EVENT_UNKNOWN = 15,
    EVENT_LOCAL = 16,
};

class BasaltAppThread : public TMS::AbstractThread,
                        private PDB::IParameterDBCallback,
                        private KESTREL::IAudioComponentCallback {
public:
    // Held on a writing OS thread around a burst of writes (one or more receive passes): the parameter-change
    // events its writes raise reach each subscribing thread once, when the outermost holder ends,
    // so that no subscriber wakes up to collect (and contend for the database) mid-burst.
    class ParamEventBatch {
    public:
        ParamEventBatch();
        ~ParamEventBatch();
        ParamEventBatch(const ParamEventBatch&) = delete;
        ParamEventBatch& operator=(const ParamEventBatch&) = delete;

        // False when the batch is full: the caller raises its event at once.
        bool add(BasaltAppThread& thread);

    private:
        static constexpr size_t kCapacity = 16;
        bool m_outermost;
        size_t m_count;
        BasaltAppThread* m_threads[kCapacity];
    };

    explicit BasaltAppThread(uint32 queueCapacity);
    ~BasaltAppThread() override;

    // Overrides call these first.
    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 onInitialize(const TMS::DataMap& args) override;
    // Joins the component collection on RUN and leaves it on CLOSING.
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    // "PDBState" changes reach onChangePDBStatus; "ProductState"/"RunMode" changes reach
    // onChangeRunMode, only while ProductState is 1.
    uint32 onChangeSystemInfo() override;
    uint32 onReceiveEvent(uint32 event) override;
    uint32 onReceiveMessage(const TMS::AbstractMessage& message) override;
    uint32 onWakeup() override;
    uint32 onFinalize() override;

    // Hooks of the derived threads; each runs on the thread's own task and returns 0 by default.
    virtual uint32 onChangeRunMode(RUNMODE mode);
    virtual uint32 onChangePDBConfig();
    virtual uint32 onChangePDBStatus(PDBSTAT status);
    // By default the collection pass: every changed position of every subscription reaches
    // onFoundChangedParameter, framed by the will/did hooks below.
    virtual uint32 onChangePDBParam();
    // Applies the pending component changes to this thread's view while it runs.
    virtual uint32 onChangeAudioComponentConfig();
    virtual uint32 onRecalled();
    virtual uint32 onParamSetListChanged();
    virtual uint32 onLibraryListChanged();
    virtual uint32 onFileListChanged();
    virtual uint32 onProjectChanged();
    virtual uint32 onMemoryInitialized();
    virtual uint32 onIPAddressChanged(const std::string& interfaceName);
    virtual uint32 onPDBSynchronized();
    virtual uint32 onUserLevelChanged();
    virtual uint32 onReceiveLocalEvent(unsigned int event);

    // On the thread's own task: the id is (task id << 16) | localId, registered once; the
    // databases of the collection learn it. Always 0.
    virtual uint32 registerSubscribeId(unsigned short localId, const PDB::SubscribeAttr& attr);
    // Writes made on the calling OS thread raise no set callback from the databases of the
    // collection. Always 0.
    virtual uint32 registerManualCallbackSetPDBParameter();
    // Run on the writer's thread: each only raises this thread's event.
    uint32 rawCallbackChangePDBConfig() override;
    uint32 rawCallbackSetPDBParameter() override;
    // Whether a write to db raises this thread's parameter event; asked for each database when a
    // subscribe id is registered. A thread that drops db's changes unread answers false: it still
    // subscribes (its flags are kept as before) and still hears of db's configuration changes,
    // but is not woken only to pass over db. Default: true.
    virtual bool wakesForChangesOf(PDB::IParameterDB& db);
    // Whether this pass hands the thread every change of db one by one. A thread that does
    // nothing with them, or just now reads only a few records of db, answers false:
    // takeWatchedChanges(db, set) (by default nothing) then looks at those records' captured
    // marks itself, and the rest are dropped at once instead of walked. Default: true.
    virtual bool takesAllChangesOf(PDB::IParameterDB& db);
    virtual void takeWatchedChanges(PDB::IParameterDB& db, int set);
    // Whether the changes made from now on may wait for the thread's next wake-up (its timer at
    // the latest) instead of waking it; asked each time the thread has served a wake-up while it
    // runs. A thread answers true only while nothing it does with a change is awaited: no peer
    // or client is told of it. Default: false.
    virtual bool changesCanWait() const;
    // Hooks of the collection pass; a negative result of a "will" hook skips what it frames.
    virtual uint32 willOnFoundChangedParameter();
    virtual uint32 willOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int subscribeId);
    virtual uint32 onFoundChangedParameter(PDB::IParameterDB& db, unsigned int component, unsigned int address,
                                           unsigned int x, unsigned int y, unsigned int subscribeId);
    virtual uint32 didOnFoundChangedParameter();
    virtual uint32 didOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int subscribeId);
    uint32 rawCallbackChangeAudioComponentConfig() override;

    // The registered subscribe ids, in registration order; read on the thread's own task.
    const std::vector<uint32>& subscribeIds() const { return m_subscribeIds; }

    // The values last seen; written on the thread's own task, readable from any thread.
    uint32 cachedProductState() const { return m_productState.load(std::memory_order_relaxed); }
    uint32 cachedRunMode() const { return m_runMode.load(std::memory_order_relaxed); }
    uint32 cachedPDBState() const { return m_pdbState.load(std::memory_order_relaxed); }

    // This thread as the component collection and the databases know it.
    const KESTREL::IAudioComponentCallback* componentCallback() const { return this; }
    PDB::IParameterDBCallback* databaseCallback() { return this; }

protected:
    // Sends the parameter-change event unless one is still waiting to be taken; while changes
    // wait (below), only marks the pass as owed.
    void raiseParamEvent();
    // While set, a change does not wake the thread: the pass it is owed runs when the thread next
    // wakes for anything (its timer at the latest). For a thread whose passes only drop or watch
    // what changed, at a time when no one waits on them. Called on the thread's own task;
    // clearing it sends the event for a pass still owed.
    void setChangesWait(bool wait);
    // Runs the collection pass owed to changes that did not wake the thread, if any.
    void takeWaitingChanges();
    // sendEvent for a callback of the databases: raised at once, but when the caller holds a
    // database's write lock the thread is woken only once that lock is free.
    uint32 sendEventAfterWrite(uint32 bit);
    // One database's part of the collection pass: every subscribe id in registration order.
    uint32 collectChangedParameters(PDB::IParameterDB& db);

private:
    // Given to the databases whose changes do not wake the thread: their configuration changes
    // still do.
    class ConfigOnlyCallback final : public PDB::IParameterDBCallback {
    public:
        explicit ConfigOnlyCallback(BasaltAppThread& owner) : m_owner(owner) {}
        uint32 rawCallbackChangePDBConfig() override { return m_owner.rawCallbackChangePDBConfig(); }
        uint32 rawCallbackSetPDBParameter() override { return HLIB_OK; }

    private:
        BasaltAppThread& m_owner;
    };

    ConfigOnlyCallback m_configOnly{*this};
    std::atomic<uint32> m_productState;
    std::atomic<uint32> m_runMode;
    std::atomic<uint32> m_pdbState;
    std::vector<uint32> m_subscribeIds;
    // A parameter-change event sent and not yet taken: later changes need no event of their own.
    std::atomic<bool> m_paramEventPending{false};
    // Changes leave the thread asleep: m_paramEventPending then stands for a pass owed.
    std::atomic<bool> m_changesWait{false};
};

}  // namespace BASALT

#endif  // COMMON_BASALTAPPTHREAD_H
