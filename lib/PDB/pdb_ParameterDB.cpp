/*
 * Holds the components in numbered slots and puts one lock in front of every access to them. A
 * call by index goes straight to a slot; a call by AddressId first goes through resolve, which
 * reuses the indexes cached in the id or looks them up again. Empty or unknown slots are answered
 * by the null component, so no path meets a null pointer. Methods ending in Locked, and those
 * starting with _get, expect the caller to hold the lock. Adding, removing, resizing and importing
 * change the layout epoch and then tell subscribing threads, still under the write lock.
 */
#include "pdb_ParameterDB.h"

#include "hlib_cfg.h"
#include "hlib_strntol.h"
#include "pdb_ByteOrder.h"
#include "pdb_Component.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_ComponentNULL.h"
#include "pdb_Defs.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace PDB {

using detail::getBE32;
using detail::putBE32;

namespace {

const char kSrc[] = "lib/PDB/pdb_ParameterDB";
// The first four bytes of an image; importBinary refuses data that starts otherwise.
const char kImageMagic[4] = {'#', 'C', 'T', '1'};
// Magic, tag and record count, four bytes each; the table of record offsets follows.
constexpr uint32 kImageHeaderSize = 12;
// Stands for no index and, in RecallLocks, for a lock not tried yet. As an index it lies beyond
// the slots, so _getComponent answers it with the null component.
constexpr uint32 kNone = 0xFFFFFFFFu;

bool sameValue(HVariant const& a, HVariant const& b) {
    // Types are compared first, so that values equal in number but of different type count as
    // different descriptions.
    if (a.getType() != b.getType()) {
        return false;
    }
    switch (a.getType()) {
        case HVariant::INVALID:
            return true;
        case HVariant::FLT: {
            // By the bits, so a NaN equals itself.
            float const fa = a.toFloat(), fb = b.toFloat();
            // Comparing bits also keeps 0.0 and -0.0 apart.
            return std::memcmp(&fa, &fb, sizeof fa) == 0;
        }
        default:
            return a == b;
    }
}

// Every field the same, values also of the same type.
bool sameDescription(ParameterInfo const& a, ParameterInfo const& b) {
    // retainedInfo hands out an older copy when this says yes, so a field left out here would let
    // a caller read another description's value for it. A field added to ParameterInfo belongs in
    // this list. The integers come first, and a difference there spares the string comparisons.
    return a.addressHash() == b.addressHash() && a.type() == b.type() && a.xSize() == b.xSize() &&
           a.ySize() == b.ySize() && a.itemSize() == b.itemSize() && a.patternX() == b.patternX() &&
           a.patternY() == b.patternY() && a.attr().attrFlags() == b.attr().attrFlags() &&
           a.attr().userFlags() == b.attr().userFlags() && a.scaling() == b.scaling() && a.name() == b.name() &&
           a.commentX() == b.commentX() && a.commentY() == b.commentY() && a.unit() == b.unit() &&
           a.paramKind() == b.paramKind() && a.defaultUI() == b.defaultUI() &&
           sameValue(a.minValue(), b.minValue()) && sameValue(a.maxValue(), b.maxValue()) &&
           sameValue(a.defaultValue(), b.defaultValue()) && sameValue(a.nominalValue(), b.nominalValue()) &&
           sameValue(a.stepValue(), b.stepValue());
}

// One counter serves all databases, so an epoch is not shared by two of them. A database created
// at the address of a destroyed one therefore does not match the old one's memo entries in
// retainedInfo. Counting starts at 1 because 0 marks an unused entry there.
uint64 nextLayoutEpoch() {
    static std::atomic<uint64> source(1);
    return source.fetch_add(1, std::memory_order_relaxed);
}

// The answer of a typed read whose lock was refused: zero of the type, factor 255 and PDB_E_STATE.
// Both pointers may be null. Since 0 or false is also an ordinary value, only result tells the
// caller of the refusal.
template <typename T> T readRefused(unsigned char* factor, unsigned int* result) {
    if (factor != nullptr) {
        *factor = 255;
    }
    if (result != nullptr) {
        *result = PDB_E_STATE;
    }
    return T();
}

// The two locks of a recall, taken in one order whatever the direction.
class RecallLocks {
public:
    // Both codes start as kNone, and the second lock is tried only when the first was taken. The
    // destructor can thus tell which locks it has to give back, and a half-taken pair does not
    // outlive the object.
    RecallLocks(IMutex& receiver, IMutex const& source, bool sourceFirst)
        : m_receiver(receiver), m_source(source), m_write(kNone), m_read(kNone) {
        if (sourceFirst) {
            m_read = m_source.readLock();
            if (!HLIB_FAILED(m_read)) {
                m_write = m_receiver.writeLock();
            }
        } else {
            m_write = m_receiver.writeLock();
            if (!HLIB_FAILED(m_write)) {
                m_read = m_source.readLock();
            }
        }
    }
    ~RecallLocks() {
        // Only a lock that was tried and granted is released; unlocking one that was refused would
        // upset the count of another holder.
        if (m_read != kNone && !HLIB_FAILED(m_read)) {
            (void)m_source.readUnlock();
        }
        if (m_write != kNone && !HLIB_FAILED(m_write)) {
            (void)m_receiver.writeUnlock();
        }
    }
    // A copy would release the same two locks a second time.
    RecallLocks(RecallLocks const&) = delete;
    RecallLocks& operator=(RecallLocks const&) = delete;

    bool isLocked() const {
        // The caller tests this before touching either database, as one lock alone covers only
        // half of a recall.
        return m_write != kNone && !HLIB_FAILED(m_write) && m_read != kNone && !HLIB_FAILED(m_read);
    }

private:
    IMutex& m_receiver;
    IMutex const& m_source;
    // The codes the lock calls returned, kept for isLocked and the destructor.
    uint32 m_write;
    uint32 m_read;
};

} // namespace

// ---- RefThreadList

uint32 ParameterDB::RefThreadList::addRef(ThreadId const& thread) {
    // A thread is listed once however often it asks, so a single release undoes any number of uses
    // by that thread.
    for (ThreadId const& t : m_threads) {
        if (t == thread) {
            return PDB_OK;
        }
    }
    m_threads.push_back(thread);
    return PDB_OK;
}

uint32 ParameterDB::RefThreadList::release(ThreadId const& thread, bool& empty) {
    // Removing a thread that is not listed does nothing, and empty then still reports on the list:
    // a component nobody ever used comes back as empty.
    m_threads.remove(thread);
    empty = m_threads.empty();
    return PDB_OK;
}

// ---- lifecycle

ParameterDB::ParameterDB()
    : m_lock(&NullMutex::getNullObject()), m_instanceId(0), m_imageTag(0), m_linkSuppressed(false),
      m_recallDepth(0), m_layoutEpoch(nextLayoutEpoch()) {}

// Makes every memo entry of retainedInfo for this database stale. Whatever changes a parameter
// description or the meaning of an index has to call it. Relaxed order is enough for the number
// itself, because the data it speaks for is guarded by the database lock.
void ParameterDB::layoutChanged() { m_layoutEpoch.store(nextLayoutEpoch(), std::memory_order_relaxed); }

ParameterDB::~ParameterDB() {
    // clear refuses while another thread owns the database or a component is in use, so its result
    // does not decide whether the memory is freed.
    if (isValid()) {
        (void)clear();
    }
    // Whatever clear refused is freed all the same.
    clearLocked(true);
}

uint32 ParameterDB::initialize(unsigned int instanceId, char const* name, IMutex* lock) {
    // Held on the lock in force now; the new lock is never unlocked here.
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    // Checked before any field is changed, so a name that is too long leaves the lock, owner and
    // contents as they were.
    if (name != nullptr && std::strlen(name) > kMaxNameLength) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    // Without a lock from the caller the database runs on the null mutex.
    m_lock = lock != nullptr ? lock : &NullMutex::getNullObject();
    // The calling thread becomes the owner, the only one clear and finalize accept.
    m_owner = ThreadId::current();
    if (anyComponentUsed()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_INUSE;
    }
    m_instanceId = instanceId;
    // A null name is stored as an empty one.
    m_name = name != nullptr ? name : "";
    clearLocked(true);
    return PDB_OK;
}

