// The field engine's lifecycle: construction, builds, roots, subscribers, and the operations that
// are forwarded to a root unchanged.
#include "mms_Base.h"

#include "hlib_HVariant.h"
#include "mms_Function.h"
#include "mms_Result.h"
#include "mms_Root.h"

#include <cstddef>
#include <cstring>

namespace MMS {

namespace {

// Keeps the top bit and the low byte of a result, so finishBuild ignores the bits between them:
// 0x80001234 is reduced to 0x80000034. The masked value is compared with the whole of
// MMS_E_NODEFAULT, so the test can only match while that code has no bits outside the mask.
constexpr uint32 kDefaultsMissingMask = 0x800000FFu;

// Compares the low byte alone once mmsFailed has accepted the code, so a failure counts as a
// missing default whatever its other bits hold. linkBuild relies on this to keep such a failure
// from ending its loop.
bool defaultsMissing(uint32 rc) {
    return mmsFailed(rc) && (rc & 0xFFu) == (MMS_E_NODEFAULT & 0xFFu);
}

} // namespace

// The three memories go to the root list only; the field keeps no pointer to them. The field
// leaves the constructor either ready, with no build counted, or broken, and the caller has to ask
// for the status because a constructor returns no code.
Base::Base(IEventFlagTrigger* trigger, ISharedMemory* tree, ISharedMemory* data, ISharedMemory* task)
    : m_trigger(trigger) {
    // Starts as a failure, so a list that comes back without a result written to rc is not taken
    // for a working one. A list that was made but reported another code stays in m_roots until the
    // destructor releases it.
    uint32 rc = MMS_E_MISSING;
    m_roots = RootList::make<RootList>(&rc, tree, data, task);
    m_status = (m_roots != nullptr && rc == MMS_OK) ? MMS_FIELD_READY : MMS_FIELD_BROKEN;
}

// The subscriber records are freed first and then the root list. No root is told to unsubscribe
// anybody and no trigger is fired on the way.
Base::~Base() {
    (void)removeAllTaskInfo();
    RootList::unmake(m_roots);
    m_roots = nullptr;
}

// ---- dispatch ---------------------------------------------------------------------------------

Root* Base::searchedRootCollection(char const* root) const {
    // A broken field may have no list at all, so the lookup answers null instead of reaching
    // through the pointer.
    if (m_roots == nullptr) {
        return nullptr;
    }
    return root == nullptr ? m_roots->front() : m_roots->get(root);
}

// The state is tested first, so an unknown root in a field that is building answers MMS_E_STATE
// and not MMS_E_NOTFOUND. The output is written only once the state fits, which is why callers
// start with a null pointer and check the code before using it.
uint32 Base::readyRoot(Root** out, char const* root) const {
    if (m_status != MMS_FIELD_READY) {
        return MMS_E_STATE;
    }
    *out = searchedRootCollection(root);
    return *out == nullptr ? MMS_E_NOTFOUND : MMS_OK;
}

// The gate for operations that change a root's structure, description or plugins; a ready field
// has to go through startBuild before they are accepted.
uint32 Base::buildingRoot(Root** out, char const* root) const {
    if (m_status != MMS_FIELD_BUILDING) {
        return MMS_E_STATE;
    }
    *out = searchedRootCollection(root);
    return *out == nullptr ? MMS_E_NOTFOUND : MMS_OK;
}

// Both accepted states are spelled out, so a broken field answers MMS_E_STATE even if it still
// holds a root list.
uint32 Base::anyRoot(Root** out, char const* root) const {
    if (m_status != MMS_FIELD_BUILDING && m_status != MMS_FIELD_READY) {
        return MMS_E_STATE;
    }
    *out = searchedRootCollection(root);
    return *out == nullptr ? MMS_E_NOTFOUND : MMS_OK;
}

// ---- interfaces and status --------------------------------------------------------------------

IEventFlagTrigger* Base::getEventTrigger() {
    return m_trigger;
}

IMutex* Base::getMutex() {
    return nullptr;
}

uint32 Base::getStatus(uint8* out) {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    *out = m_status;
    return MMS_OK;
}

uint32 Base::getRootStatus(char const* root, uint8* out) {
    Root* r = nullptr;
    uint32 const rc = anyRoot(&r, root);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The state and the root name have been judged by now, so a null output together with an
    // unknown root answers MMS_E_NOTFOUND.
    return out == nullptr ? MMS_E_BADARG : r->getStatus(out);
}

uint32 Base::getBuildCount() {
    return m_buildCount;
}

// ---- build ------------------------------------------------------------------------------------

uint32 Base::startBuild() {
    // A repeated call changes nothing and is not counted: starting twice on a new field leaves the
    // build count at 1.
    if (m_status == MMS_FIELD_BUILDING) {
        return MMS_OK;
    }
    if (m_status != MMS_FIELD_READY) {
        return MMS_E_STATE;
    }
    m_status = MMS_FIELD_BUILDING;
    ++m_buildCount;
    return MMS_OK;
}

uint32 Base::linkBuild(uint8 setDefaults) {
    if (m_status != MMS_FIELD_BUILDING) {
        return MMS_E_STATE;
    }
    // An absent or empty list counts as linked here, while finishBuild answers MMS_E_MISSING when
    // there is no list.
    if (m_roots == nullptr || m_roots->head() == nullptr) {
        return MMS_OK;
    }
    uint32 rc = MMS_OK;
    bool missing = false;
    for (RootList::T_ROOT_INFO* item = m_roots->head(); item != nullptr; item = item->next) {
        if (item->root == nullptr) {
            return MMS_E_MISSING;
        }
        rc = item->root->linkBuild(setDefaults);
        // Missing defaults are noted and the loop goes on, so the remaining roots are still
        // linked. Another failure returns at once and leaves the later roots unlinked. The field
        // stays in the building state either way.
        if (defaultsMissing(rc)) {
            missing = true;
        } else if (mmsFailed(rc)) {
            return rc;
        }
    }
    // Other failures have already returned, so a failed code here can only be the last root's
    // missing default, and it goes out with all its bits. If the first of two roots lacks defaults
    // and the second succeeds, rc is a success, missing is true and the answer is MMS_E_NODEFAULT.
    if (mmsFailed(rc)) {
        return rc;
    }
    return missing ? MMS_E_NODEFAULT : rc;
}

uint32 Base::finishBuild(uint8 setDefaults) {
    // Finishing a ready field does nothing: no root is visited, no subscriber is entered and no
    // trigger fires.
    if (m_status == MMS_FIELD_READY) {
        return MMS_OK;
    }
    if (m_status != MMS_FIELD_BUILDING) {
        return MMS_E_STATE;
    }
    if (m_roots == nullptr) {
        return MMS_E_MISSING;
    }
    bool missing = false;
    // Holds the latest subscribe result, not a root's build result, and stays MMS_OK when there
    // are no subscribers.
    uint32 last = MMS_OK;
    for (RootList::T_ROOT_INFO* item = m_roots->head(); item != nullptr; item = item->next) {
        Root* root = item->root;
        if (root == nullptr) {
            return MMS_E_MISSING;
        }
        uint32 const rc = root->finishBuild(setDefaults);
        // A missing default is printed and remembered, but the root still gets its subscribers and
        // the field still becomes ready. The caller can therefore receive a failure code from a
        // build that did finish.
        if ((rc & kDefaultsMissingMask) == MMS_E_NODEFAULT) {
            (void)mmsAssertOutput("[ %s ] Parameters without default value found.\n", "MMS::DEFAULT");
            missing = true;
        } else if (mmsFailed(rc)) {
            // The field stays building, with the roots before this one already finished and
            // subscribed. Another call starts again at the head of the list.
            return rc;
        } else if ((rc & MMS_S_FOUND) != 0) {
            // A successful root that carries this bit gets neither subscribers nor a trigger in
            // this pass. The failure tests come first, so the bit is not read from a failed code.
            continue;
        }
        // Hands over the area indices stored in the record, where subscribe passes zeros for a new
        // subscriber. The addition flag set afterwards is what getRootAdditionFlag reports.
        for (T_SUBSCRIBE_LIST* s = m_subscribers; s != nullptr; s = s->next) {
            last = root->subscribe(s->ignoreMask, s->subscriberId, s->dirtyAreaCount, s->settingIndex,
                                   s->gettingIndex);
            if (mmsFailed(last)) {
                return last;
            }
            (void)root->setAdditionFlag(1, s->subscriberId);
        }
        // Comes after the subscriber loop because the list of whom to tell is taken from the root,
        // which has to know its subscribers by then.
        fire(root, 1, 0);
    }
    // Set last, so an early return above leaves the field building and keeps the operations that
    // need a ready field closed.
    m_status = MMS_FIELD_READY;
    return missing ? MMS_E_NODEFAULT : last;
}

// ---- roots ------------------------------------------------------------------------------------

uint32 Base::createRoot(char const* name, char const* topCollectionName, uint32 maxCollectionNodes,
                        uint32 maxParameterNodes, uint32 stringPoolSize) {
    // A root created here has no subscribers until finishBuild enters the recorded ones, unlike a
    // root made from a description, which gets them at once.
    if (m_status != MMS_FIELD_BUILDING) {
        return MMS_E_STATE;
    }
    if (m_roots == nullptr) {
        return MMS_E_MISSING;
    }
    return m_roots->append(name, topCollectionName, maxCollectionNodes, maxParameterNodes, stringPoolSize);
}

namespace {

// Subscribers enter a described root at once; a failure removes the root again.
template <class Append>
uint32 enterDescribedRoot(Base& field, RootList* roots, char const* name, Append&& append,
                          uint32 (Base::*regist)(Root*)) {
    // As a free function this can reach neither the private list nor the protected registration
    // method, so the calling members hand both in and the state is asked through the public
    // isExecuting.
    if (!field.isExecuting()) {
        return MMS_E_STATE;
    }
    if (roots == nullptr) {
        return MMS_E_MISSING;
    }
    // A failed append returns before the lookup, so only a root that was really appended is ever
    // removed again below.
    uint32 const rc = append();
    if (mmsFailed(rc)) {
        return rc;
    }
    Root* root = name == nullptr ? roots->front() : roots->get(name);
    // registSubscribeID stops at the first failure without taking back the subscribers it has
    // already entered, which is why a failure discards the whole root.
    uint32 const entered = root == nullptr ? MMS_E_MISSING : (field.*regist)(root);
    // The result of destroy is dropped so that the caller learns why entering the root failed.
    if (mmsFailed(entered)) {
        (void)roots->destroy(name);
    }
    return entered;
}

} // namespace

uint32 Base::addRoot(char const* name, sharedRootInfo const& info) {
    return enterDescribedRoot(
        *this, m_roots, name, [&] { return m_roots->append(name, info); }, &Base::registSubscribeID);
}

// The same steps as addRoot, with the mode and a false flag added to the append call. recoveryRoot
// differs from this only by passing true for that flag.
uint32 Base::jointRoot(char const* name, sharedRootInfo const& info, uint8 mode) {
    return enterDescribedRoot(
        *this, m_roots, name, [&] { return m_roots->append(name, info, mode, false); },
        &Base::registSubscribeID);
}

uint32 Base::recoveryRoot(char const* name, sharedRootInfo const& info, uint8 mode) {
    return enterDescribedRoot(
        *this, m_roots, name, [&] { return m_roots->append(name, info, mode, true); },
        &Base::registSubscribeID);
}

uint32 Base::destroyRoot(char const* name) {
    if (m_status != MMS_FIELD_BUILDING) {
        return MMS_E_STATE;
    }
    if (m_roots == nullptr) {
        return MMS_E_MISSING;
    }
    // Removing a root ends the build, also when there is no such root.
    m_status = MMS_FIELD_READY;
    // Without a name the search below is skipped and the first root is the one to go.
    RootList::T_ROOT_INFO* item = m_roots->head();
    if (name != nullptr) {
        // An unknown name makes this null. The search then ends either past the last item or at an
        // item without a root, and both lead to MMS_E_NOTFOUND below.
        Root* wanted = m_roots->get(name);
        while (item != nullptr && item->root != wanted) {
            item = item->next;
        }
    }
    if (item == nullptr || item->root == nullptr) {
        return MMS_E_NOTFOUND;
    }
    // Fired before the subscribers are taken out, because the trigger's list comes from the root:
    // after unregistSubscribeID it would have nobody left to list.
    fire(item->root, 1, 0);
    (void)unregistSubscribeID(item->root);
    // One byte longer than the stored name and zeroed, so a name that fills all kNodeNameSize
    // bytes still ends in a zero. The copy also keeps the name apart from the item that is being
    // destroyed, and supplies the first root's own name when the caller passed null.
    char slot[kNodeNameSize + 1] = {};
    std::memcpy(slot, item->name, kNodeNameSize);
    return m_roots->destroy(slot);
}

uint32 Base::getRootNum(uint32* out) {
    if (m_status != MMS_FIELD_BUILDING && m_status != MMS_FIELD_READY) {
        return MMS_E_STATE;
    }
    if (m_roots == nullptr) {
        return MMS_E_MISSING;
    }
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    *out = m_roots->getNum();
    return MMS_OK;
}

uint32 Base::getRootIdentifier(char* out, uint32 index) {
    if (m_status != MMS_FIELD_BUILDING && m_status != MMS_FIELD_READY) {
        return MMS_E_STATE;
    }
    if (m_roots == nullptr) {
        return MMS_E_MISSING;
    }
    // Neither the buffer nor the index is checked here; the root list judges both.
    return m_roots->getIdentifier(out, index);
}

// ---- subscribers ------------------------------------------------------------------------------

Base::T_SUBSCRIBE_LIST* Base::createSubscribeInfo(uint32 ignoreMask, uint32 subscriberId,
                                                  uint32 dirtyAreaCount) {
    // The record starts with null links and both area indices at 0, the same zeros that subscribe
    // passes to the roots.
    auto* record = RootList::make<T_SUBSCRIBE_LIST>();
    if (record != nullptr) {
        *record = T_SUBSCRIBE_LIST{nullptr, nullptr, subscriberId, dirtyAreaCount, ignoreMask, 0, 0};
    }
    return record;
}

uint32 Base::removeTaskInfo(T_SUBSCRIBE_LIST* record) {
    if (record == nullptr) {
        return MMS_OK;
    }
    // No predecessor is read as being the head, so the whole list is dropped. A record that was
    // never linked also has a null prev and must not be passed here, since the registered
    // subscribers would be lost; subscribe frees such a record directly.
    if (record->prev == nullptr) {
        m_subscribers = nullptr;
    } else {
        record->prev->next = nullptr;
    }
    while (record != nullptr) {
        // Read before the release, because the record's memory is gone afterwards.
        T_SUBSCRIBE_LIST* next = record->next;
        RootList::unmake(record);
        record = next;
    }
    return MMS_OK;
}

uint32 Base::removeAllTaskInfo() {
    (void)removeTaskInfo(m_subscribers);
    m_subscribers = nullptr;
    return MMS_OK;
}

uint32 Base::searchedSubscribeInfo(T_SUBSCRIBE_LIST** out, uint32 subscriberId) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    // Ids are unique in the list, so the first match is the only one. On a miss the caller's
    // pointer keeps its old value.
    for (T_SUBSCRIBE_LIST* s = m_subscribers; s != nullptr; s = s->next) {
        if (s->subscriberId == subscriberId) {
            *out = s;
            return MMS_OK;
        }
    }
    return MMS_E_NOMORE;
}

