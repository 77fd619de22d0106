// One named tree of a field: the top collection and its nodes, the memory that holds their
// description and values, the subscriber records and the plug-in slots.
//
// A plug-in appended to a root belongs to whoever appended it. A root destroyed with a plug-in
// attached calls the plug-in's getCollWrapper and detached, so the plug-in must outlive the root
// or be removed first.
#ifndef MMS_ROOT_H
#define MMS_ROOT_H

#include "hlib_defs.h"
#include "mms_Collection.h"
#include "mms_CollectionTagInfo.h"
#include "mms_IChannelLinker.h"
#include "mms_IEventFlagTrigger.h"
#include "mms_ILinkPlugin.h"
#include "mms_ISharedMemory.h"
#include "mms_SetOrderNotifyWrapper.h"
#include "mms_SharedMemWrapper.h"
#include "mms_StringMemoryFactory.h"
#include "mms_TaskItemList.h"
#include "mms_TreeNodeCollector.h"

#include <cstdint>

class HVariant;
class HVariantArray;

namespace MMS {

class DirtyFlagHolder;
class ISetChecker;
class RootTestPeer;

// Root states.
inline constexpr uint8 MMS_ROOT_BUILDING = 1;
inline constexpr uint8 MMS_ROOT_LINKED = 2;
inline constexpr uint8 MMS_ROOT_READY = 3;

// Memory flags: what the root owns and how its nodes are kept.
inline constexpr uint8 MMS_MEM_NODE_AREA = 0x80;
inline constexpr uint8 MMS_MEM_TREE_BORROWED = 0x04;
inline constexpr uint8 MMS_MEM_DATA_BORROWED = 0x01;
inline constexpr uint8 MMS_MEM_TASK_BORROWED = 0x10;
inline constexpr uint8 MMS_MEM_PLUGINS_BORROWED = 0x02;
// A restored root walks the sharing root's nodes: it never releases their child lists.
inline constexpr uint8 MMS_MEM_NODES_WALKED = 0x08;

// Joint modes.
inline constexpr uint8 MMS_JOINT_DATA_ONLY = 0x04;
inline constexpr uint8 MMS_JOINT_ALL_VALUES = 0x01;
inline constexpr uint8 MMS_JOINT_OWN_PLUGINS = 0x02;

// A root's memory as another field sees it; every pointer is valid in both fields.
struct sharedRootInfo {
    uint32 size;
    void* nodeTable;
    uint32 nodeTableSize;
    void* stringPool;
    uint32 stringPoolSize;
    void* tagTable;
    uint32 tagTableSize;
    void* dataPool;
    uint32 dataPoolSize;
    void* taskListOrigin;
    uint32 dirtySize;
    void* factorArea;
    uint32 factorSize;
    ProcessOption* pluginSlots;
    char descName[24];
    char descVersion[12];
    uint32 importSize;
};

class Root {
public:
    // A new root in state building with its top collection; result 0, else the root must be
    // destroyed by the caller. maxCollections and maxParameters 0 keep every node on heap 1.
    Root(uint32* result, SharedMemWrapper* treeMemory, SharedMemWrapper* dataMemory, SharedMemWrapper* taskMemory,
         char const* topName, uint32 maxCollections, uint32 maxParameters, uint32 stringPoolSize);
    // A restored root: a copy of the described tree's description over the described nodes, with
    // zeroed values; state linked. The sharing root must outlive it.
    Root(uint32* result, SharedMemWrapper* treeMemory, SharedMemWrapper* dataMemory, SharedMemWrapper* taskMemory,
         sharedRootInfo const& info);
    // A joined root on the described memory (mode: MMS_JOINT_*); state linked. With sharedTree the
    // tree becomes this root's and is released with it (the sharing field must not release it);
    // otherwise it stays borrowed and this root must be destroyed before the sharing root.
    Root(uint32* result, SharedMemWrapper* treeMemory, SharedMemWrapper* dataMemory, SharedMemWrapper* taskMemory,
         sharedRootInfo const& info, uint8 mode, bool sharedTree);
    virtual ~Root();
    Root(Root const&) = delete;
    Root& operator=(Root const&) = delete;