uint32 ParameterDB::readLock() const {
    return m_lock->readLock();
}

uint32 ParameterDB::readUnlock() const {
    return m_lock->readUnlock();
}

uint32 ParameterDB::writeLock() {
    return m_lock->writeLock();
}

uint32 ParameterDB::writeUnlock() {
    return m_lock->writeUnlock();
}

uint32 ParameterDB::finalize() {
    return clear();
}

uint32 ParameterDB::clear() {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    // Only the thread that called initialize may clear, and only when no thread is listed as a
    // user of a component; both refusals leave everything in place.
    if (!m_owner.isCurrent()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_INUSE;
    }
    if (anyComponentUsed()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_INUSE;
    }
    clearLocked(true);
    return PDB_OK;
}

bool ParameterDB::isValid() const {
    // The owner is set by initialize and not reset by clear, so a cleared or finalized database
    // still counts as valid.
    return !m_owner.isNone();
}

// Deletes all components without asking who uses them; callers check that first, the destructor
// excepted. The descriptions kept by retainedInfo are not touched, so references handed out
// earlier outlive the components.
void ParameterDB::clearLocked(bool withSubscriptions) {
    layoutChanged();
    m_imageTag = 0;
    for (Component* component : m_components) {
        // Deleting null is harmless, so empty slots need no test.
        delete component;
    }
    // m_users runs parallel to m_components, slot by slot, and has to be emptied with it.
    m_components.clear();
    m_users.clear();
    m_componentMap.clear();
    m_usedIds.clear();
    if (withSubscriptions) {
        m_subscriptions.clear();
        m_subscribeThreads.clear();
        m_setCallbacks.clear();
    } else {
        // A rebuild keeps the subscriptions and their flag indexes, but the threads' component
        // lists name components that are gone. addComponentLocked fills them again.
        for (auto& entry : m_subscribeThreads) {
            (void)entry.second.clearComponentList();
        }
    }
    m_manualCallbackThreads.clear();
}

bool ParameterDB::anyComponentUsed() const {
    // Empty slots have an empty user list and so do not count.
    for (RefThreadList const& users : m_users) {
        if (users.refCount() != 0) {
            return true;
        }
    }
    return false;
}

// Runs the callbacks while the caller still holds the write lock. A callback that reads the
// database from the same thread therefore depends on the lock allowing that. Results are ignored,
// so one subscriber cannot stop the others from being told.
void ParameterDB::notifyConfigChanged() {
    for (auto& entry : m_subscribeThreads) {
        if (entry.second.callback != nullptr) {
            (void)entry.second.callback->rawCallbackChangePDBConfig();
        }
    }
}

// ---- components

UniqId ParameterDB::makeNewId() const {
    MutexReadLocker guard(*m_lock);
    for (;;) {
        // Draws until a number is neither kNone nor in use. The id is not reserved here: it enters
        // m_usedIds only when addComponentLocked stores a component under it, so a second call
        // before that may give the same one.
        uint32 const v = static_cast<uint32>(std::rand());
        if (v == kNone) {
            continue;
        }
        bool used = false;
        for (UniqId const& id : m_usedIds) {
            if (id.value() == v) {
                used = true;
                break;
            }
        }
        if (!used) {
            return UniqId(v);
        }
    }
}

// Places a component in a slot, ties it to the existing subscriptions and lists it as new for
// every subscribing thread. Needs the write lock. Notifying is left to the caller, so that an
// import of many components notifies once.
uint32 ParameterDB::addComponentLocked(ComponentInfo const& type) {
    layoutChanged();
    UniqId const uid = type.uniqId();
    // A UniqId names one component; a second one under the same id is refused before anything is
    // allocated.
    if (m_componentMap.count(uid) != 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    // The first empty slot is reused, and otherwise one is appended. With slots A, empty, C the
    // new component takes index 1 while A and C keep 0 and 2.
    uint32 c = static_cast<uint32>(m_components.size());
    for (uint32 i = 0; i < m_components.size(); ++i) {
        if (m_components[i] == nullptr) {
            c = i;
            break;
        }
    }
    Component* component = new (std::nothrow) Component();
    if (component == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOMEM;
    }
    if (c < m_components.size()) {
        m_components[c] = component;
        (void)m_users[c].clear();
    } else {
        m_components.push_back(component);
        m_users.emplace_back();
    }
    // The component's records read their UniqId back through the slot.
    m_componentMap[uid] = c;
    if (HLIB_FAILED(component->initialize(*this, c, type, static_cast<IComponentCallback*>(this), 0))) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        (void)removeComponentLocked(c);
        return PDB_E_BADDATA;
    }
    // One dirty flag set for each subscription made so far; later ones are added by addDirtyFlag.
    // The sets have to exist before their attributes are set in the loop below.
    uint32 const r = component->resizeDirtyFlag(static_cast<uint32>(m_subscriptions.size()));
    if (HLIB_FAILED(r)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        (void)removeComponentLocked(c);
        return r;
    }
    for (auto const& entry : m_subscriptions) {
        (void)component->setSubscribeAttr(static_cast<int>(entry.second.flagIndex), entry.second.attr);
    }
    // Only valid ids are listed as used, and each once, since removal and makeNewId go by this
    // list.
    if (uid.isValid()) {
        bool listed = false;
        for (UniqId const& id : m_usedIds) {
            listed = listed || id == uid;
        }
        if (!listed) {
            m_usedIds.push_back(uid);
        }
    }
    for (auto& entry : m_subscribeThreads) {
        // Each thread keeps its own list and strikes the component off when it calls useComponent.
        entry.second.newComponents.push_back(uid);
    }
    return PDB_OK;
}

// Empties a slot without looking at its users; callers have made sure there are none or that the
// component is half built. The slot itself stays, because erasing it would shift the index of
// every later component.
uint32 ParameterDB::removeComponentLocked(uint32 c) {
    if (c >= m_components.size()) {
        return PDB_E_ARG;
    }
    layoutChanged();
    Component* component = m_components[c];
    UniqId uid;
    bool found = false;
    // The map leads from id to slot, so the id is found by searching for the slot. It is copied
    // out because the erase below destroys the entry it came from.
    for (auto const& entry : m_componentMap) {
        if (entry.second == c) {
            uid = entry.first;
            found = true;
            break;
        }
    }
    if (found) {
        m_usedIds.remove(uid);
        m_componentMap.erase(uid);
    }
    delete component;
    m_components[c] = nullptr;
    (void)m_users[c].clear();
    return PDB_OK;
}

// Builds the component from a registered type: the repository's description is copied, then given
// the id, sizes and generation, and only then added. Subscribers are notified once the component
// is complete.
uint32 ParameterDB::addComponent(UniqId const& uid, char const* typeName, unsigned int version,
                                 unsigned int xSize, unsigned int ySize, short generation) {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    // A negative generation is refused along with a missing type name.
    if (typeName == nullptr || generation < 0) {
        return PDB_E_ARG;
    }
    ComponentInfo type(getComponentInfoRepository().getComponentInfo(typeName, version));
    if (!type.isValid()) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] %d:%s %d %d Component not found.\n", int(uid.value()), typeName,
                               int(xSize), int(ySize));
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOTREGISTERED;
    }
    (void)type.setUniqId(uid);
    uint32 r = type.resize(xSize, ySize, generation);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = addComponentLocked(type);
    if (HLIB_FAILED(r)) {
        return r;
    }
    notifyConfigChanged();
    return PDB_OK;
}