uint32 Base::registSubscribeID(Root* root) {
    if (root == nullptr) {
        return MMS_E_MISSING;
    }
    // Stays MMS_OK when there are no subscribers, so a root can enter a field that nobody watches.
    uint32 rc = MMS_OK;
    for (T_SUBSCRIBE_LIST* s = m_subscribers; s != nullptr; s = s->next) {
        rc = root->subscribe(s->ignoreMask, s->subscriberId, s->dirtyAreaCount, s->settingIndex,
                             s->gettingIndex);
        if (mmsFailed(rc)) {
            return rc;
        }
        (void)root->setAdditionFlag(1, s->subscriberId);
    }
    return rc;
}

uint32 Base::unregistSubscribeID(Root* root) {
    if (root == nullptr) {
        return MMS_E_MISSING;
    }
    // The records stay in the list, because the subscribers leave this root only and remain
    // registered with the field and its other roots.
    for (T_SUBSCRIBE_LIST* s = m_subscribers; s != nullptr; s = s->next) {
        (void)root->unsubscribe(s->subscriberId);
    }
    return MMS_OK;
}

uint32 Base::subscribe(uint32 ignoreMask, uint32 subscriberId, uint32 dirtyAreaCount, bool raiseAll) {
    if (m_status != MMS_FIELD_READY) {
        return MMS_E_STATE;
    }
    if (m_roots == nullptr) {
        return MMS_E_MISSING;
    }
    if (subscriberId == 0) {
        return MMS_E_BADARG;
    }
    T_SUBSCRIBE_LIST* found = nullptr;
    // An existing subscription is not updated: a second call with another mask or area count
    // answers MMS_E_EXISTS and changes nothing.
    if (searchedSubscribeInfo(&found, subscriberId) == MMS_OK) {
        return MMS_E_EXISTS;
    }
    // Made before any root is touched, so running out of memory leaves nothing to undo.
    T_SUBSCRIBE_LIST* record = createSubscribeInfo(ignoreMask, subscriberId, dirtyAreaCount);
    if (record == nullptr) {
        return MMS_E_NOMEM;
    }
    uint32 rc = MMS_OK;
    // Marks the root that refused and so doubles as the end of the undo loop. If the third of
    // three roots refuses, this points at the third and the first two are unsubscribed again; if
    // all accept, it ends as null.
    RootList::T_ROOT_INFO* done = m_roots->head();
    for (; done != nullptr; done = done->next) {
        rc = done->root == nullptr ? MMS_E_MISSING
                                   : done->root->subscribe(ignoreMask, subscriberId, dirtyAreaCount, 0, 0);
        if (mmsFailed(rc)) {
            break;
        }
    }
    if (mmsFailed(rc)) {
        for (RootList::T_ROOT_INFO* item = m_roots->head(); item != done; item = item->next) {
            (void)item->root->unsubscribe(subscriberId);
        }
        // The record is not in the list yet, so it is released directly.
        RootList::unmake(record);
        return rc;
    }
    if (m_subscribers == nullptr) {
        m_subscribers = record;
    } else {
        // Appending at the tail keeps the order of subscription, which is also the order in which
        // a new root receives its subscribers.
        T_SUBSCRIBE_LIST* last = m_subscribers;
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = record;
        record->prev = last;
    }
    // The loop above has failed on any item without a root, so no null test is needed here. The
    // trigger names this one subscriber, and the others are not addressed.
    if (raiseAll) {
        for (RootList::T_ROOT_INFO* item = m_roots->head(); item != nullptr; item = item->next) {
            (void)item->root->raiseDirtyFlag(subscriberId);
        }
        (void)sendEventTriggerTo(m_trigger, 1, 0, subscriberId);
    }
    return rc;
}

