/*
 * Keeps a tree of named items and hands out their fields and command repositories, either as
 * counted references or as facades made for one caller. Public operations check that initialize
 * has run, take the control lock, look the item up by name and work on it, many through the
 * underscore operations. A successful get raises the item's count and the matching release lowers
 * it. Unregistering an item whose count is not 0 only marks it as leaving: new gets are then
 * refused, and the release that brings the count to 0 reports the owner task, which can unregister
 * again. updateFacadeEx, called repeatedly, follows that cycle for a client.
 */
#include "devctrl_MMSInstanceBroker.h"

#include "devctrl_Facade.h"
#include "mms_IMutex.h"
#include "oswrap.h"
#include "transfercommands_CommandRepository.h"

#include <cstring>
#include <new>

namespace DeviceControl {

namespace {
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kMissing = 0x80000001u;
constexpr uint32 kBadArg = 0x80000002u;
constexpr uint32 kNoMemory = 0x80000003u;
// One code for several refusals: a second initialize, an item that is not present, a unit that
// still has children, an item still referenced at unregistration, and a link framework request on
// a leaf.
constexpr uint32 kState = 0x80000004u;
constexpr uint32 kNoObject = 0x80000005u;
constexpr uint32 kNotFound = 0x80000006u;
constexpr uint32 kSubscribeFailed = 0x80000008u;
constexpr uint32 kNotInitialised = 0x80000009u;
constexpr uint32 kNotOwner = 0x8000000Au;

// Only the top bit decides, so a small non-zero status passes as success: 6 from checkItem gives 6
// & 0x80000000 = 0. Test results with this rather than against 0, because successful statuses of
// other calls are handed through unchanged.
bool failed(uint32 rc) {
    return (rc & 0x80000000u) != 0;
}

// The calling task's id; the query's own result, or 0x80000001 when it failed.
uint32 taskId(uint16* id) {
    *id = 0;
    uint32 const rc = oswrap_GetTskId(id);
    return failed(rc) ? kMissing : rc;
}
} // namespace

// Holds the control lock for the length of a scope, so every early return below unlocks. It cannot
// be copied, since a second destructor would unlock the mutex once too often.
class MMSInstanceBroker::Locked {
public:
    explicit Locked(MMS::IMutex* mutex) : m_mutex(mutex) { (void)m_mutex->ctrlLock(); }
    ~Locked() { (void)m_mutex->ctrlUnlock(); }
    Locked(Locked const&) = delete;
    Locked& operator=(Locked const&) = delete;

private:
    MMS::IMutex* m_mutex;
};

// The downcast relies on the factory answering COMPOSITE with a CompositeMmsItem. A null root is
// tolerated: the operations report 0x80000005 or find nothing.
MMSInstanceBroker::MMSInstanceBroker()
    : m_root(static_cast<CompositeMmsItem*>(MmsItemFactory::create(BaseItem::COMPOSITE))) {}

// Only the root belongs to the broker. The mutex and the notifier are borrowed and must outlive
// its use.
MMSInstanceBroker::~MMSInstanceBroker() {
    delete m_root;
}

// The language makes the construction of a local static safe against concurrent first calls. The
// broker returned still needs initialize before its operations work.
MMSInstanceBroker& MMSInstanceBroker::getInstance() {
    static MMSInstanceBroker broker;
    return broker;
}

uint32 MMSInstanceBroker::initialize(MMS::IMutex& mutex, IBrokerNotifier* notifier) {
    if (m_initialised.load(std::memory_order_acquire)) {
        return kState;
    }
    m_mutex = &mutex;
    m_notifier = notifier;
    // Must stay the last store. The release here pairs with the acquire loads in the other
    // operations: a task that reads true also sees the mutex and notifier pointers written above.
    m_initialised.store(true, std::memory_order_release);
    return 0;
}

// Callers hold the control lock, and the pointer is good only while they do. With no root it
// answers null, so operations that do not test the root themselves, such as getField, report "not
// found" then.
BaseMmsItem* MMSInstanceBroker::find(char const* name) const {
    return m_root == nullptr ? nullptr : m_root->item(name, 0);
}

void MMSInstanceBroker::notify(uint16 owner, uint32 event) {
    if (m_notifier != nullptr) {
        m_notifier->onItemEvent(owner, event);
    }
}

// The flag has to be tested before the lock, because m_mutex is null until initialize. The result
// of fn is computed before the lock is released.
template <typename Fn> uint32 MMSInstanceBroker::underLock(Fn&& fn) {
    if (!m_initialised.load(std::memory_order_acquire)) {
        return kNotInitialised;
    }
    Locked const locked(m_mutex);
    return fn();
}

template <typename T>
uint32 MMSInstanceBroker::getAs(T** out, uint32 kind, char const* name, bool subscribe, uint32 ignoreMask,
                                uint32 dirtyAreaCount, uint32 subscriberId) {
    return underLock([&] {
        void* object = nullptr;
        // A null out is passed on as null, so that _getObject rejects it with 0x80000002 instead
        // of building an object nobody could receive.
        uint32 const rc = _getObject(out == nullptr ? nullptr : &object, kind, name, subscribe, ignoreMask,
                                     dirtyAreaCount, subscriberId);
        // A failure inside _getObject clears the caller's pointer. Before initialize this lambda
        // does not run, so the pointer then keeps its old value.
        if (out != nullptr && (object != nullptr || failed(rc))) {
            *out = static_cast<T*>(object);
        }
        return rc;
    });
}

template <typename T> uint32 MMSInstanceBroker::releaseAs(T** inout, uint32 kind, char const* name) {
    return underLock([&] {
        // Works on a void* copy because _releaseObject is untyped. When the release fails the copy
        // is unchanged, and writing it back leaves the caller's pointer as it was.
        void* object = inout == nullptr ? nullptr : *inout;
        uint32 const rc = _releaseObject(inout == nullptr ? nullptr : &object, kind, name);
        if (inout != nullptr) {
            *inout = static_cast<T*>(object);
        }
        return rc;
    });
}

template <typename T> uint32 MMSInstanceBroker::deleteAs(T** out, uint32 category, char const* name) {
    return underLock([&] {
        void* object = nullptr;
        uint32 const rc = _deleteItem(out == nullptr ? nullptr : &object, category, name);
        // Written only when an object came back, so a refused unregistration leaves the caller's
        // pointer alone.
        if (out != nullptr && object != nullptr) {
            *out = static_cast<T*>(object);
        }
        return rc;
    });
}

uint32 MMSInstanceBroker::createVirtualUnit(char const* name) {
    return underLock([&] { return _createItem(nullptr, ITEM_VIRTUAL_UNIT, name, 0, 0); });
}

uint32 MMSInstanceBroker::deleteVirtualUnit(char const* name) {
    return underLock([&] { return _deleteItem(nullptr, ITEM_VIRTUAL_UNIT, name); });
}

uint32 MMSInstanceBroker::registerMmsInstance(MMS::IField* field, char const* name,
                                              CATEGORY_MMS_PERMISSION permission, uint16 setter) {
    // The field pointer turns into void* here and _createItem casts it back according to the
    // category, so the category must match the pointer's exact type. The same holds for
    // repositories.
    return underLock(
        [&] { return _createItem(field, ITEM_FIELD, name, static_cast<uint32>(permission), setter); });
}

uint32 MMSInstanceBroker::unregisterMmsInstance(MMS::IField** out, char const* name) {
    return deleteAs(out, ITEM_FIELD, name);
}

uint32 MMSInstanceBroker::registerCommandRepository(TCM::CommandRepository* repository, char const* name) {
    return underLock([&] { return _createItem(repository, ITEM_REPOSITORY, name, 0, 0); });
}

uint32 MMSInstanceBroker::unregisterCommandRepository(TCM::CommandRepository** out, char const* name) {
    return deleteAs(out, ITEM_REPOSITORY, name);
}

uint32 MMSInstanceBroker::getField(MMS::IField** out, char const* name) {
    if (!m_initialised.load(std::memory_order_acquire)) {
        return kNotInitialised;
    }
    Locked const locked(m_mutex);
    if (name == nullptr || out == nullptr) {
        return kBadArg;
    }
    BaseMmsItem* const item = find(name);
    if (item == nullptr) {
        return kNotFound;
    }
    // Refusing new references to a leaving item lets its count only fall, so that a deferred
    // unregistration can complete.
    if (item->state() != STATE_PRESENT) {
        return kState;
    }
    *out = item->field();
    if (*out == nullptr) {
        return kNoObject;
    }
    (void)item->addRef();
    return 0;
}

uint32 MMSInstanceBroker::releaseField(MMS::IField** inout, char const* name) {
    if (!m_initialised.load(std::memory_order_acquire)) {
        return kNotInitialised;
    }
    Locked const locked(m_mutex);
    if (name == nullptr || inout == nullptr || *inout == nullptr) {
        return kBadArg;
    }
    BaseMmsItem* const item = find(name);
    if (item == nullptr) {
        return kNotFound;
    }
    (void)item->release();
    // With two references held, the first release lowers the count to 1 and returns 0 with *inout
    // still set; the second reaches 0 and clears it. A set pointer after success is therefore no
    // sign that the caller's own reference remains.
    if (item->ref() == 0) {
        *inout = nullptr;
        if (item->state() == STATE_LEAVING) {
            notify(item->owner(), 2);
        }
    }
    return 0;
}

uint32 MMSInstanceBroker::getFacade(IFacade** out, char const* name, bool subscribe, uint32 ignoreMask,
                                    uint32 dirtyAreaCount, uint32 subscriberId) {
    return getAs(out, OBJECT_FACADE, name, subscribe, ignoreMask, dirtyAreaCount, subscriberId);
}

uint32 MMSInstanceBroker::releaseFacade(IFacade** inout, char const* name) {
    return releaseAs(inout, OBJECT_FACADE, name);
}

uint32 MMSInstanceBroker::getCommunicator(TCM::ICommunicator** out, char const* name) {
    // The zeros are subscription arguments, which matter only for facades.
    return getAs(out, OBJECT_COMMUNICATOR, name, false, 0, 0, 0);
}

uint32 MMSInstanceBroker::releaseCommunicator(TCM::ICommunicator** inout, char const* name) {
    return releaseAs(inout, OBJECT_COMMUNICATOR, name);
}

uint32 MMSInstanceBroker::getRepository(TCM::IRepository** out, char const* name) {
    return getAs(out, OBJECT_REPOSITORY, name, false, 0, 0, 0);
}

uint32 MMSInstanceBroker::releaseRepository(TCM::IRepository** inout, char const* name) {
    return releaseAs(inout, OBJECT_REPOSITORY, name);
}

uint32 MMSInstanceBroker::assignLinkFramework(ParameterProc::ILinkFramework* framework, char const* name) {
    if (!m_initialised.load(std::memory_order_acquire)) {
        return kNotInitialised;
    }
    Locked const locked(m_mutex);
    if (framework == nullptr) {
        return kBadArg;
    }
    if (m_root == nullptr) {
        return kNoObject;
    }
    BaseMmsItem* const item = name == nullptr || name[0] == '\0' ? m_root : find(name);
    if (item == nullptr) {
        return kNotFound;
    }
    // Only composite items carry a framework. The name of a registered field or repository ends
    // here with 0x80000004.
    if (item->nodeType() != BaseItem::COMPOSITE) {
        return kState;
    }
    uint32 const rc = item->setLinkFramework(framework);
    return failed(rc) ? kMissing : rc;
}

uint32 MMSInstanceBroker::removeLinkFramework(ParameterProc::ILinkFramework** out, char const* name) {
    if (!m_initialised.load(std::memory_order_acquire)) {
        return kNotInitialised;
    }
    Locked const locked(m_mutex);
    if (m_root == nullptr) {
        return kNoObject;
    }
    BaseMmsItem* const item = name == nullptr || name[0] == '\0' ? m_root : find(name);
    if (item == nullptr) {
        return kNotFound;
    }
    if (item->nodeType() != BaseItem::COMPOSITE) {
        return kState;
    }
    // Read before the slot is cleared below, as this is the caller's way to get the framework
    // back.
    if (out != nullptr) {
        *out = item->linkFramework();
    }
    return item->setLinkFramework(nullptr);
}

uint32 MMSInstanceBroker::checkItem(CATEGORY_ITEM_TYPE* out, char const* name) {
    if (!m_initialised.load(std::memory_order_acquire)) {
        return kNotInitialised;
    }
    Locked const locked(m_mutex);
    if (name == nullptr) {
        return kBadArg;
    }
    if (m_root == nullptr) {
        return kNoObject;
    }
    BaseMmsItem const* const item = find(name);
    if (item == nullptr) {
        // Not a failure: callers probe names with it.
        return 6;
    }
    if (out != nullptr) {
        // The node type is tested first, then which object the leaf holds. A leaf registered with
        // a null field or repository holds neither and counts as ITEM_OTHER.
        if (item->nodeType() == BaseItem::COMPOSITE) {
            *out = ITEM_VIRTUAL_UNIT;
        } else if (item->field() != nullptr) {
            *out = ITEM_FIELD;
        } else if (item->repository() != nullptr) {
            *out = ITEM_REPOSITORY;
        } else {
            *out = ITEM_OTHER;
        }
    }
    return 0;
}

uint32 MMSInstanceBroker::getState(CATEGORY_ITEM_STATE* out, char const* name) {
    if (!m_initialised.load(std::memory_order_acquire)) {
        return kNotInitialised;
    }
    Locked const locked(m_mutex);
    if (out == nullptr || name == nullptr) {
        return kBadArg;
    }
    if (m_root == nullptr) {
        return kNoObject;
    }
    BaseMmsItem const* const item = find(name);
    // Unlike checkItem, an unknown name is a failure here.
    if (item == nullptr) {
        return kNotFound;
    }
    *out = static_cast<CATEGORY_ITEM_STATE>(item->state());
    return 0;
}

uint32 MMSInstanceBroker::_createItem(void* object, uint32 category, char const* name, uint32 permission,
                                      uint16 setter) {
    if (m_root == nullptr) {
        return kNoObject;
    }
    // Asked before the tree is touched, so a failed query leaves no half-registered item behind.
    uint16 task = 0;
    if (failed(taskId(&task))) {
        return kMissing;
    }
    // A setter of 0 means the registering task: task 7 registering with setter 0 becomes owner and
    // setter both.
    if (setter == 0) {
        setter = task;
    }
    uint32 const added =
        m_root->add(name, 0, category == ITEM_VIRTUAL_UNIT ? BaseItem::COMPOSITE : BaseItem::LEAF);
    if (failed(added)) {
        return added;
    }
    // add returns only a status, so the new item is looked up again to be filled in.
    BaseMmsItem* const item = find(name);
    if (item == nullptr) {
        return kMissing;
    }
    item->setOwner(task);
    // A virtual unit takes neither branch: it carries no object, and its state and permission stay
    // as the item was created.
    if (category == ITEM_REPOSITORY) {
        (void)item->setCommandRepository(static_cast<TCM::CommandRepository*>(object));
        (void)item->setState(STATE_PRESENT);
    } else if (category == ITEM_FIELD) {
        (void)item->setField(static_cast<MMS::IField*>(object));
        (void)item->setState(STATE_PRESENT);
        (void)item->setPermission(static_cast<int>(permission));
        (void)item->setSetter(setter);
    }
    // Sent once the item is complete, still under the lock.
    notify(0, 0);
    return added;
}

uint32 MMSInstanceBroker::_deleteItem(void** out, uint32 category, char const* name) {
    if (name == nullptr) {
        return kBadArg;
    }
    if (m_root == nullptr) {
        return kNoObject;
    }
    BaseMmsItem* const item = find(name);
    if (item == nullptr) {
        return kNotFound;
    }
    uint16 task = 0;
    if (failed(taskId(&task))) {
        return kMissing;
    }
    // Only the task that registered an item may remove it. The setter task has no such right
    // unless it is also the owner.
    if (item->owner() != task) {
        return kNotOwner;
    }
    // A unit with children is refused without being marked as leaving; its children have to go
    // first.
    if (item->childNum() != 0) {
        return kState;
    }
    // Fetched while the item still exists, because the item must not be touched after remove. For
    // a virtual unit it stays null.
    void* object = nullptr;
    if (category == ITEM_REPOSITORY) {
        object = item->repository();
    } else if (category == ITEM_FIELD) {
        object = item->field();
    }
    // First half of a deferred removal. With one facade out, the count is 1: the item becomes
    // STATE_LEAVING, event 1 is sent and the call fails with 0x80000004. When that facade is
    // released the count reaches 0, event 2 names the owner, and the owner's next call gets past
    // this test.
    if (item->ref() != 0) {
        (void)item->setState(STATE_LEAVING);
        notify(0, 1);
        return kState;
    }
    uint32 const removed = m_root->remove(name, 0);
    if (failed(removed)) {
        return removed;
    }
    if (out != nullptr) {
        *out = object;
    }
    notify(0, 0);
    return removed;
}

// With PERMISSION_SETTER and setter 7, task 7 gets 0 and task 9 gets 1. A permission other than
// the two known values gives 0x80000002, which _getObject turns into 0x80000005.
uint32 MMSInstanceBroker::_getFacadeType(uint16 task, BaseMmsItem const* item) const {
    if (item == nullptr) {
        return kBadArg;
    }
    uint32 const permission = item->permission();
    if (permission == PERMISSION_ALL || (permission == PERMISSION_SETTER && task == item->setter())) {
        return 0;
    }
    return permission == PERMISSION_SETTER ? 1 : kBadArg;
}

uint32 MMSInstanceBroker::_getObject(void** out, uint32 kind, char const* name, bool subscribe,
                                     uint32 ignoreMask, uint32 dirtyAreaCount, uint32 subscriberId) {
    if (name == nullptr || out == nullptr) {
        return kBadArg;
    }
    if (m_root == nullptr) {
        return kNoObject;
    }
    BaseMmsItem* const item = find(name);
    if (item == nullptr) {
        return kNotFound;
    }
    if (item->state() != STATE_PRESENT) {
        return kState;
    }
    uint16 task = 0;
    uint32 const query = taskId(&task);
    if (failed(query)) {
        return query;
    }
    // This replaces only the subscriber id. The choice between read-write and read-only below
    // still uses the calling task.
    if (subscriberId == 0) {
        subscriberId = task;
    }

    // A first level followed by '/' names the virtual unit whose framework the facade offers its
    // requests to.
    char const* const slash = std::strchr(name, '/');
    BaseMmsItem const* unit = m_root;
    char const* unitName = nullptr;
    uint32 unitLength = 0;
    // For "axis//pos" the slash is at index 4, the loop skips both slashes and the unit is the
    // first 4 characters. "axis/" has nothing after the slash and is not found. "/pos" starts with
    // the slash, so it stays with the root and a null unitName.
    if (slash != nullptr && slash != name) {
        char const* after = slash;
        while (*after == '/') {
            ++after;
        }
        if (*after == '\0') {
            return kNotFound;
        }
        // Points into the caller's string and is not terminated after the unit, so it has to
        // travel together with unitLength.
        unitName = name;
        unitLength = static_cast<uint32>(slash - name);
        unit = m_root->item(name, unitLength);
        if (unit == nullptr) {
            return kNotFound;
        }
    }

    if (kind == OBJECT_REPOSITORY || kind == OBJECT_COMMUNICATOR) {
        // The pointer is converted to the requested interface before it becomes void*. getAs casts
        // the void* straight to that interface, and the base classes of one object may lie at
        // different addresses, so the inner cast must name the same type.
        TCM::CommandRepository* const repository = item->repository();
        if (repository == nullptr) {
            return kNoObject;
        }
        *out = kind == OBJECT_REPOSITORY ? static_cast<void*>(static_cast<TCM::IRepository*>(repository))
                                         : static_cast<void*>(static_cast<TCM::ICommunicator*>(repository));
        (void)item->addRef();
        return query;
    }
    if (kind != OBJECT_FACADE) {
        (void)item->addRef();
        return query;
    }

    MMS::IField* const field = item->field();
    if (field == nullptr) {
        return kNoObject;
    }
    // Passed to the facade as it stands now; a framework assigned to the unit later reaches only
    // facades created after that.
    ParameterProc::ILinkFramework* const framework = unit->linkFramework();
    uint32 const type = _getFacadeType(task, item);
    IFacade* facade = nullptr;
    if (type == 0) {
        facade = new (std::nothrow) ReadwriteFacade(field, subscriberId, framework, unitName, unitLength);
    } else if (type == 1) {
        facade = new (std::nothrow) ReadonlyFacade(field, subscriberId, framework, unitName, unitLength);
    } else {
        *out = nullptr;
        return kNoObject;
    }
    // The allocation does not throw, so exhausted memory shows up as null and is reported as
    // 0x80000003.
    if (facade == nullptr) {
        *out = nullptr;
        return kNoMemory;
    }
    uint32 result = query;
    // Subscribing comes before the reference is counted. On failure it is enough to delete the
    // facade, and the item's count needs no correction.
    if (subscribe) {
        result = facade->subscribe(ignoreMask, dirtyAreaCount, false);
        if (failed(result)) {
            delete facade;
            *out = nullptr;
            return kSubscribeFailed;
        }
    }
    *out = facade;
    (void)item->addRef();
    return result;
}

// The name must be the one the object was obtained under, because the count lowered is that of the
// item found by name. Unlike releaseField, it clears *inout on success even when other references
// remain.
uint32 MMSInstanceBroker::_releaseObject(void** inout, uint32 kind, char const* name) {
    if (name == nullptr || inout == nullptr || *inout == nullptr) {
        return kBadArg;
    }
    if (m_root == nullptr) {
        return kNoObject;
    }
    BaseMmsItem* const item = find(name);
    if (item == nullptr) {
        return kNotFound;
    }
    uint16 task = 0;
    uint32 const query = taskId(&task);
    if (failed(query)) {
        return query;
    }
    // Only a facade is deleted, since _getObject made it for this caller; a repository or
    // communicator is the registered object itself. The deletion comes before the count drops, so
    // the item is still referenced while the facade's destructor runs.
    if (kind == OBJECT_FACADE) {
        uint32 const permission = item->permission();
        if (permission != PERMISSION_ALL && permission != PERMISSION_SETTER) {
            return kNoObject;
        }
        delete static_cast<IFacade*>(*inout);
    }
    *inout = nullptr;
    (void)item->release();
    if (item->ref() == 0 && item->state() == STATE_LEAVING) {
        notify(item->owner(), 2);
    }
    return query;
}

// Meant to be called again and again with the same pointer. A leaving item with a facade leads to
// a release, a present item without one to an acquisition, and other combinations return 0 with
// nothing changed.
uint32 MMSInstanceBroker::updateFacadeEx(IFacade** facade, char const* name, uint32 ignoreMask,
                                         uint32 dirtyAreaCount, uint32 subscriberId,
                                         IFacadeNotifier* notifier) {
    if (facade == nullptr) {
        return kFail;
    }
    if (!m_initialised.load(std::memory_order_acquire)) {
        return kNotInitialised;
    }
    uint32 state = 0;
    {
        // The lock covers only the reading of the state, so that the notifier below can run
        // without it. The state may change in between; _getObject and _releaseObject look the item
        // up again, and _getObject checks its state again.
        Locked const locked(m_mutex);
        if (name == nullptr) {
            return kBadArg;
        }
        if (m_root == nullptr) {
            return kNoObject;
        }
        BaseMmsItem const* const item = find(name);
        if (item == nullptr) {
            return kNotFound;
        }
        state = item->state();
    }
    if (state == STATE_LEAVING && *facade != nullptr) {
        // Called before the release, while the facade still exists, so that the client can stop
        // using it.
        if (notifier != nullptr) {
            notifier->onFacadeReleasing(name, *facade);
        }
        if (!m_initialised.load(std::memory_order_acquire)) {
            return kNotInitialised;
        }
        Locked const locked(m_mutex);
        // A copy is passed so that *facade is cleared only on success. After a failed release the
        // caller still holds its facade and can try again.
        void* object = *facade;
        uint32 const rc = _releaseObject(&object, OBJECT_FACADE, name);
        if (!failed(rc)) {
            *facade = nullptr;
        }
        return rc;
    }
    if (state == STATE_PRESENT && *facade == nullptr) {
        if (!m_initialised.load(std::memory_order_acquire)) {
            *facade = nullptr;
            return kNotInitialised;
        }
        uint32 rc = 0;
        {
            Locked const locked(m_mutex);
            void* object = nullptr;
            // A count of 0 asks for a facade without subscription, 1 and 2 pass unchanged, and 5
            // becomes 2.
            rc = _getObject(&object, OBJECT_FACADE, name, dirtyAreaCount != 0, ignoreMask,
                            dirtyAreaCount > 2 ? 2 : dirtyAreaCount, subscriberId);
            *facade = failed(rc) ? nullptr : static_cast<IFacade*>(object);
        }
        // The lock's scope has ended here, so the client may call the broker from this callback.
        if (!failed(rc) && notifier != nullptr) {
            notifier->onFacadeAcquired(name, *facade);
        }
        return rc;
    }
    return 0;
}

uint32 updateFacadeEx(IFacade** facade, char const* name, uint32 ignoreMask, uint32 dirtyAreaCount,
                      uint32 subscriberId, IFacadeNotifier* notifier) {
    return MMSInstanceBroker::getInstance().updateFacadeEx(facade, name, ignoreMask, dirtyAreaCount,
                                                           subscriberId, notifier);
}

// The short form: no areas ignored by mask and no notifier, so the caller learns of a change only
// from its pointer and the result.
uint32 updateFacade(IFacade** facade, char const* name, uint32 dirtyAreaCount, uint32 subscriberId) {
    return updateFacadeEx(facade, name, 0, dirtyAreaCount, subscriberId, nullptr);
}

} // namespace DeviceControl
