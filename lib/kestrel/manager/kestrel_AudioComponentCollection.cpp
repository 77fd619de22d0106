/*
 * Keeps the process's audio components and lets several threads use them without taking the lock
 * for each access: every registered thread has its own view, a list of the components it has taken
 * in. Adding, resizing and removing are requests. A request changes the shared lists under the
 * lock, tells the registered threads, and each of these then runs a pass that takes new components
 * into its view and drops those to be released. The pass that drops the last hold carries out the
 * resize or removal and sets an event flag, for which the requester waits. Audio connections are
 * held here by component ID and port number, while logic connections go to the separate logic
 * graph. A thread must begin before it can see any component, and initialize() must come before
 * everything else.
 */
#include "kestrel_AudioComponentCollection.h"

#include "hlib_cfg.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentDLLRepository.h"
#include "kestrel_Config.h"
#include "kestrel_IPlayerCommunicationStrategy.h"
#include "kestrel_LogicMessageHandler.h"
#include "logic_LogicComponentCollection.h"
#include "oswrap.h"
#include "tms_HeldWakeups.h"

#include <algorithm>
#include <new>

namespace KESTREL {

namespace {

constexpr char const* kSource = "lib/kestrel/manager/kestrel_AudioComponentCollection";

// The one bit of the event flag: some resize or removal has been carried out.
constexpr uint32 kCompleted = 0x1u;
// A waiter looks at its request again at least this often, even when the flag does not wake it.
constexpr uint32 kWaitSliceMs = 1000;

// Threads without an entry see this list; nothing ever writes it.
AudioComponentList const gDummy;

// For the log lines; widened to int to match their %d.
int callerTaskId() {
    uint16 id = 0;
    (void)oswrap_GetTskId(&id);
    return static_cast<int>(id);
}

// Compares pointer values and never follows them, so it may be asked about a component that has
// already been deleted.
bool contains(AudioComponentList const& list, AudioComponent const* c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

// Takes the pointer out and keeps the order of the rest; the component itself is not destroyed. An
// absent pointer changes nothing.
void eraseFirst(AudioComponentList& list, AudioComponent const* c) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end()) {
        list.erase(it);
    }
}


// The user's names of a component's ports by their ID strings, which survive a resize.
using PortNames = std::map<std::string, std::string>;

// Picks the side's look-up. The three outputs name a port's place only when the result is HLIB_OK.
uint32 userPortNameAddress(AudioComponent const& c, bool input, uint32 port, uint32& a, uint32& x, uint32& y) {
    return input ? c.getUserInPortNameParamAddress(port, a, x, y) : c.getUserOutPortNameParamAddress(port, a, x, y);
}

// Walks the ports of one side and reads each user name from its parameter. Ports without an ID
// string are left out because they could not be found again after the resize, as are ports that
// have no place for a user name.
PortNames userPortNames(AudioComponent const& c, bool input) {
    PortNames names;
    std::vector<std::string> const& ids = input ? c.inPortIDStrings : c.outPortIDStrings;
    for (uint32 p = 0; p < ids.size(); ++p) {
        uint32 a = 0, x = 0, y = 0;
        if (!ids[p].empty() && userPortNameAddress(c, input, p, a, x, y) == HLIB_OK) {
            names[ids[p]] = getUserPortNameParam(c.uniqID, a, x, y);
        }
    }
    return names;
}

// Blanks the stored names before a resize; an old name left in place could otherwise show up at a
// port that has the same address in the new layout.
void clearUserPortNames(AudioComponent const& c, bool input) {
    for (AudioComponent::UserPortNameParamAddress const& u :
         input ? c.userInPortNameParamAddresses : c.userOutPortNameParamAddresses) {
        // This index marks a port that has no parameter for a user name, so there is nothing to
        // write.
        if (u.addressIndex != AudioComponent::UserPortNameParamAddress::INVALID_ADDRESS_INDEX) {
            (void)setUserPortNameParam(c.uniqID, u.addressIndex, u.x, u.y, std::string());
        }
    }
}

// Port numbers and addresses are looked up afresh, since both may differ after the resize. An ID
// that is gone yields the port count and fails the range test: with 4 inputs left, the ID of a
// former port 6 gives 4, 4 < 4 is false, and its name is dropped.
void restoreUserPortNames(AudioComponent const& c, bool input, PortNames const& names) {
    for (auto const& n : names) {
        uint32 const p = input ? c.getInPortNoByIDString(n.first) : c.getOutPortNoByIDString(n.first);
        uint32 a = 0, x = 0, y = 0;
        if (p < (input ? c.numInPort : c.numOutPort) && userPortNameAddress(c, input, p, a, x, y) == HLIB_OK) {
            (void)setUserPortNameParam(c.uniqID, a, x, y, n.second);
        }
    }
}

// Writes the head with the source name and the line of the use, then the message. The do-while
// makes both calls one statement, so the macro also works in an if without braces.
#define KESTREL_LOG(...)                                                                                           \
    do {                                                                                                           \
        (void)hlib_cfg_devicelog_head(kSource, __LINE__);                                                          \
        (void)hlib_cfg_devicelog_msg(__VA_ARGS__);                                                                 \
    } while (0)

} // namespace

// How many Lockers of the calling thread hold the lock.
thread_local uint32 tLockDepth = 0;