uint32 Base::unsubscribe(uint32 subscriberId) {
    if (m_status != MMS_FIELD_READY) {
        return MMS_E_STATE;
    }
    if (m_roots == nullptr) {
        return MMS_E_MISSING;
    }
    T_SUBSCRIBE_LIST* record = nullptr;
    // An unknown id counts as already gone, so unsubscribing twice succeeds both times.
    if (searchedSubscribeInfo(&record, subscriberId) != MMS_OK) {
        return MMS_OK;
    }
    // All roots drop the subscriber before the record goes; a root's failure neither stops the
    // others nor reaches the caller.
    for (RootList::T_ROOT_INFO* item = m_roots->head(); item != nullptr; item = item->next) {
        if (item->root != nullptr) {
            (void)item->root->unsubscribe(subscriberId);
        }
    }
    // The head has no predecessor to patch, so the list pointer itself moves on; otherwise it
    // would keep pointing at the released record.
    if (record->prev == nullptr) {
        m_subscribers = record->next;
    } else {
        record->prev->next = record->next;
    }
    // When the head is removed, its successor gets a null prev, which is the mark by which
    // removeTaskInfo recognises the new head.
    if (record->next != nullptr) {
        record->next->prev = record->prev;
    }
    RootList::unmake(record);
    return MMS_OK;
}

