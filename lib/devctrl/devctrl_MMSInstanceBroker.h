// The registry through which the device's tasks share parameter memories: fields and command
// repositories registered under '/'-separated names, handed out as references or as facades.
//
// Every public operation answers 0x80000009 until initialize ran, then works under the control
// lock of the mutex given to initialize. The operations named with a leading '_' do the same work
// without that check and lock, for callers that already hold it.
#ifndef DEVCTRL_MMSINSTANCEBROKER_H
#define DEVCTRL_MMSINSTANCEBROKER_H

#include "devctrl_MmsItem.h"
#include "hlib_defs.h"

#include <atomic>

namespace MMS {
class IField;
class IMutex;
} // namespace MMS
namespace TCM {
class CommandRepository;
class ICommunicator;
class IRepository;
} // namespace TCM
namespace ParameterProc {
class ILinkFramework;
}

namespace DeviceControl {

class IFacade;

// Runs under the broker's control lock: it must not call back into the broker.
class IBrokerNotifier {
public:
    virtual ~IBrokerNotifier() = default;
    // event 0: an item was added or removed (owner 0); 1: an unregistration was deferred because
    // the item is referenced (owner 0); 2: a leaving item lost its last reference (owner = the
    // item's owner task, which may now unregister it).
    virtual void onItemEvent(uint16 owner, uint32 event) = 0;
};

// Runs outside the broker's lock.
class IFacadeNotifier {
public:
    virtual ~IFacadeNotifier() = default;
    virtual void onFacadeAcquired(char const* name, IFacade* facade) = 0;
    virtual void onFacadeReleasing(char const* name, IFacade* facade) = 0;
};

class MMSInstanceBroker {
public:
    enum CATEGORY_ITEM_TYPE : uint32 { ITEM_FIELD = 0, ITEM_REPOSITORY = 1, ITEM_VIRTUAL_UNIT = 2, ITEM_OTHER = 3 };
    enum CATEGORY_ITEM_STATE : uint32 { STATE_PRESENT = 1, STATE_LEAVING = 2 };
    // 0: every task writes; 1: only the setter task writes; others make facade creation fail.
    enum CATEGORY_MMS_PERMISSION : uint32 { PERMISSION_ALL = 0, PERMISSION_SETTER = 1 };
    enum CATEGORY_OBJECT_TYPE : uint32 { OBJECT_FACADE = 0, OBJECT_COMMUNICATOR = 1, OBJECT_REPOSITORY = 2 };

    // A broker of one's own, uninitialised, with its own root item.
    MMSInstanceBroker();
    ~MMSInstanceBroker();
    MMSInstanceBroker(MMSInstanceBroker const&) = delete;
    MMSInstanceBroker& operator=(MMSInstanceBroker const&) = delete;

    // The process-wide broker, made on first use.
    static MMSInstanceBroker& getInstance();

    // Neither is owned; notifier may be null. 0x80000004 the second time.
    uint32 initialize(MMS::IMutex& mutex, IBrokerNotifier* notifier);

    uint32 createVirtualUnit(char const* name);
    uint32 deleteVirtualUnit(char const* name);
    uint32 registerMmsInstance(MMS::IField* field, char const* name, CATEGORY_MMS_PERMISSION permission,
                               uint16 setter);
    uint32 unregisterMmsInstance(MMS::IField** out, char const* name);
    uint32 registerCommandRepository(TCM::CommandRepository* repository, char const* name);
    uint32 unregisterCommandRepository(TCM::CommandRepository** out, char const* name);
    uint32 getField(MMS::IField** out, char const* name);
    // Leaves *inout set while other references remain.
    uint32 releaseField(MMS::IField** inout, char const* name);
    // Facade kind (read-write or read-only) follows the calling task, not the subscriber id; a
    // subscriber id of 0 means the calling task's.
    uint32 getFacade(IFacade** out, char const* name, bool subscribe, uint32 ignoreMask,
                     uint32 dirtyAreaCount, uint32 subscriberId);
    uint32 releaseFacade(IFacade** inout, char const* name);
    uint32 getCommunicator(TCM::ICommunicator** out, char const* name);
    uint32 releaseCommunicator(TCM::ICommunicator** inout, char const* name);
    uint32 getRepository(TCM::IRepository** out, char const* name);
    uint32 releaseRepository(TCM::IRepository** inout, char const* name);
    // A null or empty name means the root.
    uint32 assignLinkFramework(ParameterProc::ILinkFramework* framework, char const* name);
    uint32 removeLinkFramework(ParameterProc::ILinkFramework** out, char const* name);
    // 6 (not a failure) for an unknown name, *out then unchanged.
    uint32 checkItem(CATEGORY_ITEM_TYPE* out, char const* name);
    uint32 getState(CATEGORY_ITEM_STATE* out, char const* name);

    // updateFacadeEx against this broker.
    uint32 updateFacadeEx(IFacade** facade, char const* name, uint32 ignoreMask, uint32 dirtyAreaCount,
                          uint32 subscriberId, IFacadeNotifier* notifier);

    // ---- for callers holding the control lock
    uint32 _createItem(void* object, uint32 category, char const* name, uint32 permission, uint16 setter);
    uint32 _deleteItem(void** out, uint32 category, char const* name);
    // out receives an IFacade*, TCM::ICommunicator* or TCM::IRepository* by kind.
    uint32 _getObject(void** out, uint32 kind, char const* name, bool subscribe, uint32 ignoreMask,
                      uint32 dirtyAreaCount, uint32 subscriberId);
    uint32 _releaseObject(void** inout, uint32 kind, char const* name);
    // 0 read-write, 1 read-only.
    uint32 _getFacadeType(uint16 taskId, BaseMmsItem const* item) const;

private:
    class Locked;
    // fn under the control lock, or 0x80000009 before initialize.
    template <typename Fn> uint32 underLock(Fn&& fn);
    template <typename T>
    uint32 getAs(T** out, uint32 kind, char const* name, bool subscribe, uint32 ignoreMask,
                 uint32 dirtyAreaCount, uint32 subscriberId);
    template <typename T> uint32 releaseAs(T** inout, uint32 kind, char const* name);
    template <typename T> uint32 deleteAs(T** out, uint32 category, char const* name);
    BaseMmsItem* find(char const* name) const;
    void notify(uint16 owner, uint32 event);

    CompositeMmsItem* m_root;
    MMS::IMutex* m_mutex = nullptr;
    IBrokerNotifier* m_notifier = nullptr;
    // Read before the lock is taken.
    std::atomic<bool> m_initialised{false};
};

// Keeps *facade in step with the named item of the process-wide broker: acquires a facade once
// the item is present (subscribing when dirtyAreaCount is not 0, with at most 2 dirty areas),
// releases it once the item is leaving. The notifier is called outside the broker's lock.
uint32 updateFacadeEx(IFacade** facade, char const* name, uint32 ignoreMask, uint32 dirtyAreaCount,
                      uint32 subscriberId, IFacadeNotifier* notifier);
uint32 updateFacade(IFacade** facade, char const* name, uint32 dirtyAreaCount, uint32 subscriberId);

} // namespace DeviceControl

#endif // DEVCTRL_MMSINSTANCEBROKER_H