// Holds the collection's lock for a scope; ok() is false when there is no valid lock to take.
// The threads told of a change under it are woken when the outermost one lets the lock go.
class AudioComponentCollection::Locker {
public:
    // There is no lock object before initialize() and after finalize(), so the scope may begin
    // without one; callers must ask ok() before they touch shared state.
    explicit Locker(AudioComponentCollection const& owner) : m_lock(owner.lock()) {
        // Forgetting the pointer after a failed begin keeps release() from ending a lock that was
        // never taken and keeps the depth count right.
        if (m_lock != nullptr && (!m_lock->isValid() || HLIB_FAILED(m_lock->begin()))) {
            m_lock = nullptr;
        }
        if (m_lock != nullptr) {
            // The same thread can hold several Lockers at once, as finalize() does when its wait
            // calls _requestDone(); the mutex therefore has to allow nested locking.
            ++tLockDepth;
        }
    }
    ~Locker() { release(); }
    Locker(Locker const&) = delete;
    Locker& operator=(Locker const&) = delete;

    bool ok() const { return m_lock != nullptr; }
    // Can be called ahead of the destructor, as the requests do before they wait. A second call
    // finds a null pointer and does nothing.
    void release() {
        if (m_lock != nullptr) {
            (void)m_lock->end();
            m_lock = nullptr;
            // With two nested Lockers the first release goes from 2 to 1 and delivers nothing; the
            // second reaches 0 and wakes the threads, by then with the mutex already let go.
            if (--tLockDepth == 0) {
                TMS::deliverHeldWakeups();
            }
        }
    }

private:
    // Null means that this Locker holds nothing. The mutex belongs to the collection.
    KESTRELMutex* m_lock;
};

// Built on the first call and destroyed at process exit.
AudioComponentCollection& AudioComponentCollection::singleton() {
    static AudioComponentCollection collection;
    return collection;
}

// A null lock pointer is the mark of an uninitialised collection; the operations that need the
// lock answer with a failure or an empty result until initialize() stores one.
AudioComponentCollection::AudioComponentCollection()
    : m_maxThreads(0), m_dspStrategy(nullptr), m_lock(nullptr), m_flag(0), m_pending(0) {
    // Made first, so that they are still there when the destructor finalises.
    (void)AudioComponentDLLRepository::singleton();
    (void)LogicCtrl::LogicComponentCollection::singleton();
}

AudioComponentCollection::~AudioComponentCollection() {
    // Nothing to do when initialize() never succeeded or finalize() has already completed.
    if (lock() != nullptr) {
        (void)finalize();
    }
}

// ---- life cycle

uint32 AudioComponentCollection::initialize(char const* componentDir, uint32 maxThreads) {
    // A second call is refused until finalize() has removed the lock.
    if (lock() != nullptr) {
        return HLIB_E_FAIL;
    }
    m_componentDir = componentDir != nullptr ? componentDir : "";
    KESTRELMutex* created = new (std::nothrow) KESTRELMutex("CmpCol");
    if (created == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    m_lock.store(created, std::memory_order_release);

    // Automatic clearing means that a waiter released by the flag takes the completion bit with
    // it. Another waiter may then miss its wake-up, which is why the wait also checks its request
    // after each time slice.
    T_OSW_CFLG cflg{};
    cflg.flgatr = OSWRAP_TA_CLR;
    cflg.iflgptn = 0;
    cflg.name = "CmpColF";
    uint16 flag = 0;
    // An ID of 0 counts as a failure because finalize() reads 0 in m_flag as no flag to delete.
    if (oswrap_AcreFlg(&flag, &cflg) != OSWRAP_E_OK || flag == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        (void)finalize();
        return HLIB_E_FAIL;
    }
    m_flag = flag;

    // Starts as a failure, so that a lock that cannot be taken ends in the clean-up below.
    uint32 r = HLIB_E_FAIL;
    {
        // The inner scope lets the lock go before the finalize() below, which deletes the mutex; a
        // Locker still alive would then end a deleted object.
        Locker locker(*this);
        if (locker.ok()) {
            r = AudioComponentDLLRepository::singleton().initialize(componentDir);
            if (HLIB_FAILED(r)) {
                (void)hlib_cfg_dbgbrk(kSource, __LINE__);
                KESTREL_LOG("[E] AudioComponentCollection::initialize - AUDIOCOMPO_DLLREPO()->initialize(%s) failed\n",
                            componentDir != nullptr ? componentDir : "");
            } else {
                m_maxThreads = maxThreads;
                // Entries stay for the life of a collection; a new one starts without any.
                m_threads.clear();
                m_dspThread.clear();
                m_dspStrategy = nullptr;
                // One place more than beginByDSPThread() will fill: with maxThreads 8 there is
                // room for 9, but the ninth thread is refused.
                m_threads.reserve(static_cast<size_t>(maxThreads) + 1);
                (void)m_connections.initialize();
                r = initializeLogicComponentMessageHandler();
            }
        }
    }
    if (HLIB_FAILED(r)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        (void)finalize();
        return HLIB_E_FAIL;
    }
    KESTREL_LOG("[i] AudioComponentCollection::initialize - AUDIOCOMPO_DB() initialized.\n");
    return HLIB_OK;
}

// Tears down in a fixed order: components, callbacks, the DLL repository, then the flag and last
// the lock that guards all of them. On success the collection can be initialised again.
uint32 AudioComponentCollection::finalize() {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    // The lock stays held through the wait: no other thread runs a pass meanwhile.
    AudioComponentList const request = _postRemoveAll();
    if (!request.empty()) {
        _waitToReleaseComponent(request);
    }
    (void)m_connections.clearConnections();
    // Components can be left when the wait ended early, for example because the flag wait returned
    // an error. They are destroyed here without waiting for their users.
    if (!m_components.empty()) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        for (AudioComponent* c : m_components) {
            // Taken out of every view before the delete, so that no thread's list keeps a pointer
            // to freed memory.
            for (auto& t : m_threads) {
                eraseFirst(t.second.view, c);
            }
            delete c;
        }
        m_components.clear();
        m_added.clear();
        m_removal.clear();
        m_removeReasons.clear();
        // Both request lists are empty now, so this puts the unlocked counter back to 0.
        _publishPending();
    }
    // A null callback marks an entry as ended: it is no longer told of changes and no longer takes
    // components in.
    for (auto& t : m_threads) {
        t.second.callback = nullptr;
    }
    if (HLIB_FAILED(AudioComponentDLLRepository::singleton().finalize())) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        // The lock and the flag are still there on this path, so the collection counts as
        // initialised and finalize() can be called again.
        return HLIB_E_FAIL;
    }
    KESTREL_LOG("[i] AudioComponentCollection::finalize - AUDIOCOMPO_DB() finalized.\n");
    // Copied because release() clears the Locker's own pointer, while the mutex must be let go
    // before it is deleted.
    KESTRELMutex* const held = lock();
    locker.release();
    if (m_flag != 0) {
        (void)oswrap_DelFlg(m_flag);
        m_flag = 0;
    }
    // Callers that look for the lock from here on find none and fail.
    m_lock.store(nullptr, std::memory_order_release);
    delete held;
    return HLIB_OK;
}