uint32 Base::getRootAdditionFlag(char const* root, uint32 subscriberId, uint8 clear) {
    Root* r = nullptr;
    uint32 const rc = readyRoot(&r, root);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The value doubles as a result code, so it is tested with mmsFailed before anything is
    // cleared. Reading first gives the caller the flag as it was.
    uint32 const flag = r->getAdditionFlag(subscriberId);
    if (clear != 0 && !mmsFailed(flag)) {
        (void)r->setAdditionFlag(0, subscriberId);
    }
    return flag;
}

uint32 Base::sendEventTrigger(IEventFlagTrigger* trigger, uint8 includeSetter, uint32 setterId,
                              T_TASK_LIST* list) {
    return trigger == nullptr ? MMS_OK : trigger->trigger(includeSetter, setterId, list);
}

uint32 Base::sendEventTriggerTo(IEventFlagTrigger* trigger, uint8 includeSetter, uint32 setterId,
                                uint32 subscriberId) {
    if (trigger == nullptr) {
        return MMS_OK;
    }
    // The list is a base address and the offset of its item. The 8-byte member in front puts the
    // item at offset 8, which sets it apart from the list with offset 0 that fire starts from. All
    // of it lives on the stack, so the trigger can use it only until the call returns.
    struct OneItem {
        uint64_t origin;
        T_TASK_ITEM item;
    } one{0, {0, subscriberId}};
    T_TASK_LIST list{&one, offsetof(OneItem, item)};
    return trigger->trigger(includeSetter, setterId, &list);
}