uint32 ParameterDB::addComponent(UniqId const& uid, ComponentInfo const& type) {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    if (!type.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    // Works on a copy, as the id is written into it and the caller's type is const.
    ComponentInfo copy(type);
    (void)copy.setUniqId(uid);
    uint32 r = copy.resize(0, 0, 0);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = addComponentLocked(copy);
    if (!HLIB_FAILED(r)) {
        notifyConfigChanged();
    }
    return r;
}

// Removes an unused component at once. One in use is only put on the removing list of each
// subscribing thread; it goes when its last user calls releaseComponent with remove set.
uint32 ParameterDB::reqRemoveComponent(UniqId const& uid) {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    uint32 const c = componentIndexLocked(uid);
    if (c != kNone && m_users[c].refCount() != 0) {
        for (auto& entry : m_subscribeThreads) {
            std::list<UniqId>& removing = entry.second.removingComponents;
            bool listed = false;
            for (UniqId const& id : removing) {
                listed = listed || id == uid;
            }
            // A repeated request does not list the component twice, since releaseComponent strikes
            // off only one entry.
            if (!listed) {
                removing.push_back(uid);
            }
        }
    } else if (c == kNone) {
        return PDB_E_ARG;
    } else {
        (void)removeComponentLocked(c);
    }
    // Sent for both outcomes, so that subscribers learn either that the component is gone or that
    // they are asked to let go of it.
    notifyConfigChanged();
    return PDB_OK;
}

// Marks the calling thread as a user, which keeps reqRemoveComponent, clear, and an import that
// rebuilds from deleting the component. It also confirms the component by taking it off the
// thread's new list. Repeating the call adds nothing.
uint32 ParameterDB::useComponent(UniqId const& uid) {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    uint32 const c = componentIndexLocked(uid);
    if (c == kNone) {
        return PDB_E_ARG;
    }
    ThreadId const self = ThreadId::current();
    (void)m_users[c].addRef(self);
    auto it = m_subscribeThreads.find(self);
    if (it != m_subscribeThreads.end()) {
        std::list<UniqId>& fresh = it->second.newComponents;
        for (auto i = fresh.begin(); i != fresh.end(); ++i) {
            if (*i == uid) {
                fresh.erase(i);
                break;
            }
        }
    }
    return PDB_OK;
}

// The same for every present component, with the thread's new list emptied in one go.
uint32 ParameterDB::useComponent() {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    ThreadId const self = ThreadId::current();
    for (uint32 c = 0; c < m_components.size(); ++c) {
        if (m_components[c] != nullptr) {
            (void)m_users[c].addRef(self);
        }
    }
    auto it = m_subscribeThreads.find(self);
    if (it != m_subscribeThreads.end()) {
        it->second.newComponents.clear();
    }
    return PDB_OK;
}

// Ends the calling thread's use, whatever the number of useComponent calls, and takes the
// component off its removing list. With remove set the component is deleted once no thread uses
// it, even if no removal was requested.
uint32 ParameterDB::releaseComponent(UniqId const& uid, bool remove) {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    uint32 const c = componentIndexLocked(uid);
    if (c == kNone) {
        return PDB_E_ARG;
    }
    ThreadId const self = ThreadId::current();
    auto it = m_subscribeThreads.find(self);
    if (it != m_subscribeThreads.end()) {
        std::list<UniqId>& removing = it->second.removingComponents;
        for (auto i = removing.begin(); i != removing.end(); ++i) {
            if (*i == uid) {
                removing.erase(i);
                break;
            }
        }
    }
    bool empty = false;
    (void)m_users[c].release(self, empty);
    if (empty && remove) {
        return removeComponentLocked(c);
    }
    return PDB_OK;
}

uint32 ParameterDB::releaseComponent(bool remove) {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    ThreadId const self = ThreadId::current();
    auto it = m_subscribeThreads.find(self);
    if (it != m_subscribeThreads.end()) {
        it->second.removingComponents.clear();
    }
    uint32 r = PDB_OK;
    // A copy, because removeComponentLocked erases from m_componentMap while this loop runs.
    std::map<UniqId, uint32> const present(m_componentMap);
    for (auto const& entry : present) {
        bool empty = false;
        (void)m_users[entry.second].release(self, empty);
        // Also true for components no thread had in use: with remove set they are deleted as well,
        // not only those this thread held.
        if (empty && remove) {
            r |= removeComponentLocked(entry.second);
        }
    }
    return r;
}

bool ParameterDB::isComponentUsed(UniqId const& uid) const {
    MutexReadLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return false;
    }
    uint32 const c = componentIndexLocked(uid);
    return c != kNone && m_users[c].refCount() != 0;
}

bool ParameterDB::isComponentUsed() const {
    MutexReadLocker guard(*m_lock);
    return guard.isLocked() && anyComponentUsed();
}

uint32 ParameterDB::newComponentList(std::list<UniqId>& out) const {
    MutexReadLocker guard(*m_lock);
    out.clear();
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    // The lists belong to the calling thread. One that made no subscription gets an empty list and
    // PDB_OK.
    auto it = m_subscribeThreads.find(ThreadId::current());
    if (it != m_subscribeThreads.end()) {
        out = it->second.newComponents;
    }
    return PDB_OK;
}

uint32 ParameterDB::removingComponentList(std::list<UniqId>& out) const {
    MutexReadLocker guard(*m_lock);
    out.clear();
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    // Components this thread is asked to release; an entry stays until releaseComponent takes it
    // off.
    auto it = m_subscribeThreads.find(ThreadId::current());
    if (it != m_subscribeThreads.end()) {
        out = it->second.removingComponents;
    }
    return PDB_OK;
}

// ---- look-ups

uint32 ParameterDB::componentIndexLocked(UniqId const& uid) const {
    // The number of the slot, or kNone, which callers may pass on to _getComponent unchecked.
    auto it = m_componentMap.find(uid);
    return it != m_componentMap.end() ? it->second : kNone;
}

uint32 ParameterDB::getComponentIndex(UniqId const& uid) const {
    MutexReadLocker guard(*m_lock);
    return guard.isLocked() ? componentIndexLocked(uid) : kNone;
}

uint32 ParameterDB::getAddressIndex(UniqId const& uid, char const* address) const {
    MutexReadLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return kNone;
    }
    uint32 const c = componentIndexLocked(uid);
    // An unknown component gives kNone without asking for the address.
    return c != kNone ? _getComponent(c).addressIndex(address) : kNone;
}

uint32 ParameterDB::componentNum() const {
    MutexReadLocker guard(*m_lock);
    // Counts components, not slots: with slots A, empty, C this is 2 while componentIndexNum gives
    // 3. A loop over indexes has to run to the latter.
    return guard.isLocked() ? static_cast<uint32>(m_componentMap.size()) : 0;
}

uint32 ParameterDB::componentIndexNum() const {
    MutexReadLocker guard(*m_lock);
    return guard.isLocked() ? static_cast<uint32>(m_components.size()) : 0;
}

// Takes no lock, so the reference is good only while the caller holds one. An index beyond the
// slots, kNone included, and an empty slot both give the null component.
IComponent& ParameterDB::_getComponent(unsigned int c) {
    if (c < m_components.size() && m_components[c] != nullptr) {
        return *m_components[c];
    }
    return ComponentNULL::getNullObject();
}

IComponent const& ParameterDB::_getComponent(unsigned int c) const {
    if (c < m_components.size() && m_components[c] != nullptr) {
        return *m_components[c];
    }
    return ComponentNULL::getNullObject();
}

// Builds an id from names and, when the component is present, stores the indexes and the
// generation with it so that resolve can skip the look-up. For an absent component the id stays
// uncached and is looked up when it is used.
AddressId ParameterDB::makeAddressId(uint32 c, UniqId const& uid, char const* address) const {
    AddressId id(m_name.c_str(), uid, address);
    if (c != kNone) {
        ComponentInfo const& info = _getComponent(c).componentInfo();
        (void)id.updateCache(m_instanceId, c, info.generation(), info.addressIndex(address));
    }
    return id;
}

AddressId ParameterDB::getAddressId(UniqId const& uid, char const* address) const {
    MutexReadLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return AddressId();
    }
    return makeAddressId(componentIndexLocked(uid), uid, address);
}

