// The field engine extended with link groups: numbered groups of parameter elements of one root
// whose members follow each other's changes (the same relative change, or a toggle for on/off
// parameters), change bits about the links per link subscriber, one edit handle at a time for the
// link structure, and the root's links carried as link data behind whole-root export blobs.
//
// It takes no lock: the linked field serialises every call and fires the link event trigger
// inside its lock. The search tree is borrowed; the linked field fills it at every finished build,
// and until then a root's parameters cannot become members.
#ifndef MMS_LINKBASE_H
#define MMS_LINKBASE_H

#include "hlib_defs.h"
#include "mms_Base.h"
#include "mms_LinkTypes.h"
#include "mms_RootLinkList.h"
#include "mms_SharedMemWrapper.h"
#include "mms_TaskItemList.h"

class HVariant;
class HVariantArray;

namespace MMS {

class SearchTree;

// The process-wide edit-handle generator: state = state x 1103515245 + 12345 (mod 2^32), from 1;
// the handle is bits 16..30 of the new state, 0 replaced by 1.
[[nodiscard]] uint32 localRandomStep(uint32* state);
// The next handle of the process; safe to call from several fields at once.
[[nodiscard]] uint32 localRandom();

class LinkBase : public Base {
public:
    // The engine takes the field trigger and the memories; the link layer subscribes to it as
    // MMS_LINK_SUBSCRIBER and keeps its subscriber records in the task memory. When its own
    // records cannot be made it stays broken: link operations and createRoot, addRoot and
    // jointRoot answer MMS_E_NOMEM. Nothing is owned but the link structures.
    LinkBase(IEventFlagTrigger* fieldTrigger, IEventFlagTrigger* linkTrigger, ISharedMemory* treeMemory,
             ISharedMemory* dataMemory, ISharedMemory* taskMemory, SearchTree* tree);
    ~LinkBase() override;
    LinkBase(LinkBase const&) = delete;
    LinkBase& operator=(LinkBase const&) = delete;

    using IField::getPrmDef;
    using IField::getPrmDefFast;