// ---- per-thread use

uint32 AudioComponentCollection::beginByThread(IAudioComponentCallback* cb) { return beginByDSPThread(cb, nullptr); }

// Registers the calling thread, or refreshes its registration, and gives it a view of all
// components. A null strategy registers an ordinary thread, and beginByThread() comes through here
// that way. A non-null one also makes the caller the DSP thread.
uint32 AudioComponentCollection::beginByDSPThread(IAudioComponentCallback* cb, IPlayerCommunicationStrategy* strategy) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    PDB::ThreadId const self = PDB::ThreadId::current();
    auto it = m_threads.find(self);
    // A thread that begins again reuses its entry, so it does not count twice against the limit.
    if (it != m_threads.end()) {
        it->second.view = m_components;
        it->second.callback = cb;
    } else {
        // Entries of ended threads are kept and count too: with a limit of 2, a third thread is
        // refused even after one of the first two has ended.
        if (m_threads.size() >= m_maxThreads) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            KESTREL_LOG("[E] AudioComponentCollection::beginByThread() - Couldn't add a thread entry!\n");
            return HLIB_E_FAIL;
        }
        ThreadData data;
        data.view = m_components;
        data.callback = cb;
        it = m_threads.emplace(self, std::move(data)).first;
    }
    // There is one DSP thread at a time; a later registration with a strategy replaces the earlier
    // one.
    if (strategy != nullptr) {
        m_dspThread = self;
        m_dspStrategy = strategy;
    }
    KESTREL_LOG("[i] AudioComponentCollection::beginByThread - Thread[id:%d] begins using AudioComponents.\n",
                callerTaskId());
    for (AudioComponent* c : m_components) {
        (void)c->beginUseByThread();
    }
    // The copied view may hold components already waiting for release, since these stay in
    // m_components until the release completes. The pass ends their use and drops them from the
    // view at once.
    uint32 const r = _updateByThread();
    if (self == m_dspThread) {
        // Runs over the view as the pass left it, so a component just dropped gets no DSP use.
        for (AudioComponent* c : it->second.view) {
            (void)c->beginUseByDSPThread(*m_dspStrategy);
        }
    }
    return r;
}

// Ends the calling thread's use and keeps its entry. The order is DSP use first, then thread use,
// then a pass.
uint32 AudioComponentCollection::endByThread() {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    ThreadData* const entry = _entry();
    // AudioComponent refuses to finalise while a DSP thread uses it, so this use has to end before
    // the pass below can carry out a removal.
    if (entry != nullptr && PDB::ThreadId::current() == m_dspThread) {
        for (AudioComponent* c : entry->view) {
            (void)c->endUseByDSPThread();
        }
    }
    // Emptied first: the pass below must not hand the ending thread anything new.
    if (entry != nullptr) {
        entry->view.clear();
        entry->callback = nullptr;
    }
    for (AudioComponent* c : m_components) {
        (void)c->endUseByThread();
    }
    // The emptied view may have been the last hold on a component, in which case the ending thread
    // itself carries out the waiting resize or removal.
    return _updateByThread();
}

// What a registered thread calls after it has been told of a change. Until it does, components to
// be released stay in its view and their requesters keep waiting.
uint32 AudioComponentCollection::updateByThread() {
    KESTRELMutex const* const held = lock();
    if (held == nullptr || !held->isValid()) {
        return HLIB_E_FAIL;
    }
    // Every event 12 runs this: with nothing pending the pass would change nothing, so the lock
    // is not taken. A request publishes its change before it tells the threads.
    if (m_pending.load(std::memory_order_acquire) == 0) {
        return HLIB_OK;
    }
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    return _updateByThread();
}