AddressId ParameterDB::getAddressId(unsigned int c, unsigned int a) const {
    MutexReadLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return AddressId();
    }
    IComponent const& component = _getComponent(c);
    ComponentInfo const& info = component.componentInfo();
    // The name is copied so that the pointer passed on below stays good.
    std::string const address = info.paramInfo(a).name();
    // For an invalid component the index is withheld, so nothing is cached from the null
    // component's description.
    return makeAddressId(component.isValid() ? c : kNone, info.uniqId(), address.c_str());
}

AddressId ParameterDB::getAddressId(char const* path) const {
    if (path == nullptr) {
        return AddressId();
    }
    // Splits at the first slash only: "12/gain/left" is component 12 with address "gain/left". A
    // path without a slash, or whose number cannot be read, gives an empty id.
    char const* slash = std::strchr(path, '/');
    if (slash == nullptr) {
        return AddressId();
    }
    uint32 number = 0;
    uint32 const r = hlib_strntoul(&number, path, nullptr, 10, static_cast<uint32>(slash - path));
    if (HLIB_FAILED(r)) {
        return AddressId();
    }
    // No lock was needed for the parsing; the overload called here takes it.
    return getAddressId(UniqId(number), slash + 1);
}

ComponentInfo const& ParameterDB::componentInfo(unsigned int c) const {
    MutexReadLocker guard(*m_lock);
    return _getComponent(c).componentInfo();
}

std::string const& ParameterDB::componentName(unsigned int c) const {
    MutexReadLocker guard(*m_lock);
    return _getComponent(c).componentInfo().name();
}

uint32 ParameterDB::componentVersion(unsigned int c) const {
    MutexReadLocker guard(*m_lock);
    return _getComponent(c).componentInfo().version();
}

int16 ParameterDB::generation(unsigned int c) const {
    MutexReadLocker guard(*m_lock);
    return _getComponent(c).componentInfo().generation();
}

UniqId ParameterDB::uniqId(unsigned int c) const {
    MutexReadLocker guard(*m_lock);
    return _getComponent(c).componentInfo().uniqId();
}

std::string const& ParameterDB::userName(unsigned int c) const {
    MutexReadLocker guard(*m_lock);
    return _getComponent(c).componentInfo().userName();
}

uint32 ParameterDB::attribute(unsigned int c) const {
    MutexReadLocker guard(*m_lock);
    return _getComponent(c).componentInfo().attribute();
}

uint32 ParameterDB::addressNum(unsigned int c) const {
    MutexReadLocker guard(*m_lock);
    return _getComponent(c).addressNum();
}

// Returns a kept copy instead of the component's own description, so the reference survives the
// release of the lock and a later resize or removal of the component.
ParameterInfo const& ParameterDB::paramInfo(unsigned int c, unsigned int a) const {
    MutexReadLocker guard(*m_lock);
    return retainedInfo(_getComponent(c).paramInfo(a), c, a);
}

// Finds or makes the lasting copy of a live description. First the thread's memo is asked by
// position, without a mutex; then the shared table is searched by content; only a description not
// seen before is copied. Equal descriptions share one copy, so the table grows with the number of
// different ones, not with the number of calls.
ParameterInfo const& ParameterDB::retainedInfo(ParameterInfo const& live, uint32 c, uint32 a) const {
    // The empty object is passed through by address, so callers can still recognise it.
    if (&live == &ParameterInfo::getEmptyObject()) {
        return live;
    }
    // The thread's last answers by position, good while the layout has not changed.
    struct Memo {
        uint64 epoch;
        ParameterDB const* db;
        uint32 c, a;
        ParameterInfo const* info;
    };
    // Zeroed entries carry epoch 0, which nextLayoutEpoch does not give out, so an unused entry
    // cannot match.
    thread_local Memo memo[64] = {};
    uint64 const epoch = m_layoutEpoch.load(std::memory_order_relaxed);
    // Picks one of 64 entries from both indexes and the object's address: c = 1 and a = 2 add 33
    // to the address part. Positions that share an entry overwrite each other, which costs a
    // search but not a wrong answer, as all four fields are compared next.
    Memo& m = memo[(c * 31u + a + static_cast<uint32>(reinterpret_cast<uintptr_t>(this) >> 4)) & 63u];
    if (m.epoch == epoch && m.db == this && m.c == c && m.a == a) {
        return *m.info;
    }
    // The key only narrows the search, since different descriptions may share it; sameDescription
    // decides.
    uint32 const key = live.addressHash() ^ (live.xSize() * 0x9E3779B1u) ^ (live.ySize() << 16) ^ live.type();
    // Several threads can be here under the read lock at once, so the table needs a mutex of its
    // own.
    std::lock_guard<std::mutex> hold(m_retainedMutex);
    auto const range = m_retained.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (sameDescription(*it->second, live)) {
            m = Memo{epoch, this, c, a, it->second.get()};
            return *it->second;
        }
    }
    std::unique_ptr<ParameterInfo const> copy(new (std::nothrow) ParameterInfo(live));
    if (copy == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        // Out of memory the empty description is returned and nothing is memorised, so the next
        // call tries again.
        return ParameterInfo::getEmptyObject();
    }
    // Taken before the move: the object stays where it is when its unique_ptr goes into the map.
    ParameterInfo const& kept = *copy;
    (void)m_retained.emplace(key, std::move(copy));
    m = Memo{epoch, this, c, a, &kept};
    return kept;
}

uint32 ParameterDB::setUserName(unsigned int c, std::string const& name) {
    MutexWriteLocker guard(*m_lock);
    return guard.isLocked() ? _getComponent(c).setUserName(name) : PDB_E_STATE;
}

uint32 ParameterDB::setAttribute(unsigned int c, unsigned int attribute) {
    MutexWriteLocker guard(*m_lock);
    return guard.isLocked() ? _getComponent(c).setAttribute(attribute) : PDB_E_STATE;
}

uint32 ParameterDB::resizeComponent(unsigned int c, unsigned int xSize, unsigned int ySize, bool keep,
                                    unsigned char factor) {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    // Called before the sizes change, whether or not the resize succeeds; a needless new epoch
    // costs only memo misses.
    layoutChanged();
    uint32 const r = _getComponent(c).resizeComponent(xSize, ySize, keep, factor);
    if (!HLIB_FAILED(r)) {
        notifyConfigChanged();
    }
    return r;
}

// ---- typed access by indexes

#define PDB_WRITE(expr)                                                                                      \
    MutexWriteLocker guard(*m_lock);                                                                         \
    return guard.isLocked() ? (expr) : PDB_E_STATE

// For reads whose only result is a code. The expression is evaluated while guard still holds the
// lock, because locals are destroyed after the return value is made.
#define PDB_READ(expr)                                                                                       \
    MutexReadLocker guard(*m_lock);                                                                          \
    return guard.isLocked() ? (expr) : PDB_E_STATE

// For reads that return the value itself. It uses the names factor and result of the method around
// it, so both have to be parameters there.
#define PDB_TYPED_READ(T, expr)                                                                              \
    MutexReadLocker guard(*m_lock);                                                                          \
    return guard.isLocked() ? (expr) : readRefused<T>(factor, result)

uint32 ParameterDB::setVariant(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                               HVariant const& value, unsigned char factor) {
    // As in the other setters by index, the slot is not checked here: a wrong index reaches the
    // null component, whose code is returned.
    PDB_WRITE(_getComponent(c).setVariant(a, x, y, value, factor));
}

uint32 ParameterDB::setVariants(unsigned int c, unsigned int a, IParameterArray const& values,
                                unsigned char factor) {
    PDB_WRITE(_getComponent(c).setVariants(a, values, factor));
}

uint32 ParameterDB::setUInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                              unsigned int value, unsigned char factor) {
    PDB_WRITE(_getComponent(c).setUInt32(a, x, y, value, factor));
}

uint32 ParameterDB::setSInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y, int value,
                              unsigned char factor) {
    PDB_WRITE(_getComponent(c).setSInt32(a, x, y, value, factor));
}

uint32 ParameterDB::setFloat(unsigned int c, unsigned int a, unsigned int x, unsigned int y, float value,
                             unsigned char factor) {
    PDB_WRITE(_getComponent(c).setFloat(a, x, y, value, factor));
}

