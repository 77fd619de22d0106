// The collection node: a named node of 1 to 65535 channels holding parameters and child
// collections, laid out in a root's pools and walked by fast addresses.
#ifndef MMS_COLLECTION_H
#define MMS_COLLECTION_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "mms_CommonFunction.h"
#include "mms_ILinkPlugin.h"
#include "mms_NodeItemList.h"
#include "mms_Parameter.h"

#include <type_traits>

class HVariantArray;

namespace MMS {

class Collection;
class CollectionWrapper;
class HVariantWrapper;
class IDirtyFlagHolder;
class ISetChecker;
class Parameter;
class SetOrderNotifyWrapper;

// Every attribute of a parameter; what it does not have stays cleared.
struct T_PRM_ATTRIB {
    uint32 type;
    HVariant min;
    HVariant max;
    HVariant def;
    HVariant step;
    HVariant nominal;
    uint32 unitSize;
    char unit[4];
    uint32 scaling;
    uint32 kind;
    uint32 nameFormatSize;
    char nameFormat[4];
};

// Positions of one channel block in the root's data, dirty, import and parameter-index spaces.
struct T_NODE_POSITION {
    uint32 data;
    uint32 dirty;
    uint32 import;
    uint32 index;
};

// One collection channel described as a root of its own: the node, its tag subtree (offset summed
// along the path), its plug-in slot, its block and bit counts per channel, and where the addressed
// channel's block and first dirty bit lie in the root's pools.
struct T_SHARED_COLLECTION {
    Collection const* node;
    uint32 tagOffset;
    uint32 tagSize;
    uint32 pluginOffset;
    uint32 blockSize;
    uint32 dirtyBits;
    uint32 dirtyBytes;
    uint32 importBits;
    uint32 dataOffset;
    uint32 dirtyOffset;
};

class Collection {
public:
    // The arguments a value write carries down the tree.
    struct SetContext {
        uint8 factor;
        uint16 checkMode;
        ISetChecker const* checker;
        uint8* dataMemory;
        IDirtyFlagHolder* dirtyHolder;
        uint8* factors;
        ProcessOption* pluginTable;
        SetOrderNotifyWrapper* orderNotify;
    };
    // An array write: values from *valueIndex on, one per visited channel combination.
    struct ArrayContext {
        uint32* valueIndex;
        HVariantArray* old;
        HVariantArray const* values;
        uint8 const* newFactors;
        uint8 sameValue;
        uint8 sameFactor;
    };

    // result: 0, or MMS_E_MISSING for a name that is not 1 to 23 characters or channels outside
    // 1 to 65535.
    Collection(uint32* result, char const* name, uint32 channels);

    // Tree building: walk from level down the address (each index a child collection) and add.
    [[nodiscard]] uint32 addCollection(uint32* outIndex, SharedMemWrapper* memory, Collection* child,
                                       T_FAST_ADDRESS const* address, uint32 level);
    [[nodiscard]] uint32 addPrm(uint32* outIndex, SharedMemWrapper* memory, Parameter* parameter,
                                T_FAST_ADDRESS const* address, uint32 level);
    [[nodiscard]] uint32 delCollection(T_FAST_ADDRESS const* address, uint32 level);
    [[nodiscard]] uint32 delPrm(T_FAST_ADDRESS const* address, uint32 level);
    [[nodiscard]] uint32 duplicateNodeNameCheck(char const* name) const;
    [[nodiscard]] uint32 searchedChildNode(bool* outIsCollection, uint32* outIndex, char const* name,
                                           uint32 length) const;
    [[nodiscard]] uint32 searchedChildNode(bool* outIsCollection, uint32* outIndex, uint32 childIndex) const;