void Base::fire(Root* root, uint8 includeSetter, uint32 setterId) {
    // Tested first so that no list is taken from the root when there is nobody to pass it to.
    if (m_trigger == nullptr) {
        return;
    }
    T_TASK_LIST list{nullptr, 0};
    // If the list cannot be taken, nobody is told and the caller does not learn of it, because
    // this method returns nothing.
    if (!mmsFailed(root->getTaskList(&list))) {
        (void)sendEventTrigger(m_trigger, includeSetter, setterId, &list);
    }
}

uint8* Base::getTaskDirtyMem(char const* root, uint32 subscriberId) const {
    Root* r = nullptr;
    // Wrong state and unknown root both end as null here; a caller who needs the reason has to ask
    // for the status.
    return mmsFailed(readyRoot(&r, root)) ? nullptr : r->getTaskDirtyMem(subscriberId);
}

uint32 Base::setOption2notifyMode(uint32 option, uint32 notifyMode) {
    // Option bits 0x01, 0x04, 0x20 and 0x80 add the mode bits 0x2, 0x1, 0x4 and 0x1; other option
    // bits are ignored. Bits are only added, so what the caller set stays: option 0x21 with mode
    // 0x1 gives 0x1 | 0x2 | 0x4 = 0x7.
    if ((option & 0x01u) != 0) {
        notifyMode |= 0x2u;
    }
    if ((option & 0x04u) != 0) {
        notifyMode |= 0x1u;
    }
    if ((option & 0x20u) != 0) {
        notifyMode |= 0x4u;
    }
    if ((option & 0x80u) != 0) {
        notifyMode |= 0x1u;
    }
    return notifyMode;
}