// One thread's pass; the caller must hold the lock. It first takes in added components, then drops
// those in m_removal, and completes each one that no view holds any more. With threads A and B
// registered, A's request drops the component from A's view only; B's later pass drops the last
// hold and does the resize or delete on thread B.
uint32 AudioComponentCollection::_updateByThread() {
    ThreadData* const entry = _entry();
    // Only a begun thread takes components in: a thread without an entry or one that has ended
    // would register a use of the component that nothing ever ends.
    bool const adopts = entry != nullptr && entry->callback != nullptr;
    // The index moves on only when nothing was erased, because erasing shifts the next component
    // into position i.
    for (size_t i = 0; i < m_added.size();) {
        AudioComponent* const c = m_added[i];
        if (adopts && !contains(entry->view, c)) {
            entry->view.push_back(c);
            (void)c->beginUseByThread();
        }
        bool everyone = true;
        // An added component leaves the list once every begun thread has it. Ended threads are
        // passed over, since they would keep it there for good; with no begun thread at all it
        // leaves at once.
        for (auto const& t : m_threads) {
            if (t.second.callback != nullptr && !contains(t.second.view, c)) {
                everyone = false;
                break;
            }
        }
        if (everyone) {
            m_added.erase(m_added.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    if (m_removal.empty()) {
        _publishPending();
        return HLIB_OK;
    }
    for (size_t i = 0; i < m_removal.size();) {
        AudioComponent* const c = m_removal[i];
        // A component still being handed out is not released in this pass.
        if (contains(m_added, c)) {
            ++i;
            continue;
        }
        if (entry != nullptr && contains(entry->view, c)) {
            (void)c->endUseByThread();
            eraseFirst(entry->view, c);
        }
        // Some other thread still uses it, so it stays in the list for that thread's pass.
        if (_heldByAnyView(c)) {
            ++i;
            continue;
        }
        // A removal stores no reason; only a resize has an entry in the map.
        RemoveReason reason;
        auto r = m_removeReasons.find(c);
        if (r != m_removeReasons.end()) {
            reason = r->second;
            m_removeReasons.erase(r);
        }
        // Off the list before the work is done: a finished request is recognised by its absence
        // here, and a removal leaves c deleted.
        m_removal.erase(m_removal.begin() + static_cast<std::ptrdiff_t>(i));
        if (reason.resize) {
            _completeResize(c, reason);
        } else {
            _completeRemoval(c);
        }
        // The count goes out before the notification, because a told thread reads it without the
        // lock and would skip its pass on 0.
        _publishPending();
        // After a resize every thread must take the component back, this one too: its own loop
        // over m_added is already over, so it does so in a later pass.
        _notifyAll();
    }
    _publishPending();
    return HLIB_OK;
}

// Stores the number of waiting additions and releases, 2 and 1 giving 3; readers only tell 0 from
// the rest. Must follow every change of the two lists, with the lock held.
void AudioComponentCollection::_publishPending() {
    m_pending.store(static_cast<uint32>(m_added.size() + m_removal.size()), std::memory_order_release);
}

// ---- requests

uint32 AudioComponentCollection::addComponent(char const* name, uint32 majorVersion, uint32 uniqID, uint32 numX,
                                              uint32 numY) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    // An ID stays taken while its removal is pending, because the component leaves m_components
    // only when the removal completes.
    bool present = false;
    for (AudioComponent* c : m_components) {
        present = present || c->uniqID == uniqID;
    }
    for (auto const& t : m_threads) {
        for (AudioComponent* c : t.second.view) {
            present = present || c->uniqID == uniqID;
        }
    }
    if (present) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    AudioComponent* const c = new (std::nothrow) AudioComponent();
    if (c == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    // Runs before the component enters any list, so no thread can see it half built; on failure a
    // plain delete is enough and the component's own error code is returned.
    uint32 const r = c->initialize(name, majorVersion, uniqID, numX, numY);
    if (HLIB_FAILED(r)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        delete c;
        return r;
    }
    // Listed in both: m_components for as long as it exists, m_added until the begun threads have
    // taken it in.
    m_components.push_back(c);
    m_added.push_back(c);
    (void)_updateByThread();
    KESTREL_LOG("[i] AudioComponentCollection::addComponent - Thread[id:%d] requested to add AudioComponent[uid:%d].\n",
                callerTaskId(), static_cast<int>(uniqID));
    // Adding does not wait, so other threads may still lack the component when this call returns.
    _notifyAll();
    return HLIB_OK;
}

// Blocks until every thread has let the component go and the resize has been tried.
uint32 AudioComponentCollection::resizeComponent(uint32 uniqID, uint32 numX, uint32 numY, bool flag) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    RemoveReason reason;
    reason.resize = true;
    reason.numX = numX;
    reason.numY = numY;
    reason.flag = flag;
    AudioComponent* const c = _postRelease(uniqID, &reason);
    if (c == nullptr) {
        return HLIB_E_FAIL;
    }
    KESTREL_LOG("[i] AudioComponentCollection::resizeComponent - Thread[id:%d] requested to resize "
                "AudioComponent[uid:%d].\n",
                callerTaskId(), static_cast<int>(uniqID));
    // The lock must be free during the wait, since the other threads need it for the passes that
    // let the component go.
    locker.release();
    _waitToReleaseComponent(AudioComponentList{c});
    // HLIB_OK does not tell whether the component accepted the new size; a refusal is only logged.
    return HLIB_OK;
}

// Blocks until the other threads have let the component go. The calling thread must not use
// pointers to it afterwards.
uint32 AudioComponentCollection::removeComponent(uint32 uniqID) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    // No reason given means removal.
    AudioComponent* const c = _postRelease(uniqID, nullptr);
    if (c == nullptr) {
        return HLIB_E_FAIL;
    }
    KESTREL_LOG("[i] AudioComponentCollection::removeComponent - Thread[id:%d] requested to remove "
                "AudioComponent[uid:%d].\n",
                callerTaskId(), static_cast<int>(uniqID));
    locker.release();
    _waitToReleaseComponent(AudioComponentList{c});
    return HLIB_OK;
}

// Files a release for one component; the caller holds the lock. The component is looked up in the
// calling thread's view, so a thread that has not begun cannot request anything. Gives null when
// it is not found or its release is already pending.
AudioComponent* AudioComponentCollection::_postRelease(uint32 uniqID, RemoveReason const* reason) {
    AudioComponent* const c = _component(uniqID);
    if (c == nullptr || contains(m_removal, c)) {
        return nullptr;
    }
    // A completion left from an earlier request must not end this one's wait.
    (void)oswrap_ClrFlg(m_flag, ~kCompleted);
    // No longer to be taken in, as when removing all: threads that have not taken it yet never
    // will, and the others let it go in their next pass, the requester in the pass below.
    eraseFirst(m_added, c);
    m_removal.push_back(c);
    // Stored before the pass, which may complete the request right away when no other thread holds
    // the component; without the reason it would be deleted instead of resized.
    if (reason != nullptr && m_removeReasons.find(c) == m_removeReasons.end()) {
        m_removeReasons[c] = *reason;
    }
    (void)_updateByThread();
    _notifyAll();
    // The pass may already have deleted the component, so the result is good only for comparing
    // pointers.
    return c;
}

uint32 AudioComponentCollection::removeComponent() {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    AudioComponentList const request = _postRemoveAll();
    locker.release();
    if (!request.empty()) {
        _waitToReleaseComponent(request);
    }
    return HLIB_OK;
}

// Files a release for every component, with the lock held by the caller, and returns what was
// asked for. The registered threads are told even when there is nothing to remove.
AudioComponentList AudioComponentCollection::_postRemoveAll() {
    if (m_components.empty()) {
        _notifyAll();
        return AudioComponentList();
    }
    (void)oswrap_ClrFlg(m_flag, ~kCompleted);
    // Emptied because the pass skips a component that is still in m_added.
    m_added.clear();
    // Earlier requests are covered by the overwrite, as their components are still in
    // m_components.
    m_removal = m_components;
    // A pending resize becomes a removal like every other component here.
    m_removeReasons.clear();
    (void)m_connections.clearConnections();
    // Copied before the pass, which shrinks m_removal as it completes releases. The copy may then
    // hold pointers to deleted components.
    AudioComponentList const request = m_removal;
    (void)_updateByThread();
    _notifyAll();
    KESTREL_LOG("[i] AudioComponentCollection::removeComponent - Thread[id:%d] requested to remove all "
                "AudioComponents.\n",
                callerTaskId());
    return request;
}

// Waits in slices of 1000 ms and checks the request after each, whether the flag was set or the
// time ran out. There is no overall limit: a thread that holds a component and never updates keeps
// the requester here, with one warning logged per slice.
void AudioComponentCollection::_waitToReleaseComponent(AudioComponentList const& request) {
    for (;;) {
        uint32 const r = oswrap_TwaiFlg(nullptr, m_flag, kCompleted, OSWRAP_TWF_ORW, kWaitSliceMs);
        if (r == OSWRAP_E_TMOUT) {
            KESTREL_LOG("[W] AudioComponentCollection::_waitToReleaseComponent - Too long waiting...\n");
        } else if (r != OSWRAP_E_OK) {
            // Any other result, such as an error on the flag, ends the wait without the request
            // being confirmed.
            return;
        }
        // One bit serves every request: a wake may belong to another one.
        if (_requestDone(request)) {
            return;
        }
    }
}

// Judges by pointer alone, as the components asked about may be gone.
bool AudioComponentCollection::_requestDone(AudioComponentList const& request) const {
    Locker locker(*this);
    if (!locker.ok()) {
        // Without a lock the collection is no longer usable, so the wait must not go on.
        return true;
    }
    for (AudioComponent* c : request) {
        if (!contains(m_removal, c)) {
            return true;
        }
    }
    return false;
}

// Carries out a resize once no view holds c, with the lock held. Port numbers may change with the
// size, so user names and connections are first recorded by text (ID strings, or port names for
// logic), then cleared, and after the resize mapped to the new numbers.
void AudioComponentCollection::_completeResize(AudioComponent* c, RemoveReason const& reason) {
    uint32 const uid = c->uniqID;
    // All four records must be taken before the connections are removed and before resize()
    // rebuilds the port tables and the logic node.
    PortNames const inNames = userPortNames(*c, true);
    PortNames const outNames = userPortNames(*c, false);
    std::vector<ConnectionByPortIDStrings> const audio = _audioConnectionsOf(*c);
    std::vector<ConnectionByPortIDStrings> const logic = _logicConnectionsOf(c->logicComponent);

    (void)m_connections.removeConnectionsRelatedTo(uid);
    clearUserPortNames(*c, true);
    clearUserPortNames(*c, false);
    if (HLIB_FAILED(c->resize(reason.numX, reason.numY, reason.flag))) {
        KESTREL_LOG("[i] AudioComponentCollection::updateByThread - AudioComponent[uid:%d] could not be resized.\n",
                    static_cast<int>(uid));
    } else {
        KESTREL_LOG("[i] AudioComponentCollection::updateByThread - AudioComponent[uid:%d] was resized.\n",
                    static_cast<int>(uid));
    }
    // Restored as far as the ports of the new size allow, also after a failed resize.
    restoreUserPortNames(*c, false, outNames);
    restoreUserPortNames(*c, true, inNames);
    _restoreAudioConnections(*c, audio);
    // Logic connections are made again by port name. One whose port no longer exists cannot be
    // found by its name, and the result is ignored.
    LogicCtrl::LogicComponentCollection& graph = LogicCtrl::LogicComponentCollection::singleton();
    for (ConnectionByPortIDStrings const& k : logic) {
        (void)graph.connectLogicByPortName(k.fromUniqID, k.fromPort, k.toUniqID, k.toPort);
    }
    (void)oswrap_SetFlg(m_flag, kCompleted);
    // Every view dropped the component for the resize, so it is handed out again like a new one. A
    // requester on another thread may already be awake, but its check needs the lock and so comes
    // after this.
    m_added.push_back(c);
}

// Searches the whole collection, unlike _component(), which sees only the calling thread's view.
AudioComponent* AudioComponentCollection::_anyComponent(uint32 uniqID) const {
    for (AudioComponent* c : m_components) {
        if (c->uniqID == uniqID) {
            return c;
        }
    }
    return nullptr;
}

// The other end of each connection is looked up among all components, not in the calling
// thread's view: the thread completing the request may be one that is ending, whose view is
// already empty.
std::vector<AudioComponentCollection::ConnectionByPortIDStrings>
AudioComponentCollection::_audioConnectionsOf(AudioComponent const& c) const {
    // Outgoing connections are recorded first, then incoming ones, each with the ID strings its
    // ports have now.
    std::vector<ConnectionByPortIDStrings> records;
    for (AudioConnection const& k : m_connections.connections()) {
        if (k.fromUniqID != c.uniqID) {
            continue;
        }
        AudioComponent const* const to = _anyComponent(k.toUniqID);
        if (to == nullptr) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            continue;
        }
        records.push_back({c.uniqID, c.getOutPortIDString(k.fromPortNo), k.toUniqID, to->getInPortIDString(k.toPortNo)});
    }
    for (AudioConnection const& k : m_connections.connections()) {
        if (k.toUniqID != c.uniqID) {
            continue;
        }
        AudioComponent const* const from = _anyComponent(k.fromUniqID);
        if (from == nullptr) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            continue;
        }
        records.push_back(
            {k.fromUniqID, from->getOutPortIDString(k.fromPortNo), c.uniqID, c.getInPortIDString(k.toPortNo)});
    }
    return records;
}