    // ---- field operations with link lists, propagation and link data
    uint32 createRoot(char const* name, char const* topCollectionName, uint32 maxCollectionNodes,
                      uint32 maxParameterNodes, uint32 stringPoolSize) override;
    uint32 addRoot(char const* name, sharedRootInfo const& info) override;
    uint32 jointRoot(char const* name, sharedRootInfo const& info, uint8 mode) override;
    // The engine's answer; the root's links, link list and search-tree image go whatever it says.
    uint32 destroyRoot(char const* name) override;
    uint32 importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                          uint32 const* fast, uint32 const* channels, uint32 depth, uint8 factor,
                          uint8 notifySetter, uint8 option, uint32 setterId, ISetChecker const* checker,
                          uint32 notifyMode, ExternalSetArg const* external) override;
    uint32 importData(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                      char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                      uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                      ISetChecker const* checker, uint32 notifyMode, ExternalSetArg const* external) override;
    uint32 getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                 uint8 wholeLastLevel) override;
    uint32 getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                  uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                  uint8 rangesOnAllLevels) override;
    uint32 getExportDataSize(uint32* size, char const* root, char const* address, uint32 length,
                             uint8 wholeLastLevel) override;
    uint32 getExportArraySize(uint32* size, char const* root, char const* address, uint32 length,
                              uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                              uint8 rangesOnAllLevels) override;
    uint32 exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                          uint32 const* fast, uint32 const* channels, uint32 depth, uint8 wholeLastLevel,
                          uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                          uint8* factorsOut) override;
    uint32 exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                           uint32 const* fast, uint32 const* firstChannels, uint32 const* lastChannels,
                           uint32 depth, uint8 rangesOnAllLevels, uint8 clearDirty, uint8 byteOrder,
                           uint32 subscriberId, uint8 clearImport, uint8* factorsOut,
                           uint32 factorsCount) override;
    uint32 exportData(void* buffer, uint32* written, uint32 bufferSize, char const* root, char const* address,
                      uint32 length, uint32 const* channels, uint32 channelCount, uint8 wholeLastLevel,
                      uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                      uint8* factorsOut) override;
    uint32 exportArray(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                       char const* address, uint32 length, uint32 const* firstChannels,
                       uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels,
                       uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                       uint8* factorsOut, uint32 factorsCount) override;
    uint32 setPrmFast(HVariant const& value, char const* root, uint32 const* fast, uint32 const* channels,
                      uint32 depth, uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 option,
                      uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                      ExternalSetArg const* external) override;
    uint32 setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                  uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                  uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                  uint32 notifyMode, ExternalSetArg const* external) override;
    uint32 setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                           uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                           uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                           uint32 setterId, ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                           ExternalSetArg const* external) override;
    uint32 setPrmArray(HVariantArray const& values, char const* root, char const* address, uint32 length,
                       uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                       uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                       uint32 setterId, ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                       ExternalSetArg const* external) override;
    uint32 setPrmAndFactorArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                    uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                    uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                    uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                                    ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                                    ExternalSetArg const* external) override;
    uint32 setPrmAndFactorArray(HVariantArray const& values, char const* root, char const* address,
                                uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                                uint32 channelCount, uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                                ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                                ExternalSetArg const* external) override;

    // ---- link operations (see ILink); each checks the field state or the edit handle first
    virtual uint32 linkSubscribe(uint32 subscriber, uint32 reserved, bool notify);
    virtual uint32 linkUnsubscribe(uint32 subscriber);
    virtual uint32 linkHndlOpen(uint32* handle);
    virtual uint32 linkHndlClose(uint32 handle);
    virtual uint32 createLink(uint32* linkId, char const* root, uint32 handle, uint8 includeSelf,
                              uint32 subscriber);
    virtual uint32 deleteLink(char const* root, uint32 linkId, uint32 handle, uint8 includeSelf,
                              uint32 subscriber);
    virtual uint32 getNumOfLink(uint32* count, char const* root);
    virtual uint32 cnvIndexToLinkID(uint32* linkId, char const* root, uint32 index);
    virtual uint32 setLinkOnOff(char const* root, uint32 linkId, uint16 onOff, uint32 handle,
                                uint8 includeSelf, uint32 subscriber);
    virtual uint32 getLinkOnOff(uint16* onOff, char const* root, uint32 linkId);
    virtual uint32 setLinkType(char const* root, uint32 linkId, uint16 type, uint32 handle, uint8 includeSelf,
                               uint32 subscriber);
    virtual uint32 getLinkType(uint16* type, char const* root, uint32 linkId);
    virtual uint32 addLinkPrm(char const* root, uint32 linkId, uint32 const* fastAddress,
                              uint32 const* channels, uint32 depth, uint32 handle, uint8 includeSelf,
                              uint32 subscriber);
    virtual uint32 removeLinkPrm(char const* root, uint32 linkId, uint32 const* fastAddress,
                                 uint32 const* channels, uint32 depth, uint32 handle, uint8 includeSelf,
                                 uint32 subscriber);
    virtual uint32 getNumOfLinkPrm(uint32* count, char const* root, uint32 linkId);
    virtual uint32 getLinkItemInfo(uint32* fastAddress, uint32* channels, uint32* depth, HVariant* value,
                                   uint32 capacity, char const* root, uint32 linkId, uint32 index);
    virtual uint32 isLinkChanged(uint8* changed, char const* root, char const* linkAddress, uint32 length,
                                 uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber);
    virtual uint32 isLinkChangedFast(uint8* changed, char const* root, uint32 const* kinds,
                                     uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber);

    // The edit handle now open, 0 for none.
    [[nodiscard]] uint32 openHandle() const { return m_handle; }

