// The process-wide owner of the audio components, their audio connections and the per-thread
// views through which the application threads use them.
#ifndef KESTREL_AUDIOCOMPONENTCOLLECTION_H
#define KESTREL_AUDIOCOMPONENTCOLLECTION_H

#include "hlib_defs.h"
#include "kestrel_AudioConfig.h"
#include "kestrel_AudioConnectionCollection.h"
#include "kestrel_IAudioComponentCallback.h"
#include "kestrel_Mutex.h"
#include "pdb_ThreadId.h"

#include <atomic>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace LogicCtrl {
class ILogicComponent;
}

namespace KESTREL {

class AudioComponent;
class IPlayerCommunicationStrategy;

using AudioComponentList = std::vector<AudioComponent*>;

// Every thread that begins using the collection gets its own view, the components it uses now.
// Requests to add, resize or remove a component never touch another thread's view: they go to
// pending lists, every begun thread is told through its callback, and each thread takes the
// change into its view on its own thread (updateByThread). The thread that lets a component go
// last carries out the resize or the removal and wakes the requester.
//
// Results are 0 or 0x80000000 unless said otherwise. Before initialize and after finalize every
// operation fails at once (the queries answer 0, false or an empty list).
class AudioComponentCollection {
public:
    static AudioComponentCollection& singleton();
    ~AudioComponentCollection();

    AudioComponentCollection(AudioComponentCollection const&) = delete;
    AudioComponentCollection& operator=(AudioComponentCollection const&) = delete;

    // Loads the component libraries of the folder (which ends in "/") and allows up to
    // maxThreads threads, for the life of the process.
    HLIB_NODISCARD uint32 initialize(char const* componentDir, uint32 maxThreads);
    // Removes every component, waiting, with the lock held, until no thread uses one; so the
    // other threads must have ended their use first.
    uint32 finalize();

    // The calling thread begins (again) to use the components; cb learns of every change.
    uint32 beginByThread(IAudioComponentCallback* cb);
    // The same for the thread that drives a DSP player: every component of its view is put into
    // DSP use with that strategy.
    uint32 beginByDSPThread(IAudioComponentCallback* cb, IPlayerCommunicationStrategy* strategy);
    // The calling thread lets go of every component; its entry stays for a later begin.
    uint32 endByThread();
    // Takes the pending changes into the calling thread's view; 0.
    uint32 updateByThread();

    // Makes the component and returns without waiting for the other threads; the failure of
    // the component's own initialisation is returned as it is.
    uint32 addComponent(char const* name, uint32 majorVersion, uint32 uniqID, uint32 numX, uint32 numY);
    // Both wait until every thread has let the component go; flag goes to the component's
    // resize. Only for a component in the calling thread's view and not already pending.
    uint32 resizeComponent(uint32 uniqID, uint32 numX, uint32 numY, bool flag);
    uint32 removeComponent(uint32 uniqID);
    // Removes them all; returns once the first is gone.
    uint32 removeComponent();

    uint32 componentNum() const;
    // Whether the collection holds a component with that uniqID, whichever views hold it.
    bool hasComponent(uint32 uniqID) const;
    // Between a successful initialize and finalize.
    bool isInitialized() const;
    // The folder given to the last initialize.
    std::string const& componentDir() const { return m_componentDir; }
    // The calling thread's view. Only its own thread changes it, so it is walked without the lock.
    AudioComponentList const& componentList() const;
    // In the calling thread's view, or null.
    AudioComponent* component(uint32 uniqID) const;