std::vector<AudioComponentCollection::ConnectionByPortIDStrings>
AudioComponentCollection::_logicConnectionsOf(LogicCtrl::ILogicComponent const& node) {
    std::vector<ConnectionByPortIDStrings> records;
    for (uint32 i = 0; i < node.logicInputPortNum(); ++i) {
        // An input has at most one predecessor; a null component means that it is not connected.
        // An output, below, can feed several inputs.
        LogicCtrl::Connection const& prev = node.prevLogicComponent(i);
        if (prev.component != nullptr) {
            records.push_back({prev.component->uniqID(), prev.component->logicOutputPortInfo(prev.port).name,
                               node.uniqID(), node.logicInputPortInfo(i).name});
        }
    }
    for (uint32 j = 0; j < node.logicOutputPortNum(); ++j) {
        for (LogicCtrl::Connection const& next : node.nextLogicComponents(j)) {
            if (next.component != nullptr) {
                records.push_back({node.uniqID(), node.logicOutputPortInfo(j).name, next.component->uniqID(),
                                   next.component->logicInputPortInfo(next.port).name});
            }
        }
    }
    return records;
}

// Turns the recorded ID strings back into port numbers and adds those connections whose two ports
// still exist.
void AudioComponentCollection::_restoreAudioConnections(AudioComponent const& c,
                                                        std::vector<ConnectionByPortIDStrings> const& records) {
    for (ConnectionByPortIDStrings const& k : records) {
        // True when c is the receiving end, so that the other component is the sender.
        bool const entering = k.toUniqID == c.uniqID;
        // The other end must still have its port; c only keeps the ports of its new size.
        AudioComponent const* const other = _anyComponent(entering ? k.fromUniqID : k.toUniqID);
        if (other == nullptr) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            continue;
        }
        uint32 const otherPort =
            entering ? other->getOutPortNoByIDString(k.fromPort) : other->getInPortNoByIDString(k.toPort);
        // A look-up that fails gives the port count. The other component was not resized here, so
        // a missing port is unexpected and is reported.
        if (otherPort >= (entering ? other->numOutPort : other->numInPort)) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            continue;
        }
        uint32 const ownPort = entering ? c.getInPortNoByIDString(k.toPort) : c.getOutPortNoByIDString(k.fromPort);
        // Expected after shrinking, hence dropped without a report: if c now has 2 outputs, the ID
        // of its former port 3 gives 2, and 2 >= 2 skips the connection.
        if (ownPort >= (entering ? c.numInPort : c.numOutPort)) {
            continue;
        }
        // Goes to the connection table directly; _addConnection() looks in the calling thread's
        // view, which no longer holds c.
        if (entering) {
            (void)m_connections.addConnection(k.fromUniqID, otherPort, c.uniqID, ownPort);
        } else {
            (void)m_connections.addConnection(c.uniqID, ownPort, k.toUniqID, otherPort);
        }
    }
}