uint32 ParameterDB::setBool(unsigned int c, unsigned int a, unsigned int x, unsigned int y, bool value,
                            unsigned char factor) {
    PDB_WRITE(_getComponent(c).setBool(a, x, y, value, factor));
}

uint32 ParameterDB::setString(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                              char const* text, unsigned char factor) {
    PDB_WRITE(_getComponent(c).setString(a, x, y, text, factor));
}

uint32 ParameterDB::setBinary(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                              unsigned char const* data, unsigned int size, unsigned char factor) {
    PDB_WRITE(_getComponent(c).setBinary(a, x, y, data, size, factor));
}

uint32 ParameterDB::setDefault(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                               unsigned char factor) {
    PDB_WRITE(_getComponent(c).setDefault(a, x, y, factor));
}

uint32 ParameterDB::setDefault(unsigned int c, unsigned int a, unsigned char factor) {
    PDB_WRITE(_getComponent(c).setDefault(a, factor));
}

uint32 ParameterDB::setDefault(unsigned int c, unsigned char factor) {
    PDB_WRITE(_getComponent(c).setDefault(factor));
}

uint32 ParameterDB::setDirty(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                             unsigned char factor) {
    PDB_WRITE(_getComponent(c).setDirty(a, x, y, factor));
}

uint32 ParameterDB::getVariant(HVariant& out, unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                               unsigned char* factor, unsigned int proxy) const {
    MutexReadLocker guard(*m_lock);
    if (!guard.isLocked()) {
        out.clear();
        // readRefused sets the factor and returns 0, so the result is PDB_E_STATE.
        return readRefused<uint32>(factor, nullptr) | PDB_E_STATE;
    }
    return _getComponent(c).getVariant(out, a, x, y, factor, proxy);
}

uint32 ParameterDB::getVariants(IParameterArray& out, unsigned int c, unsigned int a,
                                unsigned int proxy) const {
    PDB_READ(_getComponent(c).getVariants(out, a, proxy));
}

uint32 ParameterDB::getUInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                              unsigned char* factor, unsigned int proxy, unsigned int* result) const {
    PDB_TYPED_READ(uint32, _getComponent(c).getUInt32(a, x, y, factor, proxy, result));
}

int32 ParameterDB::getSInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                             unsigned char* factor, unsigned int proxy, unsigned int* result) const {
    PDB_TYPED_READ(int32, _getComponent(c).getSInt32(a, x, y, factor, proxy, result));
}

float ParameterDB::getFloat(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                            unsigned char* factor, unsigned int proxy, unsigned int* result) const {
    PDB_TYPED_READ(float, _getComponent(c).getFloat(a, x, y, factor, proxy, result));
}

bool ParameterDB::getBool(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                          unsigned char* factor, unsigned int proxy, unsigned int* result) const {
    PDB_TYPED_READ(bool, _getComponent(c).getBool(a, x, y, factor, proxy, result));
}

uint32 ParameterDB::getDefault(HVariant& out, unsigned int c, unsigned int a, unsigned int x,
                               unsigned int y) const {
    PDB_READ(_getComponent(c).getDefault(out, a, x, y));
}

uint32 ParameterDB::getRange(HVariant& min, HVariant& max, unsigned int c, unsigned int a, unsigned int x,
                             unsigned int y) const {
    PDB_READ(_getComponent(c).getRange(min, max, a, x, y));
}

bool ParameterDB::getDirty(int flagIndex, unsigned int c, unsigned int a, unsigned int x,
                           unsigned int y) const {
    MutexReadLocker guard(*m_lock);
    // A refused lock reads as not dirty, since a bool has no room for an error.
    return guard.isLocked() && _getComponent(c).getDirty(flagIndex, a, x, y);
}

uint8 ParameterDB::getFactor(unsigned int c, unsigned int a, unsigned int x, unsigned int y) const {
    MutexReadLocker guard(*m_lock);
    // 255 is the factor readRefused gives as well.
    return guard.isLocked() ? _getComponent(c).getFactor(a, x, y) : uint8(255);
}

bool ParameterDB::checkPosRange(unsigned int c, unsigned int a, unsigned int x, unsigned int y) const {
    MutexReadLocker guard(*m_lock);
    return guard.isLocked() && _getComponent(c).checkPosRange(a, x, y);
}

// ---- typed access by address

void ParameterDB::resolve(AddressId const& id, uint32& c, uint32& a) const {
    // Turns an id into slot and address index; the caller holds the lock. Cached indexes are used
    // only if the slot still holds the same UniqId at the same generation: an id cached at
    // generation 3 is looked up anew once the component is at 4.
    if (id.isCached()) {
        c = id.componentIndex();
        // A slot reused by another component, or a component resized, since the id was cached must
        // not be reached through the old indexes.
        if (c < m_components.size() && m_components[c] != nullptr &&
            m_components[c]->componentInfo().uniqId() == id.uniqId() &&
            m_components[c]->componentInfo().generation() == id.generation()) {
            a = id.addressIndex();
            return;
        }
    }
    c = componentIndexLocked(id.uniqId());
    IComponent const& component = _getComponent(c);
    a = c != kNone ? component.addressIndex(id.address().c_str()) : kNone;
    // Stores the fresh indexes in the id for its next use. If the id does not accept them, both
    // become kNone and the call ends at the null component.
    if (HLIB_FAILED(id.updateCache(m_instanceId, c, component.componentInfo().generation(), a))) {
        c = kNone;
        a = kNone;
    }
}

// Locks, resolves and calls in that order, as the indexes hold only while the lock does. It needs
// a parameter named id, and the call may use the a declared here.
#define PDB_RESOLVED_WRITE(call)                                                                             \
    MutexWriteLocker guard(*m_lock);                                                                         \
    if (!guard.isLocked()) {                                                                                 \
        return PDB_E_STATE;                                                                                  \
    }                                                                                                        \
    uint32 c = kNone, a = kNone;                                                                             \
    resolve(id, c, a);                                                                                       \
    return _getComponent(c).call

// The same for reads; refused is what the method returns when the lock is not granted, and is
// evaluated only then.
#define PDB_RESOLVED_READ(T, refused, call)                                                                  \
    MutexReadLocker guard(*m_lock);                                                                          \
    if (!guard.isLocked()) {                                                                                 \
        return refused;                                                                                      \
    }                                                                                                        \
    uint32 c = kNone, a = kNone;                                                                             \
    resolve(id, c, a);                                                                                       \
    return _getComponent(c).call

ParameterInfo const& ParameterDB::paramInfo(AddressId const& id) const {
    MutexReadLocker guard(*m_lock);
    uint32 c = kNone, a = kNone;
    // Without the lock both indexes stay kNone and nothing is resolved.
    if (guard.isLocked()) {
        resolve(id, c, a);
    }
    return retainedInfo(_getComponent(c).paramInfo(a), c, a);
}

uint32 ParameterDB::setVariant(AddressId const& id, unsigned int x, unsigned int y, HVariant const& value,
                               unsigned char factor) {
    PDB_RESOLVED_WRITE(setVariant(a, x, y, value, factor));
}

uint32 ParameterDB::setVariants(AddressId const& id, IParameterArray const& values, unsigned char factor) {
    PDB_RESOLVED_WRITE(setVariants(a, values, factor));
}

uint32 ParameterDB::setUInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned int value,
                              unsigned char factor) {
    PDB_RESOLVED_WRITE(setUInt32(a, x, y, value, factor));
}

uint32 ParameterDB::setSInt32(AddressId const& id, unsigned int x, unsigned int y, int value,
                              unsigned char factor) {
    PDB_RESOLVED_WRITE(setSInt32(a, x, y, value, factor));
}

uint32 ParameterDB::setFloat(AddressId const& id, unsigned int x, unsigned int y, float value,
                             unsigned char factor) {
    PDB_RESOLVED_WRITE(setFloat(a, x, y, value, factor));
}

uint32 ParameterDB::setBool(AddressId const& id, unsigned int x, unsigned int y, bool value,
                            unsigned char factor) {
    PDB_RESOLVED_WRITE(setBool(a, x, y, value, factor));
}