// ---- building-state operations ----------------------------------------------------------------

uint32 Base::attachOrderedNotify(char const* root, OrderedNotify::ISetOrderedNotify* table) {
    // Unlike the operations after it, this one wants a ready field and answers MMS_E_STATE during
    // a build.
    Root* r = nullptr;
    uint32 const rc = readyRoot(&r, root);
    return mmsFailed(rc) ? rc : r->attachOrderedNotify(table);
}

uint32 Base::setDescName(char const* root, char const* name) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : r->setDescName(name);
}

uint32 Base::setDescVersion(char const* root, char const* version) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : r->setDescVersion(version);
}

uint32 Base::addCollectionFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth,
                               char const* name, uint32 channelCount) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : r->addCollectionFast(indexOut, fast, depth, name, channelCount);
}

uint32 Base::addCollection(uint32* indexOut, char const* root, char const* address, uint32 length,
                           char const* name, uint32 channelCount) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : r->addCollection(indexOut, address, length, name, channelCount);
}

uint32 Base::addPrmFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth,
                        char const* name, uint32 count, uint32 type, HVariant const* min, HVariant const* max,
                        HVariant const* def, HVariant const* step, HVariant const* nominal, char const* unit,
                        uint32 unitSize, uint32 scaling, uint32 kind, char const* nameFormat,
                        uint32 nameFormatSize) {
    // Only the state and the root name are checked here; limits, default and texts go to the root
    // as they come.
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc
                         : r->addPrmFast(indexOut, fast, depth, name, count, type, min, max, def, step,
                                         nominal, unit, unitSize, scaling, kind, nameFormat, nameFormatSize);
}

