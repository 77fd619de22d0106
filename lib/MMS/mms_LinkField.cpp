/*
 * Serialises the link operations of a parameter field: a call takes the field's mutex, goes on to
 * m_base with its arguments, and brings back the answer found there. Calls that edit links,
 * handles or subscriptions ask for kLockWrite, queries ask for kLockRead. Two paths do more:
 * finishBuild also fills m_tree from the finished base, and copyPrm hands a root's description and
 * dirty flags to a second field. The lock is treated as not reentrant, so code already running
 * under it must go to m_base and not back through the public methods.
 */
#include "mms_LinkField.h"

#include "mms_MutexLock.h"
#include "mms_Result.h"
#include "mms_Root.h"

#include <cstring>

namespace MMS {

// The base class is constructed before the members, so LockingField receives m_base while it is
// still unconstructed and may do no more than keep hold of it. m_tree is declared ahead of m_base,
// so the pointer given to m_base already refers to a live tree.
LinkField::LinkField(IEventFlagTrigger* fieldTrigger, IEventFlagTrigger* linkTrigger, IMutex* mutex,
                     ISharedMemory* treeMemory, ISharedMemory* dataMemory, ISharedMemory* taskMemory)
    : LockingField(m_base, mutex),
      m_base(fieldTrigger, linkTrigger, treeMemory, dataMemory, taskMemory, &m_tree) {}

uint32 LinkField::finishBuild(uint8 setDefaults) {
    // One write lock spans both the build and the filling of the tree, so no caller that takes
    // this lock can meet a built root before the tree has been offered it.
    MutexLock const lock(getMutex(), kLockWrite);
    uint32 const rc = m_base.finishBuild(setDefaults);
    if (!mmsFailed(rc) || rc == MMS_E_NODEFAULT) {
        // Roots the tree has already answer MMS_E_EXISTS there: the build's answer is the engine's.
        (void)m_tree.initialize(&m_base);
    }
    return rc;
}

uint32 LinkField::copyPrm(char const* sourceRoot, IField* destination, char const* destinationRoot,
                          uint8 copyMode, uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource,
                          uint8 option, uint32 notifyMode) {
    MutexLock const lock(getMutex(), kLockRead);
    // The argument order changes here: option and notifyMode move ahead of the two ids and
    // clearSource. Neighbouring arguments share integer types, so a mix-up would compile without
    // complaint.
    return _copyPrm(sourceRoot, destination, destinationRoot, copyMode, option, notifyMode, eventSetterId,
                    sourceSubscriberId, clearSource);
}

// Expects the caller to hold this field's lock already and takes none itself. The copy has two
// halves: m_base describes the source root in info, then the destination builds its side from that
// description.
uint32 LinkField::_copyPrm(char const* sourceRoot, IField* destination, char const* destinationRoot,
                           uint8 copyMode, uint8 option, uint32 notifyMode, uint32 eventSetterId,
                           uint32 sourceSubscriberId, uint8 clearSource) {
    // The destination locks itself: this field as its own destination would wait on its own lock.
    auto* const other = dynamic_cast<LockingField*>(destination);
    // The cast also yields null for a null destination, so that case is answered here together
    // with fields that are not locking fields.
    if (other == nullptr || other == this) {
        return MMS_E_BADARG;
    }
    sharedRootInfo info;
    // Must succeed before the other field is touched: a source that cannot be described leaves the
    // destination unchanged.
    uint32 rc = m_base.copyPrm(&info, sourceRoot);
    if (mmsFailed(rc)) {
        return rc;
    }
    uint8* const dirty = m_base.getTaskDirtyMem(sourceRoot, sourceSubscriberId);
    rc = other->copyDstPrm(destinationRoot, info, copyMode, option, notifyMode, eventSetterId, dirty);
    // Zeroing comes after copyDstPrm because that call is given the same flags; the other way
    // round it would find none set. With no dirty memory for the subscriber there is nothing to
    // clear.
    if (clearSource != 0 && dirty != nullptr) {
        std::memset(dirty, 0, info.dirtySize);
    }
    return rc;
}

// ---- link operations --------------------------------------------------------------------------

uint32 LinkField::linkSubscribe(uint32 subscriber, uint32 reserved, bool notify) {
    // The lock needs a name: an unnamed temporary would be destroyed at the end of its own
    // statement and leave the next line unprotected. The return value is computed before the lock
    // is released. The same holds for the methods below.
    MutexLock const lock(getMutex(), kLockWrite);
    return m_base.linkSubscribe(subscriber, reserved, notify);
}

uint32 LinkField::linkUnsubscribe(uint32 subscriber) {
    MutexLock const lock(getMutex(), kLockWrite);
    return m_base.linkUnsubscribe(subscriber);
}

uint32 LinkField::linkHndlOpen(uint32* handle) {
    MutexLock const lock(getMutex(), kLockWrite);
    return m_base.linkHndlOpen(handle);
}

uint32 LinkField::linkHndlClose(uint32 handle) {
    MutexLock const lock(getMutex(), kLockWrite);
    return m_base.linkHndlClose(handle);
}

// No argument is checked at this layer, here or in the other link calls; a null pointer or an
// unknown root reaches m_base as given.
uint32 LinkField::createLink(uint32* linkId, char const* root, uint32 handle, uint8 includeSelf,
                             uint32 subscriber) {
    MutexLock const lock(getMutex(), kLockWrite);
    return m_base.createLink(linkId, root, handle, includeSelf, subscriber);
}

uint32 LinkField::deleteLink(char const* root, uint32 linkId, uint32 handle, uint8 includeSelf,
                             uint32 subscriber) {
    MutexLock const lock(getMutex(), kLockWrite);
    return m_base.deleteLink(root, linkId, handle, includeSelf, subscriber);
}

uint32 LinkField::addLinkPrm(char const* root, uint32 linkId, uint32 const* fastAddress,
                             uint32 const* channels, uint32 depth, uint32 handle, uint8 includeSelf,
                             uint32 subscriber) {
    MutexLock const lock(getMutex(), kLockWrite);
    return m_base.addLinkPrm(root, linkId, fastAddress, channels, depth, handle, includeSelf, subscriber);
}

uint32 LinkField::removeLinkPrm(char const* root, uint32 linkId, uint32 const* fastAddress,
                                uint32 const* channels, uint32 depth, uint32 handle, uint8 includeSelf,
                                uint32 subscriber) {
    MutexLock const lock(getMutex(), kLockWrite);
    return m_base.removeLinkPrm(root, linkId, fastAddress, channels, depth, handle, includeSelf, subscriber);
}

uint32 LinkField::setLinkOnOff(char const* root, uint32 linkId, uint16 onOff, uint32 handle,
                               uint8 includeSelf, uint32 subscriber) {
    MutexLock const lock(getMutex(), kLockWrite);
    return m_base.setLinkOnOff(root, linkId, onOff, handle, includeSelf, subscriber);
}

// The result is a snapshot. Once the lock is released another thread may switch the link, so a
// decision based on it can already be out of date.
uint32 LinkField::getLinkOnOff(uint16* onOff, char const* root, uint32 linkId) {
    MutexLock const lock(getMutex(), kLockRead);
    return m_base.getLinkOnOff(onOff, root, linkId);
}

uint32 LinkField::setLinkType(char const* root, uint32 linkId, uint16 type, uint32 handle, uint8 includeSelf,
                              uint32 subscriber) {
    MutexLock const lock(getMutex(), kLockWrite);
    return m_base.setLinkType(root, linkId, type, handle, includeSelf, subscriber);
}

uint32 LinkField::getLinkType(uint16* type, char const* root, uint32 linkId) {
    MutexLock const lock(getMutex(), kLockRead);
    return m_base.getLinkType(type, root, linkId);
}

uint32 LinkField::getNumOfLink(uint32* count, char const* root) {
    MutexLock const lock(getMutex(), kLockRead);
    return m_base.getNumOfLink(count, root);
}

uint32 LinkField::getNumOfLinkPrm(uint32* count, char const* root, uint32 linkId) {
    MutexLock const lock(getMutex(), kLockRead);
    return m_base.getNumOfLinkPrm(count, root, linkId);
}

// The count from getNumOfLink and the lookup here run under separate locks. A loop over the
// indexes can therefore see links come or go between two calls and must cope with a failing
// answer.
uint32 LinkField::cnvIndexToLinkID(uint32* linkId, char const* root, uint32 index) {
    MutexLock const lock(getMutex(), kLockRead);
    return m_base.cnvIndexToLinkID(linkId, root, index);
}

uint32 LinkField::getLinkItemInfo(uint32* fastAddress, uint32* channels, uint32* depth, HVariant* value,
                                  uint32 capacity, char const* root, uint32 linkId, uint32 index) {
    MutexLock const lock(getMutex(), kLockRead);
    return m_base.getLinkItemInfo(fastAddress, channels, depth, value, capacity, root, linkId, index);
}

uint32 LinkField::isLinkChanged(uint8* changed, char const* root, char const* linkAddress, uint32 length,
                                uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber) {
    MutexLock const lock(getMutex(), kLockRead);
    return m_base.isLinkChanged(changed, root, linkAddress, length, indexes, depth, clear, subscriber);
}

uint32 LinkField::isLinkChangedFast(uint8* changed, char const* root, uint32 const* kinds,
                                    uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber) {
    MutexLock const lock(getMutex(), kLockRead);
    return m_base.isLinkChangedFast(changed, root, kinds, indexes, depth, clear, subscriber);
}

} // namespace MMS
