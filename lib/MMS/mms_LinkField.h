// The parameter field with link groups: the whole field interface and the link interface, every
// call serialised under the field's mutex as the locking field does, over a link base and the
// search tree it finds a parameter's links with.
//
// It differs from a plain locking field in this: writes, array writes and partial imports carry
// changes to the other members of the touched links; whole-root exports carry the root's link data
// and whole-root imports replace the root's links from it; roots get link lists when made and lose
// their links when destroyed; a finished build fills the search tree; and a copy into another
// field holds only this field's control and get locks while the destination takes its own.
#ifndef MMS_LINKFIELD_H
#define MMS_LINKFIELD_H

#include "hlib_defs.h"
#include "mms_ILink.h"
#include "mms_LinkBase.h"
#include "mms_LockingField.h"
#include "mms_SearchTree.h"

namespace MMS {

class LinkField : public LockingField, public ILink {
public:
    // The mutex is not owned and must outlive the field; any memory may be null (heap 1).
    LinkField(IEventFlagTrigger* fieldTrigger, IEventFlagTrigger* linkTrigger, IMutex* mutex,
              ISharedMemory* treeMemory, ISharedMemory* dataMemory, ISharedMemory* taskMemory);
    // Takes no lock: nobody else may use the field any more.
    ~LinkField() override = default;
    LinkField(LinkField const&) = delete;
    LinkField& operator=(LinkField const&) = delete;

    // The engine's answer; after a build that succeeded (or left parameters without default) the
    // search tree learns the roots it lacks.
    uint32 finishBuild(uint8 setDefaults) override;
    // Into a root of destination, which must be a locking field; only this field is locked here.
    uint32 copyPrm(char const* sourceRoot, IField* destination, char const* destinationRoot, uint8 copyMode,
                   uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource, uint8 option,
                   uint32 notifyMode) override;
    using LockingField::copyPrm;

    uint32 linkSubscribe(uint32 subscriber, uint32 reserved, bool notify) override;
    uint32 linkUnsubscribe(uint32 subscriber) override;
    uint32 linkHndlOpen(uint32* handle) override;
    uint32 linkHndlClose(uint32 handle) override;
    uint32 createLink(uint32* linkId, char const* root, uint32 handle, uint8 includeSelf,
                      uint32 subscriber) override;
    uint32 deleteLink(char const* root, uint32 linkId, uint32 handle, uint8 includeSelf,
                      uint32 subscriber) override;
    uint32 addLinkPrm(char const* root, uint32 linkId, uint32 const* fastAddress, uint32 const* channels,
                      uint32 depth, uint32 handle, uint8 includeSelf, uint32 subscriber) override;
    uint32 removeLinkPrm(char const* root, uint32 linkId, uint32 const* fastAddress, uint32 const* channels,
                         uint32 depth, uint32 handle, uint8 includeSelf, uint32 subscriber) override;
    uint32 setLinkOnOff(char const* root, uint32 linkId, uint16 onOff, uint32 handle, uint8 includeSelf,
                        uint32 subscriber) override;
    uint32 getLinkOnOff(uint16* onOff, char const* root, uint32 linkId) override;
    uint32 setLinkType(char const* root, uint32 linkId, uint16 type, uint32 handle, uint8 includeSelf,
                       uint32 subscriber) override;
    uint32 getLinkType(uint16* type, char const* root, uint32 linkId) override;
    uint32 getNumOfLink(uint32* count, char const* root) override;
    uint32 getNumOfLinkPrm(uint32* count, char const* root, uint32 linkId) override;
    uint32 cnvIndexToLinkID(uint32* linkId, char const* root, uint32 index) override;
    uint32 getLinkItemInfo(uint32* fastAddress, uint32* channels, uint32* depth, HVariant* value,
                           uint32 capacity, char const* root, uint32 linkId, uint32 index) override;
    uint32 isLinkChanged(uint8* changed, char const* root, char const* linkAddress, uint32 length,
                         uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber) override;
    uint32 isLinkChangedFast(uint8* changed, char const* root, uint32 const* kinds, uint32 const* indexes,
                             uint32 depth, uint8 clear, uint32 subscriber) override;

protected:
    uint32 _copyPrm(char const* sourceRoot, IField* destination, char const* destinationRoot, uint8 copyMode,
                    uint8 option, uint32 notifyMode, uint32 eventSetterId, uint32 sourceSubscriberId,
                    uint8 clearSource) override;

private:
    // Declared first so that it outlives the links, whose entries it holds.
    SearchTree m_tree;
    LinkBase m_base;
};

} // namespace MMS

#endif // MMS_LINKFIELD_H
