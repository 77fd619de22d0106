// The parameter-memory field as clients hold it: named roots of typed parameters, built in a
// build, read and written by string or fast address, tracked per subscriber, exported and dumped.
//
// Addresses come in two forms: the string form (address text and its length, '/'-separated node
// names) and the fast form ("Fast": one index per level, parameters numbered before child
// collections, a channel vector and the depth). A null root name means the field's first root.
// Results: 0 success, top bit set a failure (mms_Result.h), small positive bits outcomes.
#ifndef MMS_IFIELD_H
#define MMS_IFIELD_H

#include "hlib_defs.h"

// The interface uses these types by pointer or reference only, so declarations suffice here. A
// caller that creates a variant, or calls into a returned interface, must include the defining
// header itself.
class HVariant;
class HVariantArray;

namespace OrderedNotify {
// Has to be declared outside MMS: the same line inside that namespace would introduce a different
// type, and attachOrderedNotify would no longer accept the real table.
class ISetOrderedNotify;
}

namespace MMS {

class IChannelLinker;
class IEventFlagTrigger;
class ILinkPlugin;
class IMutex;
class ISetChecker;
// Keep the struct keyword in step with the definitions: the Microsoft ABI encodes class and struct
// differently in mangled names, so a mismatch can end in unresolved symbols.
struct ExternalSetArg;
struct T_PRM_ATTRIB;
// The handover record for a shared root: shareRoot or shareRootFast fills it, and addRoot,
// jointRoot or recoveryRoot takes it by const reference.
struct sharedRootInfo;

// Apart from the two short getPrmDef forms and the destructor the methods are pure, so a new pure
// method breaks each implementer until it is provided. Declaration order determines the vtable:
// after adding, removing or moving a virtual method, implementers and clients must be rebuilt
// together. Many methods come in pairs, the Fast one taking indexes and a depth, the plain one
// text and a length; a change to one signature normally has to be mirrored in its partner.
class IField {
public:
    // ---- interfaces and status
    virtual IEventFlagTrigger* getEventTrigger() = 0;
    // If a caller holds this mutex across a write, the event trigger runs with it held. A trigger
    // that then waits for another thread wanting the same mutex deadlocks.
    virtual IMutex* getMutex() = 0;
    // The status arrives in out; the return value tells whether the call worked. Test the top bit
    // rather than for nonzero: 0x00000001 is an outcome of a call that succeeded, 0x80000001 is a
    // failure.
    virtual uint32 getStatus(uint8* out) = 0;
    // A null root selects the first root here, so it cannot be used to ask about the field as a
    // whole; getStatus does that.
    virtual uint32 getRootStatus(char const* root, uint8* out) = 0;

    // ---- build
    virtual uint32 startBuild() = 0;
    // The middle step, between startBuild and finishBuild. Both this call and finishBuild take a
    // setDefaults of their own, so the choice has to be made in both places.
    virtual uint32 linkBuild(uint8 setDefaults) = 0;
    virtual uint32 finishBuild(uint8 setDefaults) = 0;

    // ---- roots
    virtual uint32 createRoot(char const* name, char const* topCollectionName, uint32 maxCollectionNodes,
                              uint32 maxParameterNodes, uint32 stringPoolSize) = 0;
    // createRoot is given node limits and a string pool size up front. No sizes are passed here,
    // because the record describes a root that already exists.
    virtual uint32 addRoot(char const* name, sharedRootInfo const& info) = 0;
    // Has the same parameter list as recoveryRoot, so mixing up the two compiles without a
    // warning; check the name at the call site.
    virtual uint32 jointRoot(char const* name, sharedRootInfo const& info, uint8 mode) = 0;
    virtual uint32 recoveryRoot(char const* name, sharedRootInfo const& info, uint8 mode) = 0;
    // Because a null root name stands for the first root, destroying that root changes what a null
    // name refers to in later calls.
    virtual uint32 destroyRoot(char const* name) = 0;