    // Layout of the subtree from running counters (this node's pairs take the counters' values).
    [[nodiscard]] uint32 setMemAddrInfo(uint32* dataCounter, uint32* dirtyCounter, uint32* importCounter,
                                        uint32* indexCounter, uint32* tagCounter, uint32* scalarCounter);
    // Writes the subtree's tags; parentTag is the parent's tag (the table itself for the top), size
    // the bytes from there.
    [[nodiscard]] uint32 setImportTags(uint8* parentTag, uint32 size) const;
    // Only this collection's "COL" tag at tag.
    [[nodiscard]] uint32 setCollectionTagInfo(uint8* tag) const;
    // Numbers the collections in pre-order into their plug-in slots (setSlots) and counts nodes.
    [[nodiscard]] uint32 getCollNodeNum(uint32* outCollections, uint32* outParameters, uint32* number,
                                        bool setSlots);
    // Address levels of the deepest node below this one (0 without children).
    [[nodiscard]] uint32 getDepth() const;
    [[nodiscard]] static uint32 setAddrInfo(T_ADDR_INFO& pair, uint32* outTotal, uint32 offset,
                                            uint32 perChannel, uint32 channels);
    [[nodiscard]] static uint32 addChildMem(uint32* inOut, uint64_t n);
    // 0 for a channel below the count (below 1 without multi), else MMS_E_NOTFOUND.
    [[nodiscard]] uint32 isChannelSize(uint32 channel, bool multi) const;
    [[nodiscard]] uint64_t getDataSize(uint32 channels) const { return uint64_t(m_data.size) * channels; }
    // Channels of a range: end - start + 1, 1 for an end below start, 0xFFFFFFFF through the last.
    [[nodiscard]] uint64_t getChannelSize(uint32 start, uint32 end) const;

    // Addresses.
    [[nodiscard]] uint32 cnvStrToFastAddr(uint32* outIndexes, uint32* inOutLevel, uint32 maxLevel,
                                          char const* address, uint32 length) const;
    [[nodiscard]] uint32 stringAddressReader(uint32* outIndex, bool* outIsCollection, uint32* outRestOffset,
                                             char const* address, uint32 length) const;
    [[nodiscard]] uint32 cnvFastToStrAddr(char* out, uint32 size, T_FAST_ADDRESS const* address, uint32 level,
                                          bool leadingSlash) const;
    [[nodiscard]] uint32 getStrAddrSize(uint32* out, T_FAST_ADDRESS const* address, uint32 level,
                                        bool leadingSlash) const;
    [[nodiscard]] uint32 cnvFastToScalarAddr(uint32* out, uint32 base, T_FAST_ADDRESS const* address,
                                             uint32 level) const;
    [[nodiscard]] uint32 cnvScalarToFastAddr(uint32* outIndexes, uint32* outLevel, uint32 maxLevel, uint32 scalar,
                                             uint32 level) const;
    // 1 below, 0 inside, 2 above this collection's scalar range.
    [[nodiscard]] uint32 isScalarRange(uint32 scalar) const;
    [[nodiscard]] uint32 cnvPrmIndexToFastAddr(uint32* outIndexes, uint32* outChannels, uint32* outLevel,
                                               uint32 maxLevel, uint32 index, uint32 level) const;
    // 1 below, 0 inside, 2 above the parameter indexes of this collection's channels.
    [[nodiscard]] uint32 isPrmIndexRange(uint32 index) const;