// Runs once no view holds c, with the lock held. The ID is copied first because the connection
// clean-up and the log line need it, the latter after the delete.
void AudioComponentCollection::_completeRemoval(AudioComponent* c) {
    uint32 const uid = c->uniqID;
    (void)m_connections.removeConnectionsRelatedTo(uid);
    // From here on the ID can be used for a new component.
    eraseFirst(m_components, c);
    delete c;
    KESTREL_LOG("[i] AudioComponentCollection::updateByThread - AudioComponent[uid:%d] was removed.\n",
                static_cast<int>(uid));
    (void)oswrap_SetFlg(m_flag, kCompleted);
}

// ---- queries

uint32 AudioComponentCollection::componentNum() const {
    // Counts the whole collection, including components waiting for release, so it can differ from
    // the length of componentList().
    Locker locker(*this);
    return locker.ok() ? static_cast<uint32>(m_components.size()) : 0;
}

// Can be true while component() still gives null, namely when the calling thread has not taken the
// component in or has already let it go.
bool AudioComponentCollection::hasComponent(uint32 uniqID) const {
    Locker locker(*this);
    return locker.ok() && _anyComponent(uniqID) != nullptr;
}

// Looks at the lock object without taking it.
bool AudioComponentCollection::isInitialized() const {
    KESTRELMutex const* const held = lock();
    return held != nullptr && held->isValid();
}