    // The components named must be in the calling thread's view.
    uint32 addConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID, uint32 toPortNo);
    uint32 addConnectionByPortIDString(uint32 fromUniqID, std::string const& fromPortID, uint32 toUniqID,
                                       std::string const& toPortID);
    uint32 removeConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID, uint32 toPortNo);
    uint32 removeConnectionByPortIDString(uint32 fromUniqID, std::string const& fromPortID, uint32 toUniqID,
                                          std::string const& toPortID);
    uint32 removeConnectionsRelatedTo(uint32 uniqID);
    uint32 getConnections(std::vector<AudioConnection>& connections) const;
    uint32 clearConnections();
    bool existConnectionFrom(uint32 uniqID, uint32 portNo) const;
    bool existConnectionTo(uint32 uniqID, uint32 portNo) const;

    // Links of the logic graph, made there under its own lock after this one.
    uint32 addLogicConnection(uint32 fromId, uint32 fromPort, uint32 toId, uint32 toPort);
    uint32 addLogicConnectionByPortName(uint32 fromId, std::string const& fromPortName, uint32 toId,
                                        std::string const& toPortName);
    uint32 removeLogicConnection(uint32 fromId, uint32 fromPort, uint32 toId, uint32 toPort);
    uint32 removeLogicConnectionByPortName(uint32 fromId, std::string const& fromPortName, uint32 toId,
                                           std::string const& toPortName);
    uint32 removeLogicConnectionsRelatedTo(uint32 id);

    // Whether cb belongs to a thread that has begun and not ended, and how many such threads there are.
    bool isMember(IAudioComponentCallback const* cb) const;
    uint32 memberCount() const;

private:
    struct ThreadData {
        AudioComponentList view;
        IAudioComponentCallback* callback = nullptr;
    };
    struct RemoveReason {
        bool resize = false;
        uint32 numX = 0;
        uint32 numY = 0;
        bool flag = false;
    };
    // A connection by the ports' ID strings (audio) or names (logic), which survive a resize.
    struct ConnectionByPortIDStrings {
        uint32 fromUniqID;
        std::string fromPort;
        uint32 toUniqID;
        std::string toPort;
    };
    class Locker;

    AudioComponentCollection();

    KESTRELMutex* lock() const { return m_lock.load(std::memory_order_acquire); }
    ThreadData* _entry();
    ThreadData const* _entry() const;
    AudioComponentList const& _view() const;
    AudioComponent* _component(uint32 uniqID) const;
    bool _heldByAnyView(AudioComponent const* c) const;
    uint32 _updateByThread();
    void _notifyAll();
    // Tells updateByThread, without the lock, whether anything is pending.
    void _publishPending();
    // Post a request and tell every thread; the request's components, none when refused.
    AudioComponent* _postRelease(uint32 uniqID, RemoveReason const* reason);
    AudioComponentList _postRemoveAll();
    void _waitToReleaseComponent(AudioComponentList const& request);
    bool _requestDone(AudioComponentList const& request) const;
    void _completeResize(AudioComponent* c, RemoveReason const& reason);
    void _completeRemoval(AudioComponent* c);
    // Any component of the collection, whichever views hold it.
    AudioComponent* _anyComponent(uint32 uniqID) const;
    std::vector<ConnectionByPortIDStrings> _audioConnectionsOf(AudioComponent const& c) const;
    void _restoreAudioConnections(AudioComponent const& c, std::vector<ConnectionByPortIDStrings> const& records);
    static std::vector<ConnectionByPortIDStrings> _logicConnectionsOf(LogicCtrl::ILogicComponent const& node);
    uint32 _addConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID, uint32 toPortNo, bool breakOnMissing);

    uint32 m_maxThreads;
    std::string m_componentDir;
    AudioComponentList m_components;
    std::unordered_map<PDB::ThreadId, ThreadData, PDB::ThreadIdHash> m_threads;
    AudioComponentList m_added;
    AudioComponentList m_removal;
    std::map<AudioComponent*, RemoveReason> m_removeReasons;
    PDB::ThreadId m_dspThread;
    IPlayerCommunicationStrategy* m_dspStrategy;
    std::atomic<KESTRELMutex*> m_lock;
    uint16 m_flag;
    AudioConnectionCollection m_connections;
    // Entries of the added and removal lists, published after every change of them.
    std::atomic<uint32> m_pending;
};

} // namespace KESTREL

#endif // KESTREL_AUDIOCOMPONENTCOLLECTION_H