    // Values. pos is this collection's current channel block (all 0 for the top collection).
    [[nodiscard]] uint32 setPrm(uint8* outPluginPresent, HVariant* old, HVariant const& value,
                                T_FAST_ADDRESS const* address, uint32 level, SetContext const& set,
                                T_NODE_POSITION const& pos) const;
    // The same without asking this collection's own plug-in.
    [[nodiscard]] uint32 setPrmLocal(uint8* outPluginPresent, HVariant* old, HVariant const& value,
                                     T_FAST_ADDRESS const* address, uint32 level, SetContext const& set,
                                     T_NODE_POSITION const& pos) const;
    // The channels from the address's to endChannels' (inclusive) at every level, the last fastest;
    // channels at or beyond a count are skipped together with their value positions.
    [[nodiscard]] uint32 setPrmArray(uint8* outPluginPresent, ArrayContext const& values,
                                     T_FAST_ADDRESS const* address, uint32 const* endChannels, uint32 level,
                                     SetContext const& set, T_NODE_POSITION const& pos) const;
    [[nodiscard]] uint32 getPrm(HVariantWrapper* value, uint8* outFactor, T_FAST_ADDRESS const* address,
                                uint32 level, uint8 clearDirty, uint8 const* dataMemory, uint8* dirtyMemory,
                                uint8 const* factors, T_NODE_POSITION const& pos) const;
    // dirtyCopyOut (optional) takes the elements' dirty bits at their value positions.
    [[nodiscard]] uint32 getPrmArray(uint32* valueIndex, HVariantArray* values, uint8* outFactors,
                                     uint8* dirtyCopyOut, T_FAST_ADDRESS const* address, uint32 const* endChannels, uint32 level,
                                     uint8 clearDirty, uint8 const* dataMemory, uint8* dirtyMemory,
                                     uint8 const* factors, T_NODE_POSITION const& pos) const;
    // The root's tag table and this collection's tag in it; lets a reset bring further channels to
    // channel 0's contents element by element (only real changes marked).
    struct TagView {
        uint8 const* area;
        uint32 size;
        uint32 base;
    };
    // A collection address resets only with all set (else MMS_E_UNSUPPORTED).
    [[nodiscard]] uint32 resetPrm(T_FAST_ADDRESS const* address, uint32 level, bool all, uint8* dataMemory,
                                  char const* strings, uint8 factor, IDirtyFlagHolder* holder, uint8* factors,
                                  T_NODE_POSITION const& pos, TagView const& tags = TagView{}) const;
    // Every default of this channel block and the blocks below: written into channel 0 of each
    // collection, which is then copied to the further channels; with a holder only real changes
    // are marked. MMS_E_NODEFAULT is carried up when a parameter has none.
    [[nodiscard]] uint32 setDefaultPrms(uint8* dataMemory, char const* strings, uint8 factor,
                                        IDirtyFlagHolder* holder, uint8* factors, T_NODE_POSITION const& pos,
                                        TagView const& tags = TagView{}) const;
    [[nodiscard]] uint32 checkPrm(HVariant* value, T_FAST_ADDRESS const* address, uint32 level,
                                  uint16 checkMode) const;


    // Export and import of a subtree as an export blob's tag and data areas (host order, checked).
    struct ExportContext {
        uint8* tagsOut;
        uint8* dataOut;
        uint32 tagCapacity;
        uint64_t dataCapacity;
        uint32 tagBytes;      // written so far
        uint64_t dataBytes;   // written so far
        uint8* factorsOut;
        uint32 factorCapacity;
        uint32 factorCount;
        uint8 rangesOnAllLevels;
        uint8 clearDirty;
        uint8 clearImport;
        uint8 const* dataMemory;
        uint8* dirtyMemory;
        uint8* searcherFlags;
        uint8* importFlags;
        uint8 const* factors;
        uint8 const* tagArea;  // the root's tag table
    };
    struct ImportContext {
        uint8 factor;
        ISetChecker const* checker;
        uint8* dataMemory;
        uint8 const* filter;  // null: none
        E_FILTER_STRUCTURE filterKind;
        uint8 const* blobData;  // the blob's data area, the origin of a blob-layout filter
        IDirtyFlagHolder* dirtyHolder;
        uint8* factors;
        uint8 const* tagArea;
        uint32 tagAreaSize;
    };
    // Tag bytes of the addressed collection's subtree (the address ends at a collection; level 0
    // of an empty address is this collection), 48 more per level above it with rangesOnAllLevels.
    [[nodiscard]] uint32 getExportTagSize(uint32* out, T_FAST_ADDRESS const* address, uint32 level,
                                          uint8 rangesOnAllLevels) const;
    // Tags plus channels in range (every level) x block size, in 64 bits.
    [[nodiscard]] uint32 getExportDataSize(uint64_t* out, T_FAST_ADDRESS const* address, uint32 const* endChannels,
                                           uint32 level, uint8 rangesOnAllLevels) const;
    // This collection's child of address level `level` and below; pos is this collection's block,
    // tagBase its tag's offset in the root's tag table.
    [[nodiscard]] uint32 exportData(ExportContext& out, T_FAST_ADDRESS const* address, uint32 const* endChannels,
                                    uint32 level, T_NODE_POSITION const& pos, uint32 tagBase) const;
    // Channels start..end of this collection; parent is the parent's block (zeros for the top).
    [[nodiscard]] uint32 exportDataLocal(ExportContext& out, uint32 start, uint32 end, T_NODE_POSITION const& parent,
                                         uint32 tagBase) const;
    // Imports the blob's top "COL" subtree (tags, data) at the addressed collection (an empty address
    // is this collection); sameStructure takes the block path at the top.
    [[nodiscard]] uint32 importData(bool sameStructure, T_FAST_ADDRESS const* address, uint32 level,
                                    uint8 const* tags, uint32 tagSize, uint8 const* data, uint64_t dataSize,
                                    ImportContext const& in, T_NODE_POSITION const& pos, uint32 tagBase) const;
    // Whether a blob "COL" subtree equals this collection's (behind the 48-byte header).
    [[nodiscard]] bool isSameCollectionTag(uint8 const* tag, uint32 size, uint8 const* tagArea,
                                           uint32 tagBase) const;