    // ---- build count, subscribers
    virtual uint32 getBuildCount() = 0;
    // There is no out pointer, so the flag can reach the caller only through the return value.
    // With clear set the query also changes state for the given subscriber.
    virtual uint32 getRootAdditionFlag(char const* root, uint32 subscriberId, uint8 clear) = 0;
    // ignoreMask stands before the id, and both are uint32 like dirtyAreaCount, so swapped
    // arguments compile silently. Choose an id other than 0: a trigger sees 0 as the setter of the
    // field's own events and could not tell such a subscriber from the field.
    virtual uint32 subscribe(uint32 ignoreMask, uint32 subscriberId, uint32 dirtyAreaCount,
                             bool raiseAll) = 0;
    // Keyed by the id alone, with no root, so it ends the subscription for the field and not for a
    // single root.
    virtual uint32 unsubscribe(uint32 subscriberId) = 0;

    // ---- ordered notification
    virtual uint32 attachOrderedNotify(char const* root, OrderedNotify::ISetOrderedNotify* table) = 0;

    // ---- descriptor
    virtual uint32 setDescName(char const* root, char const* name) = 0;
    // No length is passed, so the text must be null-terminated; the same holds for setDescName.
    virtual uint32 setDescVersion(char const* root, char const* version) = 0;