    virtual uint32 getStatus(uint8* state) const;
    virtual uint32 linkBuild(uint8 setDefaults);
    virtual uint32 finishBuild(uint8 setDefaults);
    // 2, not a failure, when the notifier is refused (null, or one attached already).
    virtual uint32 attachOrderedNotify(OrderedNotify::ISetOrderedNotify* notify);
    virtual uint32 setDescName(char const* name);
    virtual uint32 getDescName(char* name) const;
    virtual uint32 setDescVersion(char const* version);
    virtual uint32 getDescVersion(char* version) const;
    virtual uint32 setAdditionFlag(uint8 flag, uint32 subscriber);
    virtual uint32 getAdditionFlag(uint32 subscriber) const;
    virtual uint32 subscribe(uint32 ignoreMask, uint32 subscriber, uint32 ringCount, uint32 settingIndex,
                             uint32 gettingIndex);
    virtual uint32 unsubscribe(uint32 subscriber);
    virtual uint32 addCollectionFast(uint32* newIndex, uint32 const* parentIndexes, uint32 depth, char const* name,
                                     uint32 channels);
    virtual uint32 addCollection(uint32* newIndex, char const* parentAddress, uint32 length, char const* name,
                                 uint32 channels);
    virtual uint32 addPrmFast(uint32* newIndex, uint32 const* parentIndexes, uint32 depth, char const* name,
                              uint32 count, uint32 type, HVariant const* min, HVariant const* max,
                              HVariant const* def, HVariant const* step, HVariant const* nominal,
                              char const* unitText, uint32 unitLength, uint32 scaling, uint32 kind,
                              char const* nameFormatText, uint32 nameFormatLength);
    virtual uint32 addPrm(uint32* newIndex, char const* parentAddress, uint32 length, char const* name, uint32 count,
                          uint32 type, HVariant const* min, HVariant const* max, HVariant const* def,
                          HVariant const* step, HVariant const* nominal, char const* unitText, uint32 unitLength,
                          uint32 scaling, uint32 kind, char const* nameFormatText, uint32 nameFormatLength);
    virtual uint32 delCollectionFast(uint32 const* indexes, uint32 depth);
    virtual uint32 delCollection(char const* address, uint32 length);
    virtual uint32 delPrmFast(uint32 const* indexes, uint32 depth);
    virtual uint32 delPrm(char const* address, uint32 length);
    virtual uint32 cnvStrToFastAddr(uint32* outIndexes, uint32* outDepth, uint32 maxDepth, char const* address,
                                    uint32 length) const;
    virtual uint32 cnvFastToStrAddr(char* out, uint32 size, uint32 const* indexes, uint32 depth,
                                    uint8 withRoot) const;
    virtual uint32 cnvFastToScalarAddr(uint32* outScalar, uint32 const* indexes, uint32 depth) const;
    virtual uint32 cnvScalarToFastAddr(uint32* outIndexes, uint32* outDepth, uint32 maxDepth, uint32 scalar) const;
    virtual uint32 cnvPrmIndexToFastAddr(uint32* outIndexes, uint32* outChannels, uint32* outDepth, uint32 maxDepth,
                                         uint32 prmIndex) const;
    virtual uint32 cnvPrmIndexToStrAddr(char* out, uint32 size, uint32* outChannels, uint32* outDepth,
                                        uint32 maxDepth, uint32 prmIndex, uint8 withRoot) const;
    virtual uint32 setSettingDirtyArea(uint32 subscriber, uint32 area);
    // Moves the getting area; marks left in the old area move into the new one.
    virtual uint32 setGettingDirtyArea(uint32 subscriber, uint32 area);
    virtual uint32 appendPluginFast(ILinkPlugin* plugin, uint32 const* indexes, uint32 depth);
    virtual uint32 appendPlugin(ILinkPlugin* plugin, char const* address, uint32 length);
    virtual uint32 removePluginFast(uint32 const* indexes, uint32 depth);
    virtual uint32 removePlugin(char const* address, uint32 length);
    virtual uint32 getPluginFast(ILinkPlugin** out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPlugin(ILinkPlugin** out, char const* address, uint32 length) const;
    // Counts from the tag table; the counts so far are reported also when the walk stops early.
    virtual uint32 getNodeAddrNum(uint32* collections, uint32* parameters) const;
    virtual uint32 getDepth(uint32* depth) const;
    virtual uint32 getUuid(char* text) const;
    // 1 when the blob carries this root's structure id, 0 when not.
    virtual uint32 isSameUuid(void const* blob, uint32 size) const;
    virtual uint32 getPrmNum(uint32* count) const;
    virtual uint32 getTaskList(T_TASK_LIST* out) const;
    virtual uint8* getTaskDirtyMem(uint32 subscriber) const;
    virtual uint32 getStrAddrMaxSize(uint32* size, uint8 withRoot) const;
    virtual uint32 getStrAddrSize(uint32* size, uint32 const* indexes, uint32 depth, uint8 withRoot) const;
    virtual uint32 getNumOfChildNodesFast(uint32* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getNumOfChildNodes(uint32* out, char const* address, uint32 length) const;
    virtual uint32 getNodeNameFast(char* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getChildNodeNameFast(char* out, uint32 const* indexes, uint32 depth, uint32 childIndex) const;
    virtual uint32 getChildNodeName(char* out, char const* address, uint32 length, uint32 childIndex) const;
    virtual uint32 getNodePrmNumFast(uint32* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getNodePrmNum(uint32* out, char const* address, uint32 length) const;
    virtual uint32 getNodeDirtyBitNumFast(uint32* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getNodeDirtyBitNum(uint32* out, char const* address, uint32 length) const;
    // channelMaxima holds depth entries.
    virtual uint32 getNodeInfoFast(uint32* category, uint32* type, uint32* dataSize, uint32* arraySize,
                                   uint32* channelMaxima, uint32* levels, uint32 depth, uint32 const* indexes) const;
    virtual uint32 getNodeInfo(uint32* category, uint32* type, uint32* dataSize, uint32* arraySize,
                               uint32* channelMaxima, uint32* levels, char const* address, uint32 length) const;
    virtual uint32 getPrmAttribFast(T_PRM_ATTRIB* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmAttrib(T_PRM_ATTRIB* out, char const* address, uint32 length) const;
    virtual uint32 getPrmTypeFast(uint32* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmType(uint32* out, char const* address, uint32 length) const;
    virtual uint32 getPrmMinFast(HVariant* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmMin(HVariant* out, char const* address, uint32 length) const;
    virtual uint32 getPrmMaxFast(HVariant* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmMax(HVariant* out, char const* address, uint32 length) const;
    // A plug-in on the way may supply the default of the given channels.
    virtual uint32 getPrmDefFast(HVariant* out, uint32 const* indexes, uint32 const* channels, uint32 depth) const;
    virtual uint32 getPrmDef(HVariant* out, char const* address, uint32 length, uint32 const* channels,
                             uint32 channelCount) const;
    virtual uint32 getPrmStepFast(HVariant* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmStep(HVariant* out, char const* address, uint32 length) const;
    virtual uint32 getPrmNominalFast(HVariant* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmNominal(HVariant* out, char const* address, uint32 length) const;
    virtual uint32 getPrmUnitSizeFast(uint32* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmUnitSize(uint32* out, char const* address, uint32 length) const;
    virtual uint32 getPrmUnitFast(char* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmUnit(char* out, char const* address, uint32 length) const;
    virtual uint32 getPrmScalingFast(uint32* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmScaling(uint32* out, char const* address, uint32 length) const;
    virtual uint32 getPrmKindFast(uint32* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmKind(uint32* out, char const* address, uint32 length) const;
    virtual uint32 getPrmNameFormatSizeFast(uint32* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmNameFormatSize(uint32* out, char const* address, uint32 length) const;
    virtual uint32 getPrmNameFormatFast(char* out, uint32 const* indexes, uint32 depth) const;
    virtual uint32 getPrmNameFormat(char* out, char const* address, uint32 length) const;

    // Values. Every operation needs state ready and a top collection.
    virtual uint32 setPrmFast(HVariant const& value, uint32 const* indexes, uint32 const* channels, uint32 depth,
                              uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                              ISetChecker const* checker, uint32 notifyMode, ExternalSetArg const* external);
    virtual uint32 setPrmArrayFast(HVariantArray const& values, uint32 const* indexes, uint32 const* firstChannels,
                                   uint32 const* lastChannels, uint32 depth, uint8 const* factors, uint8 repeat,
                                   uint8 singleFactor, uint8 notifySetter, uint16 checkMode, uint8 option,
                                   uint32 setterId, ISetChecker const* checker, uint32 linkOption,
                                   uint32 notifyMode, ExternalSetArg const* external);
    // Element by element, at most 5 levels; the first failure ends it.
    virtual uint32 setPrmRepeatFast(HVariantArray const& values, uint32 const* indexes, uint32 const* firstChannels,
                                    uint32 const* lastChannels, uint32 depth, uint8 const* factors, uint8 repeat,
                                    uint8 singleFactor, uint8 notifySetter, uint16 checkMode, uint8 option,
                                    uint32 setterId, ISetChecker const* checker, uint32 linkOption,
                                    uint32 notifyMode, ExternalSetArg const* external);
    // Without all of indexes, channels and depth the whole root is reset; an address that ends at a
    // collection resets it only with wholeCollection (else MMS_E_UNSUPPORTED). factor is stored with
    // each element that changes.
    virtual uint32 resetPrmFast(uint32 const* indexes, uint32 const* channels, uint32 depth, uint8 wholeCollection,
                                uint8 factor, uint8 notifySetter, uint32 setterId);
    virtual uint32 checkPrmFast(HVariant* value, uint32 const* indexes, uint32 depth, uint16 checkMode) const;
    virtual uint32 getPrmFast(HVariant* value, uint8* factorOut, uint32 const* indexes, uint32 const* channels,
                              uint32 depth, uint8 clearDirty, uint32 subscriber);
    virtual uint32 getPrmArrayFast(HVariantArray* values, uint8* factorsOut, uint32 capacity, uint8* dirtyBitsOut,
                                   uint32 const* indexes, uint32 const* firstChannels, uint32 const* lastChannels,
                                   uint32 depth, uint8 clearDirty, uint32 subscriber);
    virtual uint32 isChangedFast(uint8* changed, uint32 const* indexes, uint32 const* channels, uint32 depth,
                                 uint8 clear, uint32 subscriber);
    virtual uint32 isImportedFast(uint8* imported, uint32 const* indexes, uint32 const* channels, uint32 depth,
                                  uint8 clear, uint32 subscriber);
    // 0x80000007 when nothing is found; the outputs are then untouched.
    virtual uint32 getChangedPrmAddrFast(HVariant* value, uint8* factorOut, uint32* depthOut, uint32* indexesOut,
                                         uint32* channelsOut, uint32 capacity, uint32 const* fromIndexes,
                                         uint32 const* fromChannels, uint32 fromDepth, uint8 clear,
                                         uint32 subscriber);
    virtual uint32 getChangedPrmChFast(HVariant* value, uint8* factorOut, uint32* channelOut, uint32 const* indexes,
                                       uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriber);
    virtual uint32 getImportedCollectionAddrFast(uint32* depthOut, uint32* indexesOut, uint32* channelsOut,
                                                 uint32 capacity, uint32 const* fromIndexes,
                                                 uint32 const* fromChannels, uint32 fromDepth, uint8 clear,
                                                 uint32 subscriber);
    virtual uint32 getTransactionDirty(uint8* dirty, uint32 subscriber) const;
    virtual uint32 raiseDirtyFlag(uint32 subscriber);
    virtual uint32 clearDirtyFlag(uint32 subscriber);
    // Null detaches. The root neither owns nor destroys the linker.
    virtual uint32 setChannelLinker(IChannelLinker* linker);
    [[nodiscard]] IChannelLinker* getChannelLinker() const { return m_linker; }


    // Export blobs. The blob is converted to host order in place once it passed the checker;
    // nothing of a blob that fails it is written.
    virtual uint32 importDataFast(void* blob, uint32 blobSize, void const* filter, uint32 filterSize,
                                  uint32 const* indexes, uint32 const* channels, uint32 depth, uint8 factor,
                                  uint8 notifySetter, uint8 option, uint32 setterId, ISetChecker const* checker,
                                  uint32 notifyMode, ExternalSetArg const* external);
    // The same on a private copy, leaving the caller's blob as it is.
    virtual uint32 importDataUsingMuchMemoryFast(void const* blob, uint32 blobSize, void const* filter,
                                                 uint32 filterSize, uint32 const* indexes, uint32 const* channels,
                                                 uint32 depth, uint8 factor, uint8 notifySetter, uint8 option,
                                                 uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                                                 ExternalSetArg const* external);
    virtual uint32 getExportDataSizeFast(uint32* size, uint32 const* indexes, uint32 depth, uint8 allChannels) const;
    virtual uint32 getExportArraySizeFast(uint32* size, uint32 const* indexes, uint32 const* firstChannels,
                                          uint32 const* lastChannels, uint32 depth, uint8 rangesOnAllLevels) const;
    // factorsOut (with withFactors) takes one byte per exported channel block, at most
    // factorCapacity of them; the export itself does not depend on it.
    virtual uint32 exportArrayFast(void* buffer, uint32* size, uint8* factorsOut, uint8 withFactors,
                                   uint32 bufferSize, uint32 const* indexes, uint32 const* firstChannels,
                                   uint32 const* lastChannels, uint32 depth, uint8 rangesOnAllLevels,
                                   uint8 clearDirty, uint8 clearImport, uint8 byteOrder, uint32 subscriber,
                                   uint32 factorCapacity = 0xFFFFFFFFu);
    virtual uint32 exportDataFast(void* buffer, uint32* size, uint8* factorsOut, uint32 bufferSize,
                                  uint32 const* indexes, uint32 depth, uint8 allChannels, uint8 clearDirty,
                                  uint8 clearImport, uint8 byteOrder, uint32 subscriber);


    // String forms: the address resolves as for the node queries (a root name that does not match,
    // or more levels than channelCount, gives MMS_E_NOTFOUND) and the Fast form runs.
    virtual uint32 setPrm(HVariant const& value, char const* address, uint32 length, uint32 const* channels,
                          uint32 channelCount, uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 option,
                          uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                          ExternalSetArg const* external);
    virtual uint32 setPrmArray(HVariantArray const& values, char const* address, uint32 length,
                               uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                               uint8 const* factors, uint8 repeat, uint8 singleFactor, uint8 notifySetter,
                               uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                               uint32 linkOption, uint32 notifyMode, ExternalSetArg const* external);
    virtual uint32 getPrm(HVariant* value, uint8* factorOut, char const* address, uint32 length,
                          uint32 const* channels, uint32 channelCount, uint8 clearDirty, uint32 subscriber);
    virtual uint32 importData(void* blob, uint32 blobSize, void const* filter, uint32 filterSize, char const* address,
                              uint32 length, uint32 const* channels, uint32 channelCount, uint8 factor,
                              uint8 notifySetter, uint8 option, uint32 setterId, ISetChecker const* checker,
                              uint32 notifyMode, ExternalSetArg const* external);
    virtual uint32 importDataUsingMuchMemory(void const* blob, uint32 blobSize, void const* filter,
                                             uint32 filterSize, char const* address, uint32 length,
                                             uint32 const* channels, uint32 channelCount, uint8 factor,
                                             uint8 notifySetter, uint8 option, uint32 setterId,
                                             ISetChecker const* checker, uint32 notifyMode,
                                             ExternalSetArg const* external);
    virtual uint32 getExportDataSize(uint32* size, char const* address, uint32 length, uint8 allChannels) const;
    virtual uint32 exportData(void* buffer, uint32* size, uint8* factorsOut, uint32 bufferSize, char const* address,
                              uint32 length, uint8 allChannels, uint8 clearDirty, uint8 clearImport, uint8 byteOrder,
                              uint32 subscriber);
    // The found address as a string address (with the root name when withRoot is set).
    virtual uint32 getChangedPrmAddr(HVariant* value, uint8* factorOut, char* addressOut, uint32 addressSize,
                                     uint32* channelsOut, uint32* depthOut, uint32 capacity, uint32 const* fromIndexes,
                                     uint32 const* fromChannels, uint32 fromDepth, uint8 clear, uint32 subscriber,
                                     uint8 withRoot);
    virtual uint32 getImportedCollectionAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                             uint32* depthOut, uint32 capacity, uint32 const* fromIndexes,
                                             uint32 const* fromChannels, uint32 fromDepth, uint8 clear,
                                             uint32 subscriber, uint8 withRoot);
    virtual uint32 resetPrm(char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                            uint8 wholeCollection, uint8 factor, uint8 notifySetter, uint32 setterId);
    virtual uint32 checkPrm(HVariant* value, char const* address, uint32 length, uint16 checkMode) const;
    virtual uint32 getPrmArray(HVariantArray* values, uint8* factorsOut, uint32 capacity, uint8* dirtyBitsOut,
                               char const* address, uint32 length, uint32 const* firstChannels,
                               uint32 const* lastChannels, uint32 channelCount, uint8 clearDirty, uint32 subscriber);
    virtual uint32 isChanged(uint8* changed, char const* address, uint32 length, uint32 const* channels,
                             uint32 channelCount, uint8 clear, uint32 subscriber);
    virtual uint32 isImported(uint8* imported, char const* address, uint32 length, uint32 const* channels,
                              uint32 channelCount, uint8 clear, uint32 subscriber);
    virtual uint32 getChangedPrmCh(HVariant* value, uint8* factorOut, uint32* channelOut, char const* address,
                                   uint32 length, uint32 const* channels, uint32 channelCount, uint8 clear,
                                   uint32 subscriber);
    virtual uint32 getExportArraySize(uint32* size, char const* address, uint32 length, uint32 const* firstChannels,
                                      uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels) const;
    virtual uint32 exportArray(void* buffer, uint32* size, uint8* factorsOut, uint8 withFactors, uint32 bufferSize,
                               char const* address, uint32 length, uint32 const* firstChannels,
                               uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels,
                               uint8 clearDirty, uint8 clearImport, uint8 byteOrder, uint32 subscriber);
    virtual uint32 shareRoot(sharedRootInfo* info, char const* address, uint32 length, uint32 const* channels,
                             uint32 channelCount);

    // Sharing and copying values between roots of the same structure. With depth > 0 the addressed
    // collection channel is described as a root of its own: it can be restored, or joined with its
    // own subscriber records (modes 0 and MMS_JOINT_DATA_ONLY), never recovered.
    virtual uint32 shareRootFast(sharedRootInfo* info, uint32 const* indexes, uint32 const* channels, uint32 depth);
    virtual uint32 copySrcPrm(sharedRootInfo* info);
    // mode 0x01 imports element by element (marked), else one block copy; 0x02 also copies the
    // factor area; 0x04 raises the bits of dirtyBitmap for the subscribers.
    virtual uint32 copyDstPrm(sharedRootInfo const& info, uint8 mode, uint32 notifyMode, uint8 const* dirtyBitmap);

    // Runs the plug-ins of every element marked in scanArea (bits cleared as they are visited).
    [[nodiscard]] uint32 pluginDriver(DirtyFlagHolder* holder, uint8 factor, uint8* scanArea);
    // Runs the plug-ins of a range just set; old holds the values before the set (or null).
    [[nodiscard]] uint32 pluginDriver(DirtyFlagHolder* holder, HVariantArray const& values, HVariantArray const* old,
                                      uint32 const* indexes, uint32 const* firstChannels, uint32 const* lastChannels,
                                      uint32 depth, uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                      uint16 checkMode, ISetChecker const* checker);

    // The top collection, made by the constructor: MMS_E_EXISTS when there is one.
    [[nodiscard]] uint32 createTopCollection(char const* name);
    [[nodiscard]] uint8 getMemoryFlags() const { return m_memoryFlags; }

    // Operations no part of the system calls.
    [[nodiscard]] Collection* createCollection(uint32* result, char const* name, uint32 channels);
    [[nodiscard]] Parameter* createParameter(uint32* result, char const* name, uint32 count, uint32 type,
                                             HVariant const* min, HVariant const* max, HVariant const* def,
                                             HVariant const* step, HVariant const* nominal);
    [[nodiscard]] uint32 convertAddress(uint32* outIndexes, uint32* outDepth, char const* address,
                                        uint32 length) const;
    [[nodiscard]] uint32 convertAddress(uint32* outIndexes, uint32* outDepth, uint32 maxDepth, char const* address,
                                        uint32 length) const;
    [[nodiscard]] uint32 convertStringOffset(HVariant* out, char const* text, uint32 size);
    [[nodiscard]] bool isReady() const { return m_state == MMS_ROOT_READY; }
    [[nodiscard]] bool isExecuting() const { return m_state == MMS_ROOT_BUILDING; }
    [[nodiscard]] bool isLinkMode() const { return m_state == MMS_ROOT_LINKED; }
    [[nodiscard]] static uint32 getChannelArrayNum(uint32* out, uint32 const* first, uint32 const* last,
                                                   uint32 levels);
    [[nodiscard]] uint32 copyInfoCheck(void const* tags, uint32 size) const;
    [[nodiscard]] uint32 createPluginList(uint32 count);
    [[nodiscard]] uint32 isSameRootName(char const* name, uint32 length) const;

private:
    friend class RootTestPeer;

    // Task memory as the subscriber list takes it.
    using TaskMemory = WrappedSharedMemory;

    [[nodiscard]] uint32 readyCheck() const;
    // Splits off and checks a root name, then converts the rest.
    [[nodiscard]] uint32 resolve(uint32* indexes, uint32* depth, char const* address, uint32 length) const;
    [[nodiscard]] uint32 memoryBuilder(uint8 setDefaults);
    [[nodiscard]] uint32 createMainMemoryPool(uint32 dataBytes, uint32 dirtyBytes, uint32 importBytes,
                                              uint32 factorBytes);
    [[nodiscard]] uint32 placeFailed(uint32 rc, void* node, bool collection);
    void setSharedInfoDef(sharedRootInfo* info) const;
    [[nodiscard]] uint32 restoreRoot(sharedRootInfo const& info);
    [[nodiscard]] uint32 jointRoot(sharedRootInfo const& info, uint8 mode, bool sharedTree);
    // Existing elements of a range per level (first to the clamped last), the nominal counts that
    // lay out value positions, and the addressed parameter; MMS_E_NOTFOUND for a bad address.
    [[nodiscard]] uint32 rangeShape(Parameter** prm, uint32* existing, uint64_t* nominal, uint32 const* indexes,
                                    uint32 const* first, uint32 const* last, uint32 depth) const;

    uint8 m_state = 0;
    uint8 m_memoryFlags = 0;
    SharedMemWrapper* m_treeMemory = nullptr;
    SharedMemWrapper* m_dataMemory = nullptr;
    SharedMemWrapper* m_taskMemory = nullptr;
    TaskMemory m_taskArea{nullptr};
    Collection* m_top = nullptr;
    uint32 m_depth = 0;
    CollectionTagInfo m_tags;
    StringMemoryFactory m_strings;
    TreeNodeCollector m_nodes;
    SetOrderNotifyWrapper m_orderNotify;
    uint8* m_dataPool = nullptr;
    uint32 m_dataSize = 0;
    TaskItemList m_tasks;
    uint8* m_factors = nullptr;
    uint32 m_factorSize = 0;
    ProcessOption* m_plugins = nullptr;
    uint32 m_pluginSlots = 0;
    uint32 m_pluginCount = 0;
    IChannelLinker* m_linker = nullptr;
};

} // namespace MMS

#endif // MMS_ROOT_H