    // Change and import queries on the calling subscriber's bitmaps.
    [[nodiscard]] uint32 isChanged(uint8* outChanged, T_FAST_ADDRESS const* address, uint32 level, uint8 clear,
                                   uint8* dirtyMemory, T_NODE_POSITION const& pos) const;
    [[nodiscard]] uint32 isImported(uint8* outImported, T_FAST_ADDRESS const* address, uint32 level, uint8 clear,
                                    uint8* searcherFlags, uint8* importFlags, T_NODE_POSITION const& pos) const;
    // The next dirty parameter element after start in the order of the tree; MMS_S_FOUND with its
    // address, value and factor byte.
    [[nodiscard]] uint32 getChangedPrmAddr(HVariant* value, uint8* outFactor, uint32* outIndexes,
                                           uint32* outChannels, uint32* outLevel, uint32 maxLevel,
                                           T_FAST_ADDRESS const* start, uint32 level, uint8 clear,
                                           uint8 const* dataMemory, uint8* dirtyMemory, uint8 const* factors,
                                           T_NODE_POSITION const& pos) const;
    // At the addressed node only: its next dirty channel (or element) after the address's own (a
    // channel of 0xFFFFFFFF starts at the first); with clear a collection channel's range is cleared.
    [[nodiscard]] uint32 getChangedPrmCh(HVariant* value, uint8* outFactor, uint32* outChannel,
                                         T_FAST_ADDRESS const* address, uint32 level, uint8 clear,
                                         uint8 const* dataMemory, uint8* dirtyMemory, uint8 const* factors,
                                         T_NODE_POSITION const& pos) const;
    // The next collection channel after start whose import flag is set, in the order of the tree;
    // MMS_S_FOUND with its address.
    [[nodiscard]] uint32 getImportedCollectionAddr(uint32* outIndexes, uint32* outChannels, uint32* outLevel,
                                                   uint32 maxLevel, T_FAST_ADDRESS const* start, uint32 level,
                                                   uint8 clear, uint8* importFlags, uint8* searcherFlags,
                                                   T_NODE_POSITION const& pos) const;
    // Whether a channel from .. to - 1 of this collection has its own bit set (base: the parent block).
    [[nodiscard]] uint32 getChangedPrm(uint8 const* dirtyMemory, uint32 base, uint32 from, uint32 to) const;
    // Whether a bit below the own bit of the channel block at dirtyBit is set.
    [[nodiscard]] bool isChildDirty(uint8 const* dirtyMemory, uint32 dirtyBit) const;
    [[nodiscard]] bool getChildImportFlag(uint8 const* searcherFlags, uint8 const* importFlags,
                                          uint32 importBit) const;