    // ---- tree building
    virtual uint32 addCollectionFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth,
                                     char const* name, uint32 channelCount) = 0;
    // The address names the parent and name the new node: with address "a/b" and name "c" the
    // collection is reached as "a/b/c". A '/' inside name would read as a separator in such an
    // address.
    virtual uint32 addCollection(uint32* indexOut, char const* root, char const* address, uint32 length,
                                 char const* name, uint32 channelCount) = 0;
    // The five variant pointers share one type, so the compiler does not catch a wrong order:
    // minimum, maximum, default, step, nominal. fast and depth lead to the parent collection, not
    // to the new parameter.
    virtual uint32 addPrmFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth,
                              char const* name, uint32 count, uint32 type, HVariant const* min,
                              HVariant const* max, HVariant const* def, HVariant const* step,
                              HVariant const* nominal, char const* unit, uint32 unitSize, uint32 scaling,
                              uint32 kind, char const* nameFormat, uint32 nameFormatSize) = 0;
    // Parameters are numbered before child collections, so adding one can shift the indexes of
    // collections in the same parent. With two parameters the first collection is the third child;
    // after one more parameter it is the fourth. Resolve the string address again with
    // cnvStrToFastAddr instead of keeping a fast address from before the change.
    virtual uint32 addPrm(uint32* indexOut, char const* root, char const* address, uint32 length,
                          char const* name, uint32 count, uint32 type, HVariant const* min,
                          HVariant const* max, HVariant const* def, HVariant const* step,
                          HVariant const* nominal, char const* unit, uint32 unitSize, uint32 scaling,
                          uint32 kind, char const* nameFormat, uint32 nameFormatSize) = 0;
    // Here the address names the node to delete itself, whereas addCollectionFast is given the
    // parent and a name.
    virtual uint32 delCollectionFast(char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 delCollection(char const* root, char const* address, uint32 length) = 0;
    // Removing a parameter can move its later siblings and the child collections to lower indexes,
    // so fast addresses taken earlier should be resolved again afterwards.
    virtual uint32 delPrmFast(char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 delPrm(char const* root, char const* address, uint32 length) = 0;

    // ---- copies (to another field, between roots of this field)
    virtual uint32 copyPrm(char const* sourceRoot, IField* destination, char const* destinationRoot,
                           uint8 copyMode, uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource,
                           uint8 option, uint32 notifyMode) = 0;
    // The form for two roots of one field, one argument shorter because no destination field is
    // named. eventSetterId belongs to the destination side, as the writer, and sourceSubscriberId
    // to the source side; they are neighbours of one type, so a swap goes unnoticed by the
    // compiler.
    virtual uint32 copyPrm(char const* sourceRoot, char const* destinationRoot, uint8 copyMode,
                           uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource, uint8 option,
                           uint32 notifyMode) = 0;

    // ---- address conversion
    virtual uint32 cnvStrToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                                    char const* address, uint32 length) = 0;
    // outSize is the room in out. Ask getStrAddrSize for it with the same withRootName, since the
    // root name makes the text longer.
    virtual uint32 cnvFastToStrAddr(char* out, uint32 outSize, char const* root, uint32 const* fast,
                                    uint32 depth, uint8 withRootName) = 0;
    // A scalar index names a node by one number instead of one index per level. capacity is the
    // room in fastOut and depthOut the number of entries in use; the Fast methods need both the
    // vector and that depth.
    virtual uint32 cnvScalarToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                                       uint32 scalarIndex) = 0;
    // The inverse of cnvScalarToFastAddr. The index vector has no end mark of its own, so depth
    // alone tells how many entries count.
    virtual uint32 cnvFastToScalarAddr(uint32* scalarOut, char const* root, uint32 const* fast,
                                       uint32 depth) = 0;
    // One capacity is given for two vectors, so fastOut and channelsOut must each have that many
    // entries. The channels are returned too because an index vector alone does not say which
    // element of an array is meant.
    virtual uint32 cnvPrmIndexToFastAddr(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                         uint32 capacity, char const* root, uint32 parameterIndex) = 0;
    // Two different limits apply: outSize is for the text, capacity for the entries of
    // channelsOut.
    virtual uint32 cnvPrmIndexToStrAddr(char* out, uint32 outSize, uint32* channelsOut, uint32* depthOut,
                                        uint32 capacity, char const* root, uint32 parameterIndex,
                                        uint8 withRootName) = 0;

    // ---- dirty areas
    virtual uint32 exchangeSettingDirtyArea(uint32 subscriberId) = 0;
    // The writing side and the reading side are exchanged by separate calls. Neither takes a root,
    // so the subscriber id is the sole key.
    virtual uint32 exchangeGettingDirtyArea(uint32 subscriberId) = 0;

    // ---- import
    virtual uint32 importDataUsingMuchMemoryFast(void const* blob, uint32 size, void const* filter,
                                                 uint32 filterSize, char const* root, uint32 const* fast,
                                                 uint32 const* channels, uint32 depth, uint8 factor,
                                                 uint8 notifySetter, uint8 option, uint32 setterId,
                                                 ISetChecker const* checker, uint32 notifyMode,
                                                 ExternalSetArg const* external) = 0;
    // blob is const, so it can be a read-only or shared buffer. importData takes it as writable;
    // choose this form when the same bytes are needed again afterwards.
    virtual uint32 importDataUsingMuchMemory(void const* blob, uint32 size, void const* filter,
                                             uint32 filterSize, char const* root, char const* address,
                                             uint32 length, uint32 const* channels, uint32 channelCount,
                                             uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                                             ISetChecker const* checker, uint32 notifyMode,
                                             ExternalSetArg const* external) = 0;
    // The signature lets the call modify blob. Pass a buffer the caller may lose, and do not
    // compare, resend or import its bytes again after the call.
    virtual uint32 importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize,
                                  char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                                  uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                                  ISetChecker const* checker, uint32 notifyMode,
                                  ExternalSetArg const* external) = 0;
    // Unlike setPrm this has no checkMode argument, so a caller switching from single writes to an
    // import cannot carry that setting over. The checker pointer can still be passed.
    virtual uint32 importData(void* blob, uint32 size, void const* filter, uint32 filterSize,
                              char const* root, char const* address, uint32 length, uint32 const* channels,
                              uint32 channelCount, uint8 factor, uint8 notifySetter, uint8 option,
                              uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                              ExternalSetArg const* external) = 0;

    // ---- dump load
    virtual uint32 setDumpUsingMuchMemoryFast(void const* dump, uint32 size, void const* filterDump,
                                              uint32 filterSize, uint8 factor, uint8 notifySetter,
                                              uint8 option, uint32 setterId, ISetChecker const* checker,
                                              uint32 notifyMode, ExternalSetArg const* external) = 0;
    // There is no root or address, so the target is the field as a whole. As in importDataFast the
    // buffer is writable: load a second field from a separate copy of the dump.
    virtual uint32 setDumpFast(void* dump, uint32 size, void const* filterDump, uint32 filterSize,
                               uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                               ISetChecker const* checker, uint32 notifyMode,
                               ExternalSetArg const* external) = 0;

    // ---- write
    virtual uint32 setPrmFast(HVariant const& value, char const* root, uint32 const* fast,
                              uint32 const* channels, uint32 depth, uint8 factor, uint8 notifySetter,
                              uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                              uint32 notifyMode, ExternalSetArg const* external) = 0;
    // notifySetter, checkMode, option and setterId are integers of different widths that convert
    // implicitly, so swapped arguments compile. A checkMode of 0x0102 that lands in a uint8
    // parameter arrives as 0x02.
    virtual uint32 setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                          uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                          uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                          uint32 notifyMode, ExternalSetArg const* external) = 0;
    // The range is given per level by two vectors, so both need depth entries, also for levels
    // where first and last are equal. One factor serves the whole range; use
    // setPrmAndFactorArrayFast for differing ones.
    virtual uint32 setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                   uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                   uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode,
                                   uint8 option, uint32 setterId, ISetChecker const* checker,
                                   uint32 linkOption, uint32 notifyMode, ExternalSetArg const* external) = 0;
    // channelCount describes firstChannels and lastChannels alike, so the two vectors must have
    // the same length.
    virtual uint32 setPrmArray(HVariantArray const& values, char const* root, char const* address,
                               uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                               uint32 channelCount, uint8 factor, uint8 repeat, uint8 notifySetter,
                               uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                               uint32 linkOption, uint32 notifyMode, ExternalSetArg const* external) = 0;
    // factors comes without a count, so the call cannot check its length. The caller must make the
    // array fit the range and set singleFactor to match what it points to.
    virtual uint32 setPrmAndFactorArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                            uint32 const* firstChannels, uint32 const* lastChannels,
                                            uint32 depth, uint8 const* factors, uint8 repeat,
                                            uint8 singleFactor, uint8 notifySetter, uint16 checkMode,
                                            uint8 option, uint32 setterId, ISetChecker const* checker,
                                            uint32 linkOption, uint32 notifyMode,
                                            ExternalSetArg const* external) = 0;
    // linkOption stands between checker and notifyMode and exists in the array writes but not in
    // setPrm. It has the type of notifyMode, so exchanging the two compiles.
    virtual uint32 setPrmAndFactorArray(HVariantArray const& values, char const* root, char const* address,
                                        uint32 length, uint32 const* firstChannels,
                                        uint32 const* lastChannels, uint32 channelCount, uint8 const* factors,
                                        uint8 repeat, uint8 singleFactor, uint8 notifySetter,
                                        uint16 checkMode, uint8 option, uint32 setterId,
                                        ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                                        ExternalSetArg const* external) = 0;
    // A reset takes neither a checker nor an ExternalSetArg. A caller that relies on its
    // ISetChecker seeing a change cannot supply it here and has to use a set call instead.
    virtual uint32 resetPrmFast(char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                                uint8 wholeCollection, uint8 resetOption, uint8 notifySetter,
                                uint32 setterId) = 0;
    // wholeCollection, resetOption and notifySetter are neighbours of one type. A wrong order
    // compiles, and a nonzero value in the first place can widen the reset from one parameter to a
    // collection.
    virtual uint32 resetPrm(char const* root, char const* address, uint32 length, uint32 const* channels,
                            uint32 channelCount, uint8 wholeCollection, uint8 resetOption, uint8 notifySetter,
                            uint32 setterId) = 0;
    // Works on a root without an address. It still takes a setterId, because resetting to defaults
    // is a write that subscribers can be told about.
    virtual uint32 setDefaultPrms(char const* root, uint8 resetOption, uint8 notifySetter,
                                  uint32 setterId) = 0;

    // ---- check and flags
    virtual uint32 checkPrmFast(HVariant* value, char const* root, uint32 const* fast, uint32 depth,
                                uint16 checkMode) = 0;
    // value is a non-const pointer, while setPrm takes a const reference: the check is allowed to
    // change the variant. Pass a copy if the original value is still needed.
    virtual uint32 checkPrm(HVariant* value, char const* root, char const* address, uint32 length,
                            uint16 checkMode) = 0;
    // The answer is in out, while the return value only reports how the call went. With clear set
    // this is a read with a side effect: a second query by the same subscriber can answer
    // differently although no write took place.
    virtual uint32 isChangedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                                 uint32 depth, uint8 clear, uint32 subscriberId) = 0;
    virtual uint32 isChanged(uint8* out, char const* root, char const* address, uint32 length,
                             uint32 const* channels, uint32 channelCount, uint8 clear,
                             uint32 subscriberId) = 0;
    // Import marks are queried and cleared apart from change flags, which is why the exports take
    // clearImport beside clearDirty.
    virtual uint32 isImportedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                                  uint32 depth, uint8 clear, uint32 subscriberId) = 0;
    virtual uint32 isImported(uint8* out, char const* root, char const* address, uint32 length,
                              uint32 const* channels, uint32 channelCount, uint8 clear,
                              uint32 subscriberId) = 0;

    // ---- plug-ins
    virtual uint32 appendPluginFast(ILinkPlugin* plugin, char const* root, uint32 const* fast,
                                    uint32 depth) = 0;
    // The plug-in is passed as a raw pointer, so the signature transfers no ownership. Keep the
    // object alive for as long as it is attached to the node.
    virtual uint32 appendPlugin(ILinkPlugin* plugin, char const* root, char const* address,
                                uint32 length) = 0;
    // Removal goes by address and hands no pointer back. If the caller has to release the plug-in
    // afterwards, it should fetch it with getPluginFast first.
    virtual uint32 removePluginFast(char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 removePlugin(char const* root, char const* address, uint32 length) = 0;
    virtual uint32 isPluginFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 isPlugin(uint8* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPluginFast(ILinkPlugin** out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPlugin(ILinkPlugin** out, char const* root, char const* address, uint32 length) = 0;

    // ---- root information
    virtual uint32 getRootNum(uint32* out) = 0;
    // Used with getRootNum to walk the roots. No buffer size is passed, so the caller must bring
    // room for the longest root name.
    virtual uint32 getRootIdentifier(char* out, uint32 index) = 0;
    // Delivers in one call the two counts that getColAddrNum and getPrmAddrNum give singly.
    virtual uint32 getNodeAddrNum(uint32* collections, uint32* parameters, char const* root) = 0;
    virtual uint32 getColAddrNum(uint32* out, char const* root) = 0;
    virtual uint32 getPrmAddrNum(uint32* out, char const* root) = 0;
    virtual uint32 getDescName(char* out, char const* root) = 0;
    virtual uint32 getDescVersion(char* out, char const* root) = 0;
    // Helps to size index and channel vectors for one root, since both hold one entry per level.
    virtual uint32 getDepth(uint32* out, char const* root) = 0;
    // As with getDescName and getDescVersion, the call is not told how large out is; the caller
    // has to know the room needed beforehand.
    virtual uint32 getUuid(char* out, char const* root) = 0;
    // Unlike isChanged or isPlugin this has no out parameter, so the answer itself is carried by
    // the return value. Do not reduce the result to a mere failure test.
    virtual uint32 isSameUuid(void const* blob, uint32 size, char const* root) = 0;
    virtual uint32 getPrmNum(uint32* out, char const* root) = 0;
    // An upper bound for the root, so one buffer can serve a loop over many addresses, for example
    // with getChangedPrmAddr. Ask again after a build, as longer names or deeper nodes raise it.
    virtual uint32 getStrAddrMaxSize(uint32* out, char const* root, uint8 withRootName) = 0;
    virtual uint32 getStrAddrSize(uint32* out, char const* root, uint32 const* fast, uint32 depth,
                                  uint8 withRootName) = 0;

    // ---- transaction
    virtual uint32 getTransactionDirty(uint8* out, char const* root, uint32 subscriberId) = 0;

    // ---- export
    virtual uint32 getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                         uint8 wholeLastLevel) = 0;
    // Takes a channel range and rangesOnAllLevels where the plain size query takes wholeLastLevel.
    // Use the same range and flag for size and export, or the size does not fit the data.
    virtual uint32 getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                          uint32 const* firstChannels, uint32 const* lastChannels,
                                          uint32 depth, uint8 rangesOnAllLevels) = 0;
    // Call it with the address and wholeLastLevel of the export that follows. If the tree is
    // rebuilt in between, the size can be out of date.
    virtual uint32 getExportDataSize(uint32* size, char const* root, char const* address, uint32 length,
                                     uint8 wholeLastLevel) = 0;
    virtual uint32 getExportArraySize(uint32* size, char const* root, char const* address, uint32 length,
                                      uint32 const* firstChannels, uint32 const* lastChannels,
                                      uint32 channelCount, uint8 rangesOnAllLevels) = 0;
    // bufferSize is the room offered and written the amount used; continue behind the data by
    // written, not by bufferSize. With clearDirty or clearImport set, the export also changes
    // state for subscriberId, so a discarded buffer can mean lost change information.
    virtual uint32 exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                  uint32 const* fast, uint32 const* channels, uint32 depth,
                                  uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder,
                                  uint32 subscriberId, uint8 clearImport, uint8* factorsOut) = 0;
    // factorsCount gives the room in factorsOut. exportDataFast has no such argument, so there the
    // caller alone answers for the size of that array.
    virtual uint32 exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                   uint32 const* fast, uint32 const* firstChannels,
                                   uint32 const* lastChannels, uint32 depth, uint8 rangesOnAllLevels,
                                   uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                                   uint8* factorsOut, uint32 factorsCount) = 0;
    // wholeLastLevel, clearDirty and byteOrder follow one another with the same type, so a
    // misplaced argument compiles and may clear flags by mistake.
    virtual uint32 exportData(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                              char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                              uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder, uint32 subscriberId,
                              uint8 clearImport, uint8* factorsOut) = 0;
    virtual uint32 exportArray(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                               char const* address, uint32 length, uint32 const* firstChannels,
                               uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels,
                               uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                               uint8* factorsOut, uint32 factorsCount) = 0;

    // ---- dump
    virtual uint32 getDumpSizeFast(uint32* size) = 0;
    // Size the buffer with getDumpSizeFast. A dump takes no address, and unlike exportData no
    // clearImport, so import marks cannot be cleared through an argument here.
    virtual uint32 getDumpFast(void* buffer, uint32* written, uint32 bufferSize, uint8 clearDirty,
                               uint8 byteOrder, uint32 subscriberId) = 0;

    // ---- read
    virtual uint32 getPrmFast(HVariant* value, uint8* factor, char const* root, uint32 const* fast,
                              uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriberId) = 0;
    // factor is the read side of the factor passed to setPrm. clear acts for subscriberId, so pass
    // the id of the reader and not that of the writer.
    virtual uint32 getPrm(HVariant* value, uint8* factor, char const* root, char const* address,
                          uint32 length, uint32 const* channels, uint32 channelCount, uint8 clear,
                          uint32 subscriberId) = 0;
    // count is the sole length passed for the output arrays, so it must agree with what factors
    // can hold.
    virtual uint32 getPrmArrayFast(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                                   uint32 const* fast, uint32 const* firstChannels,
                                   uint32 const* lastChannels, uint32 depth, uint8 clear,
                                   uint32 subscriberId) = 0;
    virtual uint32 getPrmArray(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                               char const* address, uint32 length, uint32 const* firstChannels,
                               uint32 const* lastChannels, uint32 channelCount, uint8 clear,
                               uint32 subscriberId) = 0;
    // Returns flags together with values. When clear is set, dirty has to be taken from this same
    // call: asking isChangedFast afterwards may come too late, because the flags have been reset.
    virtual uint32 getPrmAndDirtyArrayFast(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                           char const* root, uint32 const* fast, uint32 const* firstChannels,
                                           uint32 const* lastChannels, uint32 depth, uint8 clear,
                                           uint32 subscriberId) = 0;
    virtual uint32 getPrmAndDirtyArray(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                       char const* root, char const* address, uint32 length,
                                       uint32 const* firstChannels, uint32 const* lastChannels,
                                       uint32 channelCount, uint8 clear, uint32 subscriberId) = 0;

    // ---- change iteration
    virtual uint32 getChangedPrmAddrFast(HVariant* value, uint8* factor, uint32* fastOut, uint32* channelsOut,
                                         uint32* depthOut, uint32 capacity, char const* root,
                                         uint32 const* fast, uint32 const* channels, uint32 depth,
                                         uint8 clear, uint32 subscriberId) = 0;
    // fast, channels and depth say where to search; fastOut, channelsOut and depthOut say what was
    // found. This overload leaves out value and factor, so a caller that needs them must read them
    // separately.
    virtual uint32 getChangedPrmAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                         uint32 capacity, char const* root, uint32 const* fast,
                                         uint32 const* channels, uint32 depth, uint8 clear,
                                         uint32 subscriberId) = 0;
    // addressSize limits the text and capacity the channel entries. Size the text with
    // getStrAddrMaxSize, since the address to be found is not known beforehand.
    virtual uint32 getChangedPrmAddr(HVariant* value, uint8* factor, char* addressOut, uint32 addressSize,
                                     uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                                     char const* address, uint32 length, uint32 const* channels,
                                     uint32 channelCount, uint8 clear, uint32 subscriberId,
                                     uint8 withRootName) = 0;
    virtual uint32 getChangedPrmAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                     uint32* depthOut, uint32 capacity, char const* root, char const* address,
                                     uint32 length, uint32 const* channels, uint32 channelCount, uint8 clear,
                                     uint32 subscriberId, uint8 withRootName) = 0;
    // Returns channels without an address, because the input address already names the node; what
    // remains open is which of its elements changed.
    virtual uint32 getChangedPrmChFast(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                                       uint32 capacity, char const* root, uint32 const* fast,
                                       uint32 const* channels, uint32 depth, uint8 clear,
                                       uint32 subscriberId) = 0;
    virtual uint32 getChangedPrmChFast(uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                       char const* root, uint32 const* fast, uint32 const* channels,
                                       uint32 depth, uint8 clear, uint32 subscriberId) = 0;
    virtual uint32 getChangedPrmCh(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                                   uint32 capacity, char const* root, char const* address, uint32 length,
                                   uint32 const* channels, uint32 channelCount, uint8 clear,
                                   uint32 subscriberId) = 0;
    virtual uint32 getChangedPrmCh(uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                                   char const* address, uint32 length, uint32 const* channels,
                                   uint32 channelCount, uint8 clear, uint32 subscriberId) = 0;
    // Finds collections rather than parameters, so there is no value or factor to return. The
    // channels tell which element of a collection array is meant.
    virtual uint32 getImportedCollectionAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                                 uint32 capacity, char const* root, uint32 const* fast,
                                                 uint32 const* channels, uint32 depth, uint8 clear,
                                                 uint32 subscriberId) = 0;
    virtual uint32 getImportedCollectionAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                             uint32* depthOut, uint32 capacity, char const* root,
                                             char const* address, uint32 length, uint32 const* channels,
                                             uint32 channelCount, uint8 clear, uint32 subscriberId,
                                             uint8 withRootName) = 0;

    // ---- node queries
    virtual uint32 getNumOfChildNodesFast(uint32* out, char const* root, uint32 const* fast,
                                          uint32 depth) = 0;
    virtual uint32 getNumOfChildNodes(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getNodeNameFast(char* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    // Not the exact partner of getNodeNameFast: that one names the node at the address itself,
    // this one a child of it chosen by childIndex. getNumOfChildNodes gives the number of children
    // to walk.
    virtual uint32 getChildNodeName(char* out, char const* root, char const* address, uint32 length,
                                    uint32 childIndex) = 0;
    // Relates to the element counts given when the node was added: count for a parameter,
    // channelCount for a collection.
    virtual uint32 getNodeArraySizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getNodeArraySize(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getNodeCategoryFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getNodeCategory(uint8* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getNodePrmNumFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getNodePrmNum(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getNodeDirtyBitNumFast(uint32* out, char const* root, uint32 const* fast,
                                          uint32 depth) = 0;
    virtual uint32 getNodeDirtyBitNum(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getNodeDataSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getNodeDataSize(uint32* out, char const* root, char const* address, uint32 length) = 0;
    // channelMaxima holds one entry per level.
    virtual uint32 getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                                   uint32* channelMaxima, uint32* levels, char const* root, uint32 depth,
                                   uint32 const* fast) = 0;
    // getNodeInfoFast takes depth before the index vector, against the order in the other Fast
    // methods. A literal 0 converts to a null pointer as well as to a depth, so take care when
    // copying a call.
    virtual uint32 getNodeInfo(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                               uint32* channelMaxima, uint32* levels, char const* root, char const* address,
                               uint32 length) = 0;

    // ---- attribute queries
    virtual uint32 getPrmAttribFast(T_PRM_ATTRIB* out, char const* root, uint32 const* fast,
                                    uint32 depth) = 0;
    virtual uint32 getPrmAttrib(T_PRM_ATTRIB* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmTypeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmType(uint32* out, char const* root, char const* address, uint32 length) = 0;
    // Takes no channel vector, and neither do the queries for maximum, step and nominal value:
    // these hold for the parameter as a whole, while the default value can be asked per channel.
    virtual uint32 getPrmMinFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmMin(HVariant* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmMaxFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmMax(HVariant* out, char const* root, char const* address, uint32 length) = 0;
    // Overriding just this overload in a derived class hides the short one for calls through the
    // derived type. A using declaration there brings it back; calls through IField are not
    // affected.
    virtual uint32 getPrmDefFast(HVariant* out, char const* root, uint32 const* fast, uint32 const* channels,
                                 uint32 depth) = 0;
    // The short overload passes kMaxAddressLevels as channelCount for any address. An
    // implementation must therefore accept more channel entries than the address has levels, and
    // not demand an exact match.
    virtual uint32 getPrmDef(HVariant* out, char const* root, char const* address, uint32 length,
                             uint32 const* channels, uint32 channelCount) = 0;
    // Channel 0 on every level.
    virtual uint32 getPrmDefFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth);
    // Not pure, so an implementer inherits it. It ends in the longer overload by a virtual call,
    // so an override of that one must not call back into this form, or the two recurse without
    // end.
    virtual uint32 getPrmDef(HVariant* out, char const* root, char const* address, uint32 length);
    virtual uint32 getPrmStepFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmStep(HVariant* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmNominalFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmNominal(HVariant* out, char const* root, char const* address, uint32 length) = 0;
    // Ask for this before getPrmUnitFast, which takes no buffer size and so cannot limit what it
    // writes.
    virtual uint32 getPrmUnitSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmUnitSize(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmUnitFast(char* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmUnit(char* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmScalingFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmScaling(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmKindFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmKind(uint32* out, char const* root, char const* address, uint32 length) = 0;
    virtual uint32 getPrmNameFormatSizeFast(uint32* out, char const* root, uint32 const* fast,
                                            uint32 depth) = 0;
    virtual uint32 getPrmNameFormatSize(uint32* out, char const* root, char const* address,
                                        uint32 length) = 0;
    // The text is bounded by no argument; size out from getPrmNameFormatSizeFast for the same
    // address first.
    virtual uint32 getPrmNameFormatFast(char* out, char const* root, uint32 const* fast, uint32 depth) = 0;
    virtual uint32 getPrmNameFormat(char* out, char const* root, char const* address, uint32 length) = 0;

    // ---- sharing
    virtual uint32 shareRootFast(sharedRootInfo* out, char const* root, uint32 const* fast,
                                 uint32 const* channels, uint32 depth) = 0;
    // Takes an address and channels besides the root, so the record can describe a particular
    // place in the tree. The record is the caller's; pass it on to addRoot, jointRoot or
    // recoveryRoot.
    virtual uint32 shareRoot(sharedRootInfo* out, char const* root, char const* address, uint32 length,
                             uint32 const* channels, uint32 channelCount) = 0;

    // ---- channel linking
    virtual uint32 setChannelLinker(char const* root, IChannelLinker* linker) = 0;

    // Public and virtual, so a field can be deleted through an IField pointer. IEventFlagTrigger
    // is different: its destructor is protected, so the pointer from getEventTrigger cannot be
    // deleted by the caller.
    virtual ~IField() = default;
};

} // namespace MMS

#endif // MMS_IFIELD_H