protected:
    friend class LinkBaseTestPeer;

    // Flags a propagated write takes from the write that caused it.
    struct PropagationFlags {
        uint8 factor;
        uint8 notifySetter;
        uint8 option;
        uint32 notifyMode;
        ExternalSetArg const* external;
        // Whether the root may hold marks of the link layer's, which the members must be asked for.
        bool marks = true;
    };
    // What the merge of stored link data does next.
    enum class Process : uint8 { Done, DeleteRoot, Compare, CreateStored };
    enum class ItemProcess : uint8 { Done, Keep, RemoveMember, ImportStored };
    // Link data located behind a blob, and how to read it.
    struct StoredLinks {
        uint8 const* blob;
        uint32 blobLength;
        uint8 const* payload;
        uint32 payloadLength;
        uint32 addressSlots;
        uint8 sameStructure;
        uint8 swap;
    };

    // ---- steps behind the operations, in the order the field's slots keep them
    virtual uint32 _importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize,
                                   char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                                   uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                                   ISetChecker const* checker, uint32 notifyMode,
                                   ExternalSetArg const* external);
    virtual uint32 _getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                          uint8 wholeLastLevel);
    virtual uint32 _getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                           uint32 const* firstChannels, uint32 const* lastChannels,
                                           uint32 depth, uint8 rangesOnAllLevels);
    virtual uint32 _exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                   uint32 const* fast, uint32 const* channels, uint32 depth,
                                   uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder,
                                   uint32 subscriberId, uint8 clearImport, uint8* factorsOut);
    virtual uint32 _exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                    uint32 const* fast, uint32 const* firstChannels,
                                    uint32 const* lastChannels, uint32 depth, uint8 rangesOnAllLevels,
                                    uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                                    uint8* factorsOut, uint32 factorsCount);
    virtual uint32 _setPrmFast(HVariant const& value, char const* root, uint32 const* fast,
                               uint32 const* channels, uint32 depth, uint8 factor, uint8 notifySetter,
                               uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                               uint32 notifyMode, ExternalSetArg const* external);
    virtual uint32 _setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                    uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                    uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                    uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                                    ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                                    ExternalSetArg const* external, uint8 propagatedFactor);
    virtual uint32 _setPrmArray(HVariantArray const& values, char const* root, char const* address,
                                uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                                uint32 channelCount, uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                                ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                                ExternalSetArg const* external, uint8 propagatedFactor);
    virtual uint32 _linkSubscribe(uint32 subscriber, uint32 reserved, bool notify);
    virtual uint32 _linkUnsubscribe(uint32 subscriber);
    virtual uint32 _linkHndlOpen(uint32* handle);
    virtual uint32 _linkHndlClose(uint32 handle);
    virtual uint32 _createLink(uint32* linkId, char const* root, uint8 includeSelf, uint32 subscriber);
    virtual uint32 _createLinkFixedLinkID(char const* root, uint32 linkId, uint8 includeSelf,
                                          uint32 subscriber);
    // All four bits of every slot but the originator's.
    virtual void initLinkCollectionDirty(T_LINK_COLLECTION* link, uint8 includeSelf, uint32 subscriber);
    // One bit of the link (kLinkBit...) and its summary bit.
    virtual void setLinkCollectionDirty(T_LINK_COLLECTION* link, uint32 bit, uint8 includeSelf,
                                        uint32 subscriber);
    // The member's created and summary bits.
    virtual void setLinkItemDirty(T_LINK_ITEM* member, uint8 includeSelf, uint32 subscriber);
    virtual uint32 _deleteLink(char const* root, uint32 linkId, uint8 includeSelf, uint32 subscriber);
    virtual uint32 _getNumOfLink(uint32* count, char const* root);
    virtual uint32 _cnvIndexToLinkID(uint32* linkId, char const* root, uint32 index);
    virtual uint32 _setLinkOnOff(char const* root, uint32 linkId, uint16 onOff, uint8 includeSelf,
                                 uint32 subscriber);
    virtual uint32 _getLinkOnOff(uint16* onOff, char const* root, uint32 linkId);
    virtual uint32 _setLinkType(char const* root, uint32 linkId, uint16 type, uint8 includeSelf,
                                uint32 subscriber);
    virtual uint32 _getLinkType(uint16* type, char const* root, uint32 linkId);
    virtual uint32 _addLinkPrm(char const* root, uint32 linkId, uint32 const* fastAddress,
                               uint32 const* channels, uint32 depth, uint8 includeSelf, uint32 subscriber);
    virtual uint32 _removeLinkPrm(char const* root, uint32 const* fastAddress, uint32 const* channels,
                                  uint32 depth, uint8 includeSelf, uint32 subscriber);
    virtual uint32 _getNumOfLinkPrm(uint32* count, char const* root, uint32 linkId);
    virtual uint32 _getLinkItemInfo(uint32* fastAddress, uint32* channels, uint32* depth, HVariant* value,
                                    uint32 capacity, char const* root, uint32 linkId, uint32 index);
    virtual uint32 _isLinkChanged(uint8* changed, char const* root, char const* linkAddress, uint32 length,
                                  uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber);
    virtual uint32 _isLinkChangedFast(uint8* changed, char const* root, uint32 const* kinds,
                                      uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber);
    // Merges the link data behind a whole-root blob into the root's links. blobOrder is the order
    // the blob had before the engine's import brought it to host order: the link data keep it.
    virtual uint32 _importLinkData(void const* buffer, uint32 length, char const* root, uint8 includeSelf,
                                   uint32 subscriber, uint8 blobOrder);
    virtual uint32 _getExportLinkDataSize(uint32* size, char const* root);
    virtual uint32 _exportLinkData(void* buffer, uint32* written, uint32 room, char const* root,
                                   uint8 byteOrder);
    // The last root-name lookup's answer.
    virtual uint32 clearAllLink();
    virtual uint32 clearRootLink(char const* root);
    // Clears (on false) or sets one slot's bits in every link and member area.
    virtual void initSubscribeDirtyMemory(uint32 slot, bool on);
    // Grows the subscriber table by one and every change area with it, all or nothing.
    virtual uint32 extendDirtyMemory();
    // 0, or MMS_E_NOMEM when construction could not make the link layer's records.
    [[nodiscard]] virtual uint32 localSizeCheck() const;
    virtual uint32 importLinkData(StoredLinks const& stored, char const* root, uint8 includeSelf,
                                  uint32 subscriber);
    // Locates the link data and its header; payload null when there are none.
    virtual uint32 importLinkHeaderCheck(StoredLinks* stored, char const* root, uint8 blobOrder);
    [[nodiscard]] virtual Process getProcessStatus(T_LINK_COLLECTION const* stored, T_LINK_LIST const* node);
    // Whether the parameter at the stored member has the link's kind and range (a link without
    // members fits any); MMS_E_NOTFOUND when its attributes cannot be read, MMS_E_BADARG for a
    // type no link takes.
    virtual uint32 isSameParamterInfo(bool* same, T_LINK_COLLECTION const* link, char const* root,
                                      T_LINK_ITEM const* stored);
    virtual uint32 importCollectionData(StoredLinks const& stored, char const* root,
                                        T_LINK_COLLECTION const* link, uint8 const* body, uint32 bodyLength,
                                        uint8 includeSelf, uint32 subscriber);
    [[nodiscard]] virtual ItemProcess getItemStatus(T_LINK_ITEM const* member, T_LINK_ITEM const* stored);
    virtual uint32 sameCollectionData(StoredLinks const& stored, char const* root, T_LINK_COLLECTION* link,
                                      uint8 const* body, uint32 bodyLength, uint8 includeSelf,
                                      uint32 subscriber);
    virtual uint32 importLinkItem(char const* root, T_LINK_COLLECTION* link, T_LINK_ITEM const* stored,
                                  uint8 includeSelf, uint32 subscriber);
    // Reads one stored member and, for a blob of another structure, rebuilds its address; *read
    // tells whether the record itself could be read.
    virtual uint32 importLinkItemRebuildAddr(T_LINK_ITEM* member, uint32* recordLength, bool* read,
                                             StoredLinks const& links, char const* root, uint8 const* record,
                                             uint32 length);
    virtual uint32 rebuildNewAddress(T_LINK_ITEM* stored, StoredLinks const& links, char const* root);
    virtual uint32 getLinkDataSize(uint32* size, T_LINK_LIST const* first);
    virtual uint32 exportLinkData(uint8* buffer, uint32* written, uint32 room, T_LINK_LIST const* first,
                                  uint8 byteOrder);
    virtual uint32 getNewLinkID(uint32* linkId, T_LINK_LIST const* first);
    // Frees the link's members, entries, areas and node; MMS_E_MISSING when an entry could not be
    // found or the tree refused a store, after the rest was freed all the same.
    virtual uint32 removeLinkCollection(char const* root, T_LINK_LIST* node);
    virtual uint32 setLinkCptInfo(T_LINK_COLLECTION* link, uint32 type, HVariant const& minimum,
                                  HVariant const& maximum, HVariant const& step);
    virtual uint32 createLinkItem(T_LINK_COLLECTION* link, char const* root, uint32 const* fastAddress,
                                  uint32 const* channels, uint32 depth, LinkInfoPrivate value,
                                  T_LINK_TREE_LIST* entries, uint8 includeSelf, uint32 subscriber);
    virtual uint32 execChangedPrmLink(char const* root, PropagationFlags const& flags);
    virtual uint32 execParameterLink(char const* root, uint32 const* fastAddress, uint32 const* channels,
                                     uint32 depth, PropagationFlags const& flags);
    // Carries the difference to one other member.
    virtual uint32 setLinkPrmSub(char const* root, T_LINK_COLLECTION const* link, T_LINK_ITEM* member,
                                 int64 intDifference, float floatDifference, PropagationFlags const& flags);
    virtual uint32 getNewValue(HVariant* out, LinkInfoPrivate* cell, T_LINK_COLLECTION const* link,
                               T_LINK_ITEM const* member, int64 intDifference, float floatDifference);
    // The three levels of a link address ("Link"; "Create", "Mode", "Type", "Prm"; "Create").
    virtual uint32 cnvStrFromFastLink1(uint32* kind, char const* name, uint32 length);
    virtual uint32 cnvStrFromFastLink2(uint32* kind, char const* name, uint32 length);
    virtual uint32 cnvStrFromFastLink3(uint32* kind, char const* name, uint32 length);
    virtual uint32 isLinkChangedOptions(uint8* changed, T_LINK_COLLECTION* link, uint32 slot,
                                        uint32 const* kinds, uint32 const* indexes, uint32 depth,
                                        uint8 clear);
    virtual uint32 isChangedItemOptions(uint8* changed, T_LINK_COLLECTION* link, uint32 slot,
                                        uint32 const* kinds, uint32 const* indexes, uint32 depth,
                                        uint8 clear);
    virtual uint32 isChangedCollection(uint8* changed, T_LINK_COLLECTION* link, uint32 slot, uint32 bit,
                                       uint8 clear);
    virtual uint32 isChangedParameter(uint8* changed, T_LINK_ITEM* member, uint32 slot, uint32 bit,
                                      uint8 clear);
    [[nodiscard]] virtual bool isChildCollectionDirty(T_LINK_COLLECTION const* link, uint32 slot);
    [[nodiscard]] virtual bool isChildPrmDirty(T_LINK_COLLECTION const* link, uint32 slot);
    // Address order: fewer levels first, then level by level index, then channel; <0, 0, >0.
    [[nodiscard]] virtual int addressCompare(uint32 const* fastA, uint32 const* channelsA, uint32 depthA,
                                             uint32 const* fastB, uint32 const* channelsB, uint32 depthB);
    // The guards: field ready; a handle open; a build (handle required) or an edit (handle if any).
    virtual uint32 isBaseStatus();
    [[nodiscard]] virtual bool isLinkOpen() const;
    virtual uint32 isBuildLink(uint32 handle);
    virtual uint32 isEditLink(uint32 handle);
    // The link with at least one member; null for an unknown link or one without members.
    virtual T_LINK_COLLECTION* isLinkOnOffCheck(char const* root, uint32 linkId);
    // A new area of newSize bytes holding the first bytes of area; null when heap 1 refuses.
    [[nodiscard]] virtual uint8* reallocDirtyMemory(uint8 const* area, uint32 oldSize, uint32 newSize);
    [[nodiscard]] virtual uint32 getCollectionDirtyBitSize(uint32 slots) const;
    [[nodiscard]] virtual uint32 getItemDirtyBitSize(uint32 slots) const;
    // The first entry the tree holds at the parameter (null for none); MMS_E_BADARG when the
    // address is not a parameter of the tree.
    virtual uint32 getSearchTreeList(T_LINK_TREE_LIST** first, char const* root, uint32 const* fastAddress,
                                     uint32 depth);
    [[nodiscard]] virtual T_LINK_TREE_LIST* srchChannelAddr(T_LINK_TREE_LIST* first, uint32 const* channels,
                                                            uint32 depth);
    [[nodiscard]] virtual T_LINK_LIST* srchLinkIDList(T_LINK_LIST const* first, uint32 linkId);
    [[nodiscard]] virtual T_LINK_COLLECTION* srchLinkCollection(char const* root, uint32 linkId);
    [[nodiscard]] virtual T_LINK_COLLECTION* srchLinkCollection(T_LINK_LIST const* first, uint32 linkId);
    [[nodiscard]] virtual T_LINK_ITEM* srchLinkItem(T_LINK_COLLECTION const* link, uint32 const* fastAddress,
                                                    uint32 const* channels, uint32 depth);
    virtual uint32 sendEventTriggerLocal(uint8 includeSelf, uint32 subscriber);

    // A string address as a fast one of at most 5 levels; where channels are given, as many
    // levels as channels (else MMS_E_BADARG).
    uint32 fastOfString(uint32* fast, uint32* depth, char const* root, char const* address, uint32 length,
                        uint32 const* channels, uint32 channelCount);
    // After the engine made a root (answering rc): its link list, whose failure is answered.
    uint32 listRoot(uint32 rc, char const* name);
    // The root's link list; a null name is the field's first root.
    [[nodiscard]] T_LINK_LIST* linkListOf(char const* root);
    // The name a null root name stands for, in buffer (25 bytes); null when there is no root.
    [[nodiscard]] char const* rootNameOf(char const* root, char* buffer);
    // Stores the first entry of a parameter's list in the tree.
    uint32 storeTreeEntry(char const* root, uint32 const* fastAddress, uint32 depth, T_LINK_TREE_LIST* first);
    // Unlinks the member's entry from its parameter's list (the tree's value replaced when it was
    // the first) and frees it.
    uint32 unlinkTreeEntry(char const* root, T_LINK_ITEM const* member);
    // Unlinks the member from its link and frees it.
    void freeLinkItem(T_LINK_COLLECTION* link, T_LINK_ITEM* member);
    // The slot of a subscriber in the table, or the table length when it has none.
    [[nodiscard]] uint32 slotOf(uint32 subscriber) const;
    // Sets bits (start + offset of every slot but the originator's) in an area.
    void markSlots(uint8* area, uint32 bitsPerSlot, uint32 const* offsets, uint32 offsetCount,
                   uint8 includeSelf, uint32 subscriber);
    // After an array write that answered rc: the changed-parameter loop, whose failure is answered.
    uint32 afterArrayWrite(uint32 rc, char const* root, PropagationFlags const& flags);
    // Whether the root may hold marks of the link layer's (true when it cannot tell).
    [[nodiscard]] bool hasLinkMarks(char const* root);
    // Reads an element's value; clear takes the link layer's own change mark.
    uint32 readElement(HVariant* value, char const* root, uint32 const* fastAddress, uint32 const* channels,
                       uint32 depth, uint8 clear);

private:
    IEventFlagTrigger* m_linkTrigger;
    SearchTree* m_tree;
    RootLinkList m_rootLinks;
    uint32 m_handle = 0;
    SharedMemWrapper m_taskWrapper;
    WrappedSharedMemory m_taskMemory{&m_taskWrapper};
    TaskItemList m_linkTasks;
    uint32* m_slots = nullptr; // subscriber ids, 0 for a free slot
    uint32 m_slotCount = 0;
    uint32 m_collectionAreaSize = 0;
    uint32 m_itemAreaSize = 0;
    uint32 m_broken = 0;
    // A test peer makes the n-th tree store from now fail; 0 for none.
    uint32 m_failTreeStoreIn = 0;
};

} // namespace MMS

#endif // MMS_LINKBASE_H