    // Node queries at the addressed node.
    [[nodiscard]] uint32 getNodeNameFast(char* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getChildNodeName(char* out, T_FAST_ADDRESS const* address, uint32 level,
                                          uint32 childIndex) const;
    [[nodiscard]] uint32 getNumOfChildNodes(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getNodeArraySize(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getNodeCategory(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getNodePrmNum(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getNodeDirtyBitNum(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getNodeDataSize(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getPrmType(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getPrmAttrib(T_PRM_ATTRIB* out, T_FAST_ADDRESS const* address, uint32 level,
                                      char const* strings) const;
    [[nodiscard]] uint32 getPrmMin(HVariant* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getPrmMax(HVariant* out, T_FAST_ADDRESS const* address, uint32 level) const;
    // With a plug-in table the plug-ins on the way may supply the default of the address's channels.
    [[nodiscard]] uint32 getPrmDef(uint8* outPluginPresent, HVariant* out, T_FAST_ADDRESS const* address,
                                   uint32 level, char const* strings, ProcessOption* pluginTable) const;
    [[nodiscard]] uint32 getPrmDefLocal(HVariant* out, T_FAST_ADDRESS const* address, uint32 level,
                                        char const* strings) const;
    [[nodiscard]] uint32 getPrmStep(HVariant* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getPrmNominal(HVariant* out, T_FAST_ADDRESS const* address, uint32 level,
                                       char const* strings) const;
    [[nodiscard]] uint32 getPrmUnitSize(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getPrmUnit(char* out, T_FAST_ADDRESS const* address, uint32 level,
                                    char const* strings) const;
    [[nodiscard]] uint32 getPrmScaling(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getPrmKind(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getPrmNameFormatSize(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const;
    [[nodiscard]] uint32 getPrmNameFormat(char* out, T_FAST_ADDRESS const* address, uint32 level,
                                          char const* strings) const;

    // Address-free forms on this collection.
    [[nodiscard]] uint32 getNodeName(char* out) const;
    [[nodiscard]] uint32 getNumOfChildNodes(uint32* out) const;
    [[nodiscard]] uint32 getChildNodeName(char* out, uint32 childIndex) const;
    [[nodiscard]] uint32 getNodeCategory(uint32* out) const;
    [[nodiscard]] uint32 getNodePrmNum(uint32* out) const;
    [[nodiscard]] uint32 getNodeDirtyBitNum(uint32* out) const;

    // Plug-ins, kept in this collection's slot of the table.
    [[nodiscard]] uint32 appendPlugin(ILinkPlugin* plugin, T_FAST_ADDRESS const* address, uint32 level,
                                      char const* strings, ProcessOption* pluginTable);
    [[nodiscard]] uint32 removePlugin(T_FAST_ADDRESS const* address, uint32 level, ProcessOption* pluginTable);
    [[nodiscard]] uint32 getPlugin(ILinkPlugin** out, T_FAST_ADDRESS const* address, uint32 level,
                                   ProcessOption const* pluginTable) const;
    [[nodiscard]] uint32 appendPlugin(ILinkPlugin* plugin, char const* strings, ProcessOption* pluginTable);
    [[nodiscard]] uint32 removePlugin(ProcessOption* pluginTable);
    // The places of one channel of a plug-in's collection.
    [[nodiscard]] uint32 getOffsetPlugin(uint8** outData, uint32* outDirtyOffset, uint32* outIndexOffset,
                                         uint32 channel, MMS_PLUGIN_STRUCT const* plugin) const;

    // Releasing: empties both child lists recursively (the lists' memory returned); release also
    // frees nodes that live on their own (heap mode).
    uint32 releaseItems(SharedMemWrapper* memory);
    static uint32 release(Collection* node, SharedMemWrapper* memory);

    [[nodiscard]] char const* name() const { return m_name; }
    [[nodiscard]] uint32 channels() const { return m_channels; }
    [[nodiscard]] uint32 prmCount() const { return m_prms.getNum(); }
    [[nodiscard]] uint32 collCount() const { return m_colls.getNum(); }
    [[nodiscard]] Parameter* prmAt(uint32 i) const { return m_prms.at<Parameter>(i); }
    [[nodiscard]] Collection* collAt(uint32 i) const { return m_colls.at<Collection>(i); }
    [[nodiscard]] T_ADDR_INFO const& dataInfo() const { return m_data; }
    [[nodiscard]] T_ADDR_INFO const& indexInfo() const { return m_index; }
    [[nodiscard]] T_ADDR_INFO const& dirtyInfo() const { return m_dirty; }
    [[nodiscard]] T_ADDR_INFO const& importInfo() const { return m_import; }
    [[nodiscard]] T_ADDR_INFO const& tagInfo() const { return m_tag; }
    [[nodiscard]] T_ADDR_INFO const& pluginInfo() const { return m_plugin; }
    [[nodiscard]] T_ADDR_INFO const& scalarInfo() const { return m_scalar; }
    // The block of channel c, given the parent's block.
    [[nodiscard]] T_NODE_POSITION channelPosition(T_NODE_POSITION const& parent, uint32 channel) const;

    // The parent block that puts this collection's channel 0 at block (the top collection of a root
    // that was described from one channel of another tree has offsets of its own).
    [[nodiscard]] T_NODE_POSITION ownParent(T_NODE_POSITION const& block) const;

    // The addressed collection channel (the address ends at a collection; a channel beyond a count
    // gives MMS_E_BADARG). Offsets start at 0 at this collection's block pos.
    [[nodiscard]] uint32 shareRoot(T_SHARED_COLLECTION* out, T_FAST_ADDRESS const* address, uint32 level,
                                   T_NODE_POSITION const& pos) const;

    // The child of index i: exactly one of the two is set, or MMS_E_NOTFOUND.
    [[nodiscard]] uint32 child(uint32 i, Parameter** prm, Collection** coll) const;

private:
    [[nodiscard]] uint32 findCollection(Collection const** out, T_FAST_ADDRESS const* address,
                                        uint32 level) const;
    [[nodiscard]] uint32 setWalk(uint8* outPluginPresent, HVariant* old, HVariant const& value,
                                 T_FAST_ADDRESS const* address, uint32 level, SetContext const& set,
                                 T_NODE_POSITION const& pos, bool askPlugin) const;
    [[nodiscard]] uint64_t innerRange(T_FAST_ADDRESS const* address, uint32 const* endChannels,
                                      uint32 level) const;
    // changed reports a change below also when a default was missing.
    [[nodiscard]] uint32 defaultsWalk(uint8* dataMemory, char const* strings, uint8 factor, IDirtyFlagHolder* holder,
                                      uint8* factors, T_NODE_POSITION const& pos, TagView const& tags,
                                      bool* changed) const;
    // Import steps; channels reports how many channels were imported.
    [[nodiscard]] uint32 importUnmatchedTags(uint32* channels, uint8 const* tag, uint32 tagSize, uint8 const* data,
                                             uint64_t dataSize, uint32 startChannel, uint32 localCount,
                                             ImportContext const& in, T_NODE_POSITION const& parent, uint32 tagBase,
                                             uint32 depth) const;
    [[nodiscard]] uint32 importChildNodes(uint8 const* tag, uint8 const* block, uint64_t blockSize,
                                          ImportContext const& in, T_NODE_POSITION const& pos, uint32 tagBase,
                                          uint32 depth) const;
    [[nodiscard]] uint32 importChildPrms(uint8 const* tag, uint8 const* block, uint64_t blockSize,
                                         ImportContext const& in, T_NODE_POSITION const& pos, uint32 tagBase) const;
    [[nodiscard]] uint32 importCollectionData(uint8 const* data, uint64_t dataSize, uint32 blockSize,
                                              uint32 startChannel, uint32 count, ImportContext const& in,
                                              T_NODE_POSITION const& parent, uint32 tagBase) const;
    [[nodiscard]] uint32 importParameterData(uint8 const* block, uint64_t blockSize, ImportContext const& in,
                                             T_NODE_POSITION const& pos, uint32 tagBase) const;
    void markOwn(IDirtyFlagHolder* holder, uint8* factors, uint8 factor, uint32 bit) const;
    [[nodiscard]] uint32 clearOwn(uint8* dirtyMemory, uint32 bit) const;

    char m_name[24];
    uint32 m_channels;
    T_ADDR_INFO m_data;
    T_ADDR_INFO m_index;
    T_ADDR_INFO m_dirty;
    T_ADDR_INFO m_import;
    T_ADDR_INFO m_tag;
    T_ADDR_INFO m_plugin;
    T_ADDR_INFO m_scalar;
    NodeItemList m_prms;
    NodeItemList m_colls;
};

static_assert(std::is_trivially_copyable_v<Collection>, "node tables copy collections by byte image");
static_assert(std::is_standard_layout_v<Collection>, "node tables copy collections by byte image");

} // namespace MMS

#endif // MMS_COLLECTION_H