uint32 ParameterDB::setString(AddressId const& id, unsigned int x, unsigned int y, char const* text,
                              unsigned char factor) {
    PDB_RESOLVED_WRITE(setString(a, x, y, text, factor));
}

uint32 ParameterDB::setBinary(AddressId const& id, unsigned int x, unsigned int y, unsigned char const* data,
                              unsigned int size, unsigned char factor) {
    PDB_RESOLVED_WRITE(setBinary(a, x, y, data, size, factor));
}

uint32 ParameterDB::setDefault(AddressId const& id, unsigned int x, unsigned int y, unsigned char factor) {
    PDB_RESOLVED_WRITE(setDefault(a, x, y, factor));
}

uint32 ParameterDB::setDefault(AddressId const& id, unsigned char factor) {
    PDB_RESOLVED_WRITE(setDefault(a, factor));
}

uint32 ParameterDB::setDirty(AddressId const& id, unsigned int x, unsigned int y, unsigned char factor) {
    PDB_RESOLVED_WRITE(setDirty(a, x, y, factor));
}

uint32 ParameterDB::getVariant(HVariant& out, AddressId const& id, unsigned int x, unsigned int y,
                               unsigned char* factor, unsigned int proxy) const {
    MutexReadLocker guard(*m_lock);
    if (!guard.isLocked()) {
        // Cleared so that the caller does not take an earlier value for the answer.
        out.clear();
        return readRefused<uint32>(factor, nullptr) | PDB_E_STATE;
    }
    uint32 c = kNone, a = kNone;
    resolve(id, c, a);
    return _getComponent(c).getVariant(out, a, x, y, factor, proxy);
}

uint32 ParameterDB::getVariants(IParameterArray& out, AddressId const& id, unsigned int proxy) const {
    PDB_RESOLVED_READ(uint32, PDB_E_STATE, getVariants(out, a, proxy));
}

uint32 ParameterDB::getUInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                              unsigned int proxy, unsigned int* result) const {
    PDB_RESOLVED_READ(uint32, readRefused<uint32>(factor, result), getUInt32(a, x, y, factor, proxy, result));
}

int32 ParameterDB::getSInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                             unsigned int proxy, unsigned int* result) const {
    PDB_RESOLVED_READ(int32, readRefused<int32>(factor, result), getSInt32(a, x, y, factor, proxy, result));
}

float ParameterDB::getFloat(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                            unsigned int proxy, unsigned int* result) const {
    PDB_RESOLVED_READ(float, readRefused<float>(factor, result), getFloat(a, x, y, factor, proxy, result));
}

bool ParameterDB::getBool(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                          unsigned int proxy, unsigned int* result) const {
    PDB_RESOLVED_READ(bool, readRefused<bool>(factor, result), getBool(a, x, y, factor, proxy, result));
}

uint32 ParameterDB::getDefault(HVariant& out, AddressId const& id, unsigned int x, unsigned int y) const {
    PDB_RESOLVED_READ(uint32, PDB_E_STATE, getDefault(out, a, x, y));
}

uint32 ParameterDB::getRange(HVariant& min, HVariant& max, AddressId const& id, unsigned int x,
                             unsigned int y) const {
    PDB_RESOLVED_READ(uint32, PDB_E_STATE, getRange(min, max, a, x, y));
}

bool ParameterDB::getDirty(int flagIndex, AddressId const& id, unsigned int x, unsigned int y) const {
    // A refused lock and a clean element both give false.
    PDB_RESOLVED_READ(bool, false, getDirty(flagIndex, a, x, y));
}

uint8 ParameterDB::getFactor(AddressId const& id, unsigned int x, unsigned int y) const {
    PDB_RESOLVED_READ(uint8, uint8(255), getFactor(a, x, y));
}

bool ParameterDB::checkPosRange(AddressId const& id, unsigned int x, unsigned int y) const {
    PDB_RESOLVED_READ(bool, false, checkPosRange(a, x, y));
}

#undef PDB_WRITE
#undef PDB_READ
#undef PDB_TYPED_READ
#undef PDB_RESOLVED_WRITE
#undef PDB_RESOLVED_READ

// ---- subscriptions and dirty flags

uint32 ParameterDB::addDirtyFlag(unsigned int subscriberId, IParameterDBCallback* callback,
                                 SubscribeAttr const& attr) {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    // A subscriber that is already known keeps its first callback, attribute and flag index, and
    // the call still succeeds.
    if (m_subscriptions.count(subscriberId) != 0) {
        return PDB_OK;
    }
    // Subscriptions are not removed singly, so their number is the next free flag index: with two
    // present the new one gets 2, and every component is widened to three flag sets.
    uint32 const index = static_cast<uint32>(m_subscriptions.size());
    m_subscriptions[subscriberId] = Subscription{index, callback, attr};
    uint32 r = PDB_OK;
    for (Component* component : m_components) {
        if (component != nullptr) {
            r |= component->resizeDirtyFlag(index + 1);
            r |= component->setSubscribeAttr(static_cast<int>(index), attr);
        }
    }
    ThreadId const self = ThreadId::current();
    // The first subscription of a thread sets its callback. Later ones under other ids add flag
    // sets but leave that callback in place.
    if (m_subscribeThreads.count(self) == 0) {
        SubscribeThread& record = m_subscribeThreads[self];
        record.callback = callback;
        // Components added earlier are new to this thread, so they are listed as if they had just
        // come.
        for (Component* component : m_components) {
            if (component != nullptr) {
                record.newComponents.push_back(component->componentInfo().uniqId());
            }
        }
        // A flat copy of the callbacks, rebuilt whenever a thread joins, so that
        // rawCallbackSetPDBParameter walks a plain list instead of the map.
        m_setCallbacks.clear();
        for (auto const& entry : m_subscribeThreads) {
            if (entry.second.callback != nullptr) {
                m_setCallbacks.push_back(entry.second.callback);
            }
        }
    }
    return r;
}

uint32 ParameterDB::getDirtyFlagSet(unsigned int subscriberId) const {
    MutexReadLocker guard(*m_lock);
    if (!guard.isLocked()) {
        // kNone stands for an unknown subscriber and for a refused lock alike.
        return kNone;
    }
    auto it = m_subscriptions.find(subscriberId);
    return it != m_subscriptions.end() ? it->second.flagIndex : kNone;
}

uint32 ParameterDB::captureDirtyFlag(int flagIndex) {
    MutexReadLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    uint32 r = PDB_OK;
    // Every component is asked even after a failure; the codes are or-ed.
    for (Component* component : m_components) {
        if (component != nullptr) {
            r |= component->captureDirtyFlag(flagIndex);
        }
    }
    return r;
}

// Goes on from the position in c, a, x and y and moves it, so a caller starts at zeros and passes
// the same variables back each time.
uint32 ParameterDB::checkNextDirty(int flagIndex, unsigned int& c, unsigned int& a, unsigned int& x,
                                   unsigned int& y, bool withinComponent) {
    MutexReadLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    return checkNextDirtyLocked(flagIndex, c, a, x, y, withinComponent);
}

// Collects up to max changes under one lock instead of one lock for each. PDB_OK means out was
// filled and more may follow; PDB_S_NOMORE means the pass is over. In both cases, and after a
// failure, the first count entries are good.
uint32 ParameterDB::checkNextDirties(int flagIndex, unsigned int& c, unsigned int& a, unsigned int& x,
                                     unsigned int& y, DirtyPosition* out, uint32 max, uint32& count) {
    count = 0;
    MutexReadLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    while (count < max) {
        uint32 const r = checkNextDirtyLocked(flagIndex, c, a, x, y, false);
        if (r == PDB_S_NOMORE || HLIB_FAILED(r)) {
            return r;
        }
        // Other non-failing answers name no change: the pass one by one skipped them too.
        if (r == PDB_OK) {
            out[count++] = DirtyPosition{c, a, x, y};
        }
    }
    return PDB_OK;
}