// The reference is to the calling thread's own view and outlives the lock taken here. That
// thread's passes change the list, so it must not run one while iterating.
AudioComponentList const& AudioComponentCollection::componentList() const {
    Locker locker(*this);
    return locker.ok() ? _view() : gDummy;
}

// Finds what the calling thread has taken in. The pointer can be used until that thread's next
// pass, which may let the component go.
AudioComponent* AudioComponentCollection::component(uint32 uniqID) const {
    Locker locker(*this);
    return locker.ok() ? _component(uniqID) : nullptr;
}

bool AudioComponentCollection::isMember(IAudioComponentCallback const* cb) const {
    Locker locker(*this);
    // Null is refused because it marks the entries of ended threads and would match them.
    if (!locker.ok() || cb == nullptr) {
        return false;
    }
    for (auto const& t : m_threads) {
        if (t.second.callback == cb) {
            return true;
        }
    }
    return false;
}

// Counts begun threads: three entries of which one has ended give 2.
uint32 AudioComponentCollection::memberCount() const {
    Locker locker(*this);
    if (!locker.ok()) {
        return 0;
    }
    uint32 n = 0;
    for (auto const& t : m_threads) {
        n += t.second.callback != nullptr ? 1 : 0;
    }
    return n;
}

// Null for a thread that never began. One that has ended still has its entry, with an empty view
// and a null callback.
AudioComponentCollection::ThreadData* AudioComponentCollection::_entry() {
    auto it = m_threads.find(PDB::ThreadId::current());
    return it != m_threads.end() ? &it->second : nullptr;
}

AudioComponentCollection::ThreadData const* AudioComponentCollection::_entry() const {
    auto it = m_threads.find(PDB::ThreadId::current());
    return it != m_threads.end() ? &it->second : nullptr;
}

AudioComponentList const& AudioComponentCollection::_view() const {
    ThreadData const* const entry = _entry();
    return entry != nullptr ? entry->view : gDummy;
}

// The first match is enough, as addComponent() refuses an ID that is already in use.
AudioComponent* AudioComponentCollection::_component(uint32 uniqID) const {
    for (AudioComponent* c : _view()) {
        if (c->uniqID == uniqID) {
            return c;
        }
    }
    return nullptr;
}

// Threads that have ended hold nothing up, since their views were emptied.
bool AudioComponentCollection::_heldByAnyView(AudioComponent const* c) const {
    for (auto const& t : m_threads) {
        if (contains(t.second.view, c)) {
            return true;
        }
    }
    return false;
}

// Calls every begun thread's callback, including the calling thread's own. Wake-ups the callbacks
// cause are collected and delivered later.
void AudioComponentCollection::_notifyAll() {
    {
        // Told under the lock, woken after it: a thread woken now would only block on the lock.
        TMS::HeldWakeups const held;
        for (auto const& t : m_threads) {
            if (t.second.callback != nullptr) {
                (void)t.second.callback->rawCallbackChangeAudioComponentConfig();
            }
        }
    }
    // While this thread still holds a Locker, the outermost release() does the delivery instead.
    if (tLockDepth == 0) {
        TMS::deliverHeldWakeups();
    }
}

// ---- audio connections

uint32 AudioComponentCollection::_addConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID,
                                                uint32 toPortNo, bool breakOnMissing) {
    // Both ends must be in the calling thread's view; breakOnMissing decides whether a missing one
    // is reported with a debug break.
    AudioComponent* const from = _component(fromUniqID);
    AudioComponent* const to = _component(toUniqID);
    if (from == nullptr || to == nullptr) {
        if (breakOnMissing) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        }
        return HLIB_E_FAIL;
    }
    // Valid ports run from 0 to the count less 1. This also catches an ID string that was not
    // found: with 2 outputs the look-up gives 2, and 2 >= 2 fails.
    if (fromPortNo >= from->numOutPort || toPortNo >= to->numInPort) {
        return HLIB_E_FAIL;
    }
    return m_connections.addConnection(fromUniqID, fromPortNo, toUniqID, toPortNo);
}