uint32 Base::addPrm(uint32* indexOut, char const* root, char const* address, uint32 length, char const* name,
                    uint32 count, uint32 type, HVariant const* min, HVariant const* max, HVariant const* def,
                    HVariant const* step, HVariant const* nominal, char const* unit, uint32 unitSize,
                    uint32 scaling, uint32 kind, char const* nameFormat, uint32 nameFormatSize) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc
                         : r->addPrm(indexOut, address, length, name, count, type, min, max, def, step,
                                     nominal, unit, unitSize, scaling, kind, nameFormat, nameFormatSize);
}

// Nodes are never deleted.
uint32 Base::delCollectionFast(char const* root, uint32 const* /*fast*/, uint32 /*depth*/) {
    // The state and the root are still checked, so a ready field answers MMS_E_STATE and an
    // unknown root MMS_E_NOTFOUND before MMS_E_UNSUPPORTED is reached. The address is not looked
    // at.
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : MMS_E_UNSUPPORTED;
}

uint32 Base::delCollection(char const* root, char const* /*address*/, uint32 /*length*/) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : MMS_E_UNSUPPORTED;
}

uint32 Base::delPrmFast(char const* root, uint32 const* /*fast*/, uint32 /*depth*/) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : MMS_E_UNSUPPORTED;
}

uint32 Base::delPrm(char const* root, char const* /*address*/, uint32 /*length*/) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : MMS_E_UNSUPPORTED;
}

uint32 Base::appendPluginFast(ILinkPlugin* plugin, char const* root, uint32 const* fast, uint32 depth) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : r->appendPluginFast(plugin, fast, depth);
}

uint32 Base::appendPlugin(ILinkPlugin* plugin, char const* root, char const* address, uint32 length) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : r->appendPlugin(plugin, address, length);
}

uint32 Base::removePluginFast(char const* root, uint32 const* fast, uint32 depth) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : r->removePluginFast(fast, depth);
}

uint32 Base::removePlugin(char const* root, char const* address, uint32 length) {
    Root* r = nullptr;
    uint32 const rc = buildingRoot(&r, root);
    return mmsFailed(rc) ? rc : r->removePlugin(address, length);
}

uint32 Base::getPluginFast(ILinkPlugin** out, char const* root, uint32 const* fast, uint32 depth) {
    Root* r = nullptr;
    // Looking a plugin up also works on a ready field, while attaching and removing one need a
    // build.
    uint32 const rc = anyRoot(&r, root);
    return mmsFailed(rc) ? rc : r->getPluginFast(out, fast, depth);
}

uint32 Base::getPlugin(ILinkPlugin** out, char const* root, char const* address, uint32 length) {
    Root* r = nullptr;
    uint32 const rc = anyRoot(&r, root);
    return mmsFailed(rc) ? rc : r->getPlugin(out, address, length);
}

uint32 Base::isPluginFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    // The lookup can succeed and still leave this null, which becomes a 0 in the output. When the
    // lookup fails, the output keeps its old value.
    ILinkPlugin* plugin = nullptr;
    uint32 const rc = getPluginFast(&plugin, root, fast, depth);
    if (!mmsFailed(rc)) {
        *out = plugin != nullptr ? 1 : 0;
    }
    return rc;
}

uint32 Base::isPlugin(uint8* out, char const* root, char const* address, uint32 length) {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    ILinkPlugin* plugin = nullptr;
    uint32 const rc = getPlugin(&plugin, root, address, length);
    if (!mmsFailed(rc)) {
        *out = plugin != nullptr ? 1 : 0;
    }
    return rc;
}

} // namespace MMS