uint32 ParameterDB::checkNextDirtyLocked(int flagIndex, unsigned int& c, unsigned int& a, unsigned int& x,
                                         unsigned int& y, bool withinComponent) {
    // When a component has no more changes the search enters the next slot at its first element:
    // after slot 0 is done, c becomes 1 and a, x and y become 0. Leaving the old a in place would
    // skip addresses there.
    for (;;) {
        if (c >= m_components.size()) {
            return PDB_S_NOMORE;
        }
        if (m_components[c] == nullptr) {
            ++c;
            a = x = y = 0;
            continue;
        }
        uint32 const r = m_components[c]->checkNextDirty(flagIndex, a, x, y);
        // Found changes and failures both end the search here, with the position left where the
        // component put it.
        if (r != PDB_S_NOMORE) {
            return r;
        }
        if (withinComponent) {
            return PDB_S_NOMORE;
        }
        ++c;
        a = x = y = 0;
    }
}

uint32 ParameterDB::clearAllDirty(int flagIndex) {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    // The components' own results are dropped, so PDB_OK says only that the lock was held.
    for (Component* component : m_components) {
        if (component != nullptr) {
            (void)component->clearAllDirty(flagIndex);
        }
    }
    return PDB_OK;
}

// Passes factor to every component and or-s the codes, so a failure does not keep the rest from
// being reevaluated.
uint32 ParameterDB::reevaluate(unsigned char factor) {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    uint32 r = PDB_OK;
    for (Component* component : m_components) {
        if (component != nullptr) {
            r |= component->reevaluate(factor);
        }
    }
    return r;
}

uint32 ParameterDB::registerManualCallbackSetPDBParameter(ThreadId const& thread) {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    // Writes from a registered thread no longer run the set callbacks. The entry lasts until the
    // database is cleared or rebuilt; registering twice changes nothing.
    m_manualCallbackThreads.insert(thread);
    return PDB_OK;
}

uint32 ParameterDB::rawCallbackSetPDBParameter() {
    // Testing for an empty set first spares the common case the query for the current thread.
    if (!m_manualCallbackThreads.empty() && m_manualCallbackThreads.count(ThreadId::current()) != 0) {
        return PDB_OK;
    }
    for (IParameterDBCallback* callback : m_setCallbacks) {
        (void)callback->rawCallbackSetPDBParameter();
    }
    return PDB_OK;
}

// Set and read under the write lock; a full fence per linked write is not needed.
uint32 ParameterDB::_SuppressLink() {
    m_linkSuppressed.store(true, std::memory_order_release);
    return PDB_OK;
}

uint32 ParameterDB::_UnsuppressLink() {
    // A plain flag, not a count like the recall depth: one call ends the suppression however often
    // it was requested.
    m_linkSuppressed.store(false, std::memory_order_release);
    return PDB_OK;
}

bool ParameterDB::_IsLinkSuppressed() const {
    return m_linkSuppressed.load(std::memory_order_acquire);
}

uint32 ParameterDB::_BeginRecall() {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    m_recallDepth.fetch_add(1);
    return PDB_OK;
}

uint32 ParameterDB::_EndRecall() {
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    // Brackets nest: an import that opens one around per-record imports stays recalling throughout.
    if (m_recallDepth.load() == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_OK;
    }
    m_recallDepth.fetch_sub(1);
    return PDB_OK;
}

bool ParameterDB::_IsRecalling() const {
    return m_recallDepth.load() > 0;
}

// ---- recall

IMutex const* ParameterDB::lockOf(IParameterDB const& db) {
    // Only a ParameterDB has a lock that can be compared; for other kinds of database the null
    // result makes the recall lock the receiver first.
    ParameterDB const* live = dynamic_cast<ParameterDB const*>(&db);
    return live != nullptr ? live->m_lock : nullptr;
}