uint32 AudioComponentCollection::addConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID,
                                               uint32 toPortNo) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    return _addConnection(fromUniqID, fromPortNo, toUniqID, toPortNo, true);
}

uint32 AudioComponentCollection::addConnectionByPortIDString(uint32 fromUniqID, std::string const& fromPortID,
                                                             uint32 toUniqID, std::string const& toPortID) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    AudioComponent* const from = _component(fromUniqID);
    AudioComponent* const to = _component(toUniqID);
    if (from == nullptr || to == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    return _addConnection(fromUniqID, from->getOutPortNoByIDString(fromPortID), toUniqID,
                          to->getInPortNoByIDString(toPortID), true);
}

uint32 AudioComponentCollection::removeConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID,
                                                  uint32 toPortNo) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    // Asks the connection table alone, so neither component needs to be in the calling thread's
    // view.
    return m_connections.removeConnection(fromUniqID, fromPortNo, toUniqID, toPortNo);
}

uint32 AudioComponentCollection::removeConnectionByPortIDString(uint32 fromUniqID, std::string const& fromPortID,
                                                                uint32 toUniqID, std::string const& toPortID) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    // Here the components are needed, because the ID strings can only be turned into port numbers
    // by their port tables.
    AudioComponent* const from = _component(fromUniqID);
    AudioComponent* const to = _component(toUniqID);
    if (from == nullptr || to == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    // An unknown ID string gives the port count, a number that _addConnection() never lets into
    // the table.
    return m_connections.removeConnection(fromUniqID, from->getOutPortNoByIDString(fromPortID), toUniqID,
                                          to->getInPortNoByIDString(toPortID));
}

uint32 AudioComponentCollection::removeConnectionsRelatedTo(uint32 uniqID) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    return m_connections.removeConnectionsRelatedTo(uniqID);
}

uint32 AudioComponentCollection::getConnections(std::vector<AudioConnection>& connections) const {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    return m_connections.getConnections(connections);
}

uint32 AudioComponentCollection::clearConnections() {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    // Audio connections only; logic connections live in the logic graph and stay.
    return m_connections.clearConnections();
}

// The connection table is scanned by number, with no check that the component or port exists.
// False is also the answer without a lock.
bool AudioComponentCollection::existConnectionFrom(uint32 uniqID, uint32 portNo) const {
    Locker locker(*this);
    if (!locker.ok()) {
        return false;
    }
    for (AudioConnection const& k : m_connections.connections()) {
        if (k.fromUniqID == uniqID && k.fromPortNo == portNo) {
            return true;
        }
    }
    return false;
}

bool AudioComponentCollection::existConnectionTo(uint32 uniqID, uint32 portNo) const {
    Locker locker(*this);
    if (!locker.ok()) {
        return false;
    }
    for (AudioConnection const& k : m_connections.connections()) {
        if (k.toUniqID == uniqID && k.toPortNo == portNo) {
            return true;
        }
    }
    return false;
}

// ---- logic connections

namespace {

// Reports a failure of the logic graph and reduces it to HLIB_E_FAIL. The line is passed in so
// that the debug break names the calling operation instead of this helper.
uint32 logicResult(uint32 r, unsigned line) {
    if (HLIB_FAILED(r)) {
        (void)hlib_cfg_dbgbrk(kSource, line);
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

} // namespace

uint32 AudioComponentCollection::addLogicConnection(uint32 fromId, uint32 fromPort, uint32 toId, uint32 toPort) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    // The graph does the checking of IDs and ports; the calling thread's view plays no part. The
    // collection's lock is held so that no resize or removal completes on another thread
    // meanwhile.
    return logicResult(LogicCtrl::LogicComponentCollection::singleton().connectLogic(fromId, fromPort, toId, toPort),
                       __LINE__);
}

uint32 AudioComponentCollection::addLogicConnectionByPortName(uint32 fromId, std::string const& fromPortName,
                                                              uint32 toId, std::string const& toPortName) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    return logicResult(
        LogicCtrl::LogicComponentCollection::singleton().connectLogicByPortName(fromId, fromPortName, toId, toPortName),
        __LINE__);
}

uint32 AudioComponentCollection::removeLogicConnection(uint32 fromId, uint32 fromPort, uint32 toId, uint32 toPort) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    return logicResult(
        LogicCtrl::LogicComponentCollection::singleton().disconnectLogic(fromId, fromPort, toId, toPort), __LINE__);
}

uint32 AudioComponentCollection::removeLogicConnectionByPortName(uint32 fromId, std::string const& fromPortName,
                                                                 uint32 toId, std::string const& toPortName) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    return logicResult(LogicCtrl::LogicComponentCollection::singleton().disconnectLogicByPortName(
                           fromId, fromPortName, toId, toPortName),
                       __LINE__);
}

uint32 AudioComponentCollection::removeLogicConnectionsRelatedTo(uint32 id) {
    Locker locker(*this);
    if (!locker.ok()) {
        return HLIB_E_FAIL;
    }
    // Concerns the logic graph alone; removeConnectionsRelatedTo() is the counterpart for audio
    // connections.
    return logicResult(LogicCtrl::LogicComponentCollection::singleton().disconnectLogicRelatedTo(id), __LINE__);
}

} // namespace KESTREL