// Pairs source and receiver by slot and address index; no UniqId is compared here. The first
// failure ends the loop and leaves the addresses before it recalled. Both locks have to be held.
uint32 ParameterDB::recallComponentLocked(uint32 c, IParameterDB const& source, ImportAttr const& attr,
                                          uint8 factor) {
    IComponent const& from = source._getComponent(c);
    IComponent& to = _getComponent(c);
    uint32 const n = from.addressNum();
    for (uint32 a = 0; a < n; ++a) {
        uint32 const r = to.recall(a, from, attr, factor);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    return PDB_OK;
}

// Takes the lock of the lower instance id first. Between databases 1 and 2, a recall either way
// locks 1 and then 2, so two opposite recalls do not wait for each other; this rests on the ids
// being different. If both share one lock, the write side goes first, since a thread holding only
// the read side could block its own write request.
#define PDB_RECALL_LOCKS()                                                                                   \
    IMutex const* sourceLock = lockOf(source);                                                               \
    bool const sourceFirst =                                                                                 \
        sourceLock != nullptr && sourceLock != m_lock && source.instanceId() < m_instanceId;                 \
    RecallLocks locks(*this, source, sourceFirst);                                                           \
    if (!locks.isLocked()) {                                                                                 \
        return PDB_E_STATE;                                                                                  \
    }

uint32 ParameterDB::recall(IParameterDB const& source, ImportAttr const& attr, unsigned char factor) {
    PDB_RECALL_LOCKS();
    // Runs over slots rather than components, so gaps are visited and answered by the null
    // component. A live source takes its read lock again inside this call, so the lock has to
    // allow nesting.
    uint32 const n = source.componentIndexNum();
    for (uint32 c = 0; c < n; ++c) {
        uint32 const r = recallComponentLocked(c, source, attr, factor);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    return PDB_OK;
}

uint32 ParameterDB::recall(unsigned int c, IParameterDB const& source, ImportAttr const& attr,
                           unsigned char factor) {
    PDB_RECALL_LOCKS();
    return recallComponentLocked(c, source, attr, factor);
}

uint32 ParameterDB::recall(unsigned int c, unsigned int a, IParameterDB const& source, ImportAttr const& attr,
                           unsigned char factor) {
    PDB_RECALL_LOCKS();
    return _getComponent(c).recall(a, source._getComponent(c), attr, factor);
}

uint32 ParameterDB::recall(AddressId const& id, IParameterDB const& source, ImportAttr const& attr,
                           unsigned char factor) {
    PDB_RECALL_LOCKS();
    uint32 c = kNone, a = kNone;
    // The id is resolved against the receiver, and the same indexes are then used in the source.
    resolve(id, c, a);
    return _getComponent(c).recall(a, source._getComponent(c), attr, factor);
}

#undef PDB_RECALL_LOCKS

// ---- images

std::list<uint32> ParameterDB::presentIndexes() const {
    std::list<uint32> indexes;
    // The order is that of the UniqIds in the map, not of the slots, and it becomes the order of
    // records in the image.
    for (auto const& entry : m_componentMap) {
        indexes.push_back(entry.second);
    }
    return indexes;
}

std::list<uint32> ParameterDB::indexesOf(std::list<UniqId> const& uids) const {
    std::list<uint32> indexes;
    for (UniqId const& uid : uids) {
        // An unknown id stays in the list as kNone, so the image has one record entry for each id
        // asked for.
        indexes.push_back(componentIndexLocked(uid));
    }
    return indexes;
}

uint32 ParameterDB::exportSizeLocked(std::list<uint32> const& indexes) const {
    // Summed in 64 bits and capped at 0xFFFFFFFF, so an overflow cannot look like a small size.
    // Two components of 100 and 60 bytes need 12 + 8 + 160 = 180.
    uint64 size = kImageHeaderSize + 4ull * indexes.size();
    for (uint32 c : indexes) {
        size += _getComponent(c).exportSize();
    }
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32>(size);
}

// Writes header, offset table and records, with the numbers in big-endian order. For two
// components of 100 and 60 bytes the table ends at 20, so the offsets are 20 and 120. The caller
// holds the lock, which keeps the sizes valid between the two loops.
uint32 ParameterDB::exportLocked(void* buffer, uint32 size, uint32 tag,
                                 std::list<uint32> const& indexes) const {
    // Each component's size is walked once: for the total and then for the offsets.
    std::vector<uint32> sizes;
    sizes.reserve(indexes.size());
    uint64 total = kImageHeaderSize + 4ull * indexes.size();
    for (uint32 c : indexes) {
        sizes.push_back(_getComponent(c).exportSize());
        total += sizes.back();
    }
    uint32 const needed = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32>(total);
    // The capped value is refused even for a buffer of that size, since it means the true total
    // does not fit.
    if (buffer == nullptr || size < needed || needed == 0xFFFFFFFFu) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    uint8* p = static_cast<uint8*>(buffer);
    std::memcpy(p, kImageMagic, 4);
    putBE32(p + 4, tag);
    putBE32(p + 8, static_cast<uint32>(indexes.size()));
    uint32 offset = kImageHeaderSize + 4 * static_cast<uint32>(indexes.size());
    uint32 entry = kImageHeaderSize;
    size_t k = 0;
    for (uint32 c : indexes) {
        putBE32(p + entry, offset);
        entry += 4;
        (void)_getComponent(c).exportBinary(p + offset, size - offset);
        offset += sizes[k++];
    }
    return PDB_OK;
}

// The size holds only as long as nothing changes; exportBinary works it out again and refuses a
// buffer that has become too small.
uint32 ParameterDB::exportBinarySize(std::list<unsigned int> const& indexes) const {
    MutexReadLocker guard(*m_lock);
    return guard.isLocked() ? exportSizeLocked(indexes) : 0;
}

uint32 ParameterDB::exportBinary(void* buffer, unsigned int size, unsigned int tag,
                                 std::list<unsigned int> const& indexes) const {
    MutexReadLocker guard(*m_lock);
    return guard.isLocked() ? exportLocked(buffer, size, tag, indexes) : PDB_E_STATE;
}

uint32 ParameterDB::exportBinarySize(std::list<UniqId> const& uids) const {
    MutexReadLocker guard(*m_lock);
    return guard.isLocked() ? exportSizeLocked(indexesOf(uids)) : 0;
}

uint32 ParameterDB::exportBinary(void* buffer, unsigned int size, unsigned int tag,
                                 std::list<UniqId> const& uids) const {
    MutexReadLocker guard(*m_lock);
    return guard.isLocked() ? exportLocked(buffer, size, tag, indexesOf(uids)) : PDB_E_STATE;
}

uint32 ParameterDB::exportBinarySize() const {
    MutexReadLocker guard(*m_lock);
    // 0 on a refused lock, which no real image has, as the header alone takes 12.
    return guard.isLocked() ? exportSizeLocked(presentIndexes()) : 0;
}

uint32 ParameterDB::exportBinary(void* buffer, unsigned int size, unsigned int tag) const {
    MutexReadLocker guard(*m_lock);
    return guard.isLocked() ? exportLocked(buffer, size, tag, presentIndexes()) : PDB_E_STATE;
}

// Reads an image into the present components or, with REBUILD, replaces all components by those of
// the image. Header and offsets are checked before anything is changed; after that records are
// taken in order, and the first one that fails ends the import with the earlier ones kept.
uint32 ParameterDB::importBinary(void const* data, unsigned int size, ImportAttr const& attr,
                                 unsigned char factor) {
    // Shorter than the 12 bytes of the header.
    if (data == nullptr || size <= 11) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    MutexWriteLocker guard(*m_lock);
    if (!guard.isLocked()) {
        return PDB_E_STATE;
    }
    layoutChanged();
    bool const rebuild = attr.has(ImportAttr::REBUILD);
    // A rebuild deletes every component, so it is refused while any thread uses one.
    if (rebuild && anyComponentUsed()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_INUSE;
    }
    uint8 const* p = static_cast<uint8 const*>(data);
    if (std::memcmp(p, kImageMagic, 4) != 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_BADDATA;
    }
    uint32 const n = getBE32(p + 8);
    // Computed in 64 bits: with n = 0x40000000 the product would be 0 in 32 bits, and the table
    // would seem to fit.
    if (kImageHeaderSize + 4ull * n > size) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    // Every record must start inside the image before anything is touched.
    for (uint32 i = 0; i < n; ++i) {
        uint32 const o = getBE32(p + kImageHeaderSize + 4 * i);
        // The bound also keeps size - o below from wrapping.
        if (o % 4 != 0 || o >= size) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return PDB_E_BADDATA;
        }
    }
    if (rebuild) {
        // Subscriptions survive, so addComponentLocked can give the new components their flag
        // sets. The tag is taken afterwards because clearLocked resets it.
        clearLocked(false);
        m_imageTag = getBE32(p + 4);
    }
    ImportAttr recordAttr(attr);
    (void)recordAttr.remove(ImportAttr::REBUILD);
    uint32 result = PDB_OK;
    for (uint32 i = 0; i < n; ++i) {
        uint32 const o = getBE32(p + kImageHeaderSize + 4 * i);
        uint32 const room = size - o;
        // The room test comes first, because the UniqId is read from bytes 4 to 7 of the record.
        if (!rebuild && room >= ComponentInfo::kRecordSize) {
            // A record of a present component's own type needs no type read from it: the type
            // would be that component's, and only its uid is looked at.
            uint32 const c = componentIndexLocked(UniqId(getBE32(p + o + 4)));
            uint32 addressCount = 0;
            if (c != kNone && m_components[c]->addressNum() != 0 &&
                m_components[c]->namesOwnType(p + o, addressCount)) {
                uint32 const ri = m_components[c]->importRecords(p + o, room, addressCount, recordAttr, factor);
                if (HLIB_FAILED(ri)) {
                    result = ri;
                    break;
                }
                continue;
            }
        }
        ComponentInfo type;
        uint32 addressCount = 0;
        // Other records describe their own type, which is read first to learn the UniqId and, in a
        // rebuild, to create the component.
        uint32 const r = type.importBinary(p + o, room, addressCount);
        // A record of no component is passed over without failing the import.
        if (r == PDB_E_NULLOBJECT) {
            continue;
        }
        if (HLIB_FAILED(r)) {
            result = PDB_E_BADDATA;
            break;
        }
        // A component that cannot be added, for instance because its id occurs twice, is left out
        // and the remaining records are still read.
        if (rebuild && HLIB_FAILED(addComponentLocked(type))) {
            continue;
        }
        uint32 const c = componentIndexLocked(type.uniqId());
        // Without a rebuild the image may hold components this database lacks; they are skipped.
        if (c == kNone) {
            continue;
        }
        uint32 const ri = m_components[c]->importBinary(*this, c, p + o, room, recordAttr, factor, 0);
        if (HLIB_FAILED(ri)) {
            // A component created for this record and only partly filled is removed again; one
            // that was there before is kept.
            if (rebuild) {
                (void)removeComponentLocked(c);
            }
            result = ri;
            break;
        }
    }
    // Subscribers re-read their lists: also after a rebuild that failed half-way.
    if (!HLIB_FAILED(result) || rebuild) {
        notifyConfigChanged();
    }
    return result;
}

// ---- duplication

uint32 duplicateParameterDB(IParameterDB& destination, IParameterDB& source) {
    if (!destination.isValid() || !source.isValid()) {
        hlib_cfg_dbgbrk("lib/PDB/pdb_ParameterDB", __LINE__);
        return PDB_E_NOTVALID;
    }
    uint32 const size = source.exportBinarySize();
    // The non-throwing form, so that a lack of memory comes back as a code.
    uint8* buffer = new (std::nothrow) uint8[size];
    if (buffer == nullptr) {
        hlib_cfg_dbgbrk("lib/PDB/pdb_ParameterDB", __LINE__);
        return PDB_E_FAIL;
    }
    uint32 const r1 = source.exportBinary(buffer, size, 0);
    // NON_RECALLABLE lets admitsParameter accept parameters a plain recall attribute would leave
    // out.
    uint32 const r2 = destination.importBinary(buffer, size, ImportAttr(ImportAttr::NON_RECALLABLE), 255);
    delete[] buffer;
    // The caller gets both codes or-ed into one.
    return r1 | r2;
}

} // namespace PDB
