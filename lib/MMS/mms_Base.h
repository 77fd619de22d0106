// The field engine: the roots of a field, its build state, its subscribers and its change
// trigger, and the value, import, export, dump and copy operations over the roots. It takes no
// lock; the locking field wraps it and calls it one caller at a time.
#ifndef MMS_BASE_H
#define MMS_BASE_H

#include "hlib_defs.h"
#include "mms_IEventFlagTrigger.h"
#include "mms_IField.h"
#include "mms_ISharedMemory.h"
#include "mms_RootList.h"

namespace MMS {

// Only pointers to Root appear in this header, so the declaration is enough.
class Root;

// Field statuses.
inline constexpr uint8 MMS_FIELD_BUILDING = 1;
// The resting state: a new field starts in it, and both finishBuild and destroyRoot return to it.
// Subscribing and unsubscribing need it, while structural changes are refused in it.
inline constexpr uint8 MMS_FIELD_READY = 2;
// Neither startBuild nor finishBuild leads out of this state; both answer MMS_E_STATE, so a broken
// field has to be replaced by a new one.
inline constexpr uint8 MMS_FIELD_BROKEN = 3; // the root list could not be made

// A build runs from startBuild through the root and node calls to linkBuild and finishBuild. Many
// operations come in two forms: the Fast form takes child indices with their number as depth, the
// other takes a text address with its length. A null root name stands for the first root. Results
// are codes to be tested with mmsFailed, since a success need not be MMS_OK.
class Base : public IField {
public:
    // One registered subscriber. The field keeps the arguments of the subscription itself, because
    // a root that joins later has to be given the same ones, by finishBuild or by
    // registSubscribeID.
    struct T_SUBSCRIBE_LIST {
        // Null in the head record; unsubscribe and removeTaskInfo recognise the head by that, so
        // it has to be kept right whenever the list changes.
        T_SUBSCRIBE_LIST* prev;
        // Null in the last record, which is where subscribe hangs the next one.
        T_SUBSCRIBE_LIST* next;
        // Not 0 and unique within the list: subscribe refuses the first with MMS_E_BADARG and a
        // repeated id with MMS_E_EXISTS.
        uint32 subscriberId;
        // Passed unchanged to each root the subscriber enters, as is the ignore mask.
        uint32 dirtyAreaCount;
        uint32 ignoreMask;
        // Starts at 0 and is passed to Root::subscribe together with gettingIndex, so that a root
        // which joins later is told the subscriber's recorded indices.
        uint32 settingIndex;
        uint32 gettingIndex;
    };

    // Any interface may be null; a null memory makes that area heap 1. None is owned.
    Base(IEventFlagTrigger* trigger, ISharedMemory* tree, ISharedMemory* data, ISharedMemory* task);
    ~Base() override;
    // The field owns its subscriber records and its root list through plain pointers, so a copy
    // would release them a second time.
    Base(Base const&) = delete;
    Base& operator=(Base const&) = delete;

    using IField::getPrmDef;
    using IField::getPrmDefFast;

    // The pointer that was given to the constructor, which may be null; the caller does not become
    // its owner.
    IEventFlagTrigger* getEventTrigger() override;
    // Answers null in this class, because the engine has no mutex of its own. Code that works with
    // any field has to test the pointer before locking.
    IMutex* getMutex() override;
    // Answers in every state, a broken field included; only a null output fails, with
    // MMS_E_BADARG.
    uint32 getStatus(uint8* out) override;
    // Needs a building or ready field, unlike getStatus, since it has to find the root first.
    uint32 getRootStatus(char const* root, uint8* out) override;
    // Opens a build on a ready field and raises the build count. On a field that is already
    // building it succeeds without counting.
    uint32 startBuild() override;
    // Links each root but does not leave the building state, so finishBuild is still needed.
    // MMS_E_NODEFAULT is reported after all roots have been tried and does not mean that the
    // linking broke off.
    uint32 linkBuild(uint8 setDefaults) override;
    // Finishes the roots, enters the recorded subscribers and makes the field ready.
    // MMS_E_NODEFAULT comes with a field that is ready; another failure from a root or a
    // subscription comes with one that is still building. isReady tells the two apart.
    uint32 finishBuild(uint8 setDefaults) override;
    // While building only. The sizes go to the root list unchanged, and the new root meets the
    // subscribers in finishBuild.
    uint32 createRoot(char const* name, char const* topCollectionName, uint32 maxCollectionNodes,
                      uint32 maxParameterNodes, uint32 stringPoolSize) override;
    // While building only. Makes a root from a description and enters the recorded subscribers
    // immediately; if one is refused, the root is removed again and that failure is returned.
    uint32 addRoot(char const* name, sharedRootInfo const& info) override;
    // Like addRoot, with a mode that is handed on to the root list together with the description.
    uint32 jointRoot(char const* name, sharedRootInfo const& info, uint8 mode) override;
    // Same conditions and same undoing as jointRoot; the root list is called with the opposite
    // value of its last flag.
    uint32 recoveryRoot(char const* name, sharedRootInfo const& info, uint8 mode) override;
    // While building only, and it ends the build: removing two roots takes a startBuild before
    // each call. A null name removes the first root. The root's subscribers are triggered before
    // they are taken out of it.
    uint32 destroyRoot(char const* name) override;
    // The number of builds opened since construction. Two equal readings mean that no build was
    // opened between them, apart from a wrap of the 32-bit count; a build that fails is not
    // subtracted.
    uint32 getBuildCount() override;
    // The flag and a failure share the return value, so test it with mmsFailed first. The flag is
    // set when a recorded subscriber is entered into a root that joins later, and a non-zero clear
    // resets it after it was read.
    uint32 getRootAdditionFlag(char const* root, uint32 subscriberId, uint8 clear) override;
    // Ready field only. The subscription holds in all roots or in none, because a refusal takes
    // back the roots already entered. With raiseAll the new subscriber's dirty flags are raised in
    // each root and it alone is triggered.
    uint32 subscribe(uint32 ignoreMask, uint32 subscriberId, uint32 dirtyAreaCount, bool raiseAll) override;
    // Ready field only, so a subscriber cannot leave during a build. An id that is not registered
    // answers MMS_OK.
    uint32 unsubscribe(uint32 subscriberId) override;
    // Needs a ready field, so it has to follow finishBuild and is refused once the next build has
    // started.
    uint32 attachOrderedNotify(char const* root, OrderedNotify::ISetOrderedNotify* table) override;
    // While building only, the same as setDescVersion; a ready field answers MMS_E_STATE.
    uint32 setDescName(char const* root, char const* name) override;
    uint32 setDescVersion(char const* root, char const* version) override;
    // While building only. The index array must hold depth entries; the text form below names the
    // same kind of place by address and length.
    uint32 addCollectionFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth,
                             char const* name, uint32 channelCount) override;
    uint32 addCollection(uint32* indexOut, char const* root, char const* address, uint32 length,
                         char const* name, uint32 channelCount) override;
    // While building only. Both forms hand limits, default, step, nominal value and texts to the
    // root in the same order and differ only in how the place is named.
    uint32 addPrmFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth, char const* name,
                      uint32 count, uint32 type, HVariant const* min, HVariant const* max,
                      HVariant const* def, HVariant const* step, HVariant const* nominal, char const* unit,
                      uint32 unitSize, uint32 scaling, uint32 kind, char const* nameFormat,
                      uint32 nameFormatSize) override;
    uint32 addPrm(uint32* indexOut, char const* root, char const* address, uint32 length, char const* name,
                  uint32 count, uint32 type, HVariant const* min, HVariant const* max, HVariant const* def,
                  HVariant const* step, HVariant const* nominal, char const* unit, uint32 unitSize,
                  uint32 scaling, uint32 kind, char const* nameFormat, uint32 nameFormatSize) override;
    // Nodes cannot be removed: with a building field and a known root, this and the three calls
    // below answer MMS_E_UNSUPPORTED whatever the address is.
    uint32 delCollectionFast(char const* root, uint32 const* fast, uint32 depth) override;
    uint32 delCollection(char const* root, char const* address, uint32 length) override;
    uint32 delPrmFast(char const* root, uint32 const* fast, uint32 depth) override;
    uint32 delPrm(char const* root, char const* address, uint32 length) override;
    // The destination is taken as an interface and not as an engine, so the receiving field may be
    // of another class; copyRootTo wants a Base instead.
    uint32 copyPrm(char const* sourceRoot, IField* destination, char const* destinationRoot, uint8 copyMode,
                   uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource, uint8 option,
                   uint32 notifyMode) override;
    // Both names belong to this field, which is why no destination field is passed.
    uint32 copyPrm(char const* sourceRoot, char const* destinationRoot, uint8 copyMode, uint32 eventSetterId,
                   uint32 sourceSubscriberId, uint8 clearSource, uint8 option, uint32 notifyMode) override;
    uint32 cnvStrToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                            char const* address, uint32 length) override;
    uint32 cnvFastToStrAddr(char* out, uint32 outSize, char const* root, uint32 const* fast, uint32 depth,
                            uint8 withRootName) override;
    uint32 cnvScalarToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                               uint32 scalarIndex) override;
    uint32 cnvFastToScalarAddr(uint32* scalarOut, char const* root, uint32 const* fast,
                               uint32 depth) override;
    // One capacity is given for two output arrays, so the caller has to give the index array and
    // the channel array room for that many entries each.
    uint32 cnvPrmIndexToFastAddr(uint32* fastOut, uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                 char const* root, uint32 parameterIndex) override;
    // Two separate sizes are in play here: outSize belongs to the text buffer and capacity to the
    // channel array.
    uint32 cnvPrmIndexToStrAddr(char* out, uint32 outSize, uint32* channelsOut, uint32* depthOut,
                                uint32 capacity, char const* root, uint32 parameterIndex,
                                uint8 withRootName) override;
    // Takes no root name, because a subscriber's area indices are kept once in its record and hold
    // for the field as a whole.
    uint32 exchangeSettingDirtyArea(uint32 subscriberId) override;
    // The getting side has an index of its own in the record, so it is exchanged apart from the
    // setting side.
    uint32 exchangeGettingDirtyArea(uint32 subscriberId) override;
    // Takes the blob as const, so this is the form for data that must stay as it is;
    // importDataFast asks for a writable blob.
    uint32 importDataUsingMuchMemoryFast(void const* blob, uint32 size, void const* filter, uint32 filterSize,
                                         char const* root, uint32 const* fast, uint32 const* channels,
                                         uint32 depth, uint8 factor, uint8 notifySetter, uint8 option,
                                         uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                                         ExternalSetArg const* external) override;
    uint32 importDataUsingMuchMemory(void const* blob, uint32 size, void const* filter, uint32 filterSize,
                                     char const* root, char const* address, uint32 length,
                                     uint32 const* channels, uint32 channelCount, uint8 factor,
                                     uint8 notifySetter, uint8 option, uint32 setterId,
                                     ISetChecker const* checker, uint32 notifyMode,
                                     ExternalSetArg const* external) override;
    // The blob pointer is not const, so pass memory whose contents may be altered. Read-only data
    // belongs in importDataUsingMuchMemoryFast.
    uint32 importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                          uint32 const* fast, uint32 const* channels, uint32 depth, uint8 factor,
                          uint8 notifySetter, uint8 option, uint32 setterId, ISetChecker const* checker,
                          uint32 notifyMode, ExternalSetArg const* external) override;
    uint32 importData(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                      char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                      uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                      ISetChecker const* checker, uint32 notifyMode, ExternalSetArg const* external) override;
    // Takes no root name and no address, because a dump stands for the field and not for one root.
    // The dump itself is const here.
    uint32 setDumpUsingMuchMemoryFast(void const* dump, uint32 size, void const* filterDump,
                                      uint32 filterSize, uint8 factor, uint8 notifySetter, uint8 option,
                                      uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                                      ExternalSetArg const* external) override;
    // Wants a writable dump, by the same distinction as between the two import forms.
    uint32 setDumpFast(void* dump, uint32 size, void const* filterDump, uint32 filterSize, uint8 factor,
                       uint8 notifySetter, uint8 option, uint32 setterId, ISetChecker const* checker,
                       uint32 notifyMode, ExternalSetArg const* external) override;
    // There is no separate channel count: the index array and the channel array both go by depth,
    // so each needs an entry for each level.
    uint32 setPrmFast(HVariant const& value, char const* root, uint32 const* fast, uint32 const* channels,
                      uint32 depth, uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 option,
                      uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                      ExternalSetArg const* external) override;
    // Here the channels have a count of their own, since the length of a text address does not
    // tell how many levels it has.
    uint32 setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                  uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                  uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                  uint32 notifyMode, ExternalSetArg const* external) override;
    // First and last channel are given for each level and share depth as their length, so the
    // values are addressed as a range instead of one by one.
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
    // Takes an array of factors where setPrmArrayFast takes one factor for the whole range, so the
    // caller has to keep values and factors in step.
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
    // No value is passed in; the setter id and notifySetter are there because a reset can concern
    // subscribers just as a write does.
    uint32 resetPrmFast(char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                        uint8 wholeCollection, uint8 resetOption, uint8 notifySetter,
                        uint32 setterId) override;
    uint32 resetPrm(char const* root, char const* address, uint32 length, uint32 const* channels,
                    uint32 channelCount, uint8 wholeCollection, uint8 resetOption, uint8 notifySetter,
                    uint32 setterId) override;
    // Takes a root name and no address, so its reach is the whole root, where resetPrm is aimed at
    // one place.
    uint32 setDefaultPrms(char const* root, uint8 resetOption, uint8 notifySetter, uint32 setterId) override;
    // The value pointer is writable, so the check may alter what it points to; pass a copy if the
    // value is still needed as it was. No setter id is taken, as nothing is written to the field.
    uint32 checkPrmFast(HVariant* value, char const* root, uint32 const* fast, uint32 depth,
                        uint16 checkMode) override;
    uint32 checkPrm(HVariant* value, char const* root, char const* address, uint32 length,
                    uint16 checkMode) override;
    // The flags belong to one subscriber, so the id decides whose view is asked. A non-zero clear
    // makes this more than a query, and the next call may answer differently.
    uint32 isChangedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                         uint32 depth, uint8 clear, uint32 subscriberId) override;
    uint32 isChanged(uint8* out, char const* root, char const* address, uint32 length, uint32 const* channels,
                     uint32 channelCount, uint8 clear, uint32 subscriberId) override;
    // Asked in the same way as isChanged, but about imports, which exportDataFast can clear
    // separately through clearImport.
    uint32 isImportedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                          uint32 depth, uint8 clear, uint32 subscriberId) override;
    uint32 isImported(uint8* out, char const* root, char const* address, uint32 length,
                      uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) override;
    // Plugins are attached and removed while building only; the getPlugin and isPlugin forms also
    // answer on a ready field.
    uint32 appendPluginFast(ILinkPlugin* plugin, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 appendPlugin(ILinkPlugin* plugin, char const* root, char const* address, uint32 length) override;
    uint32 removePluginFast(char const* root, uint32 const* fast, uint32 depth) override;
    uint32 removePlugin(char const* root, char const* address, uint32 length) override;
    // Writes 1 or 0 on success. A place without a plugin is a success with 0, whereas an address
    // that cannot be resolved returns a failure and leaves the output alone.
    uint32 isPluginFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 isPlugin(uint8* out, char const* root, char const* address, uint32 length) override;
    // A success does not promise a plugin: the pointer has to be tested for null as well as the
    // code.
    uint32 getPluginFast(ILinkPlugin** out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPlugin(ILinkPlugin** out, char const* root, char const* address, uint32 length) override;
    // Works while building and when ready, so the number can change between two calls if a build
    // runs between them.
    uint32 getRootNum(uint32* out) override;
    // There is no buffer size, so the caller has to supply room for a name of full length.
    uint32 getRootIdentifier(char* out, uint32 index) override;
    uint32 getNodeAddrNum(uint32* collections, uint32* parameters, char const* root) override;
    uint32 getColAddrNum(uint32* out, char const* root) override;
    uint32 getPrmAddrNum(uint32* out, char const* root) override;
    // Like getDescVersion and getUuid, this writes text without being told the size of the buffer;
    // the caller answers for the room.
    uint32 getDescName(char* out, char const* root) override;
    uint32 getDescVersion(char* out, char const* root) override;
    uint32 getDepth(uint32* out, char const* root) override;
    uint32 getUuid(char* out, char const* root) override;
    uint32 isSameUuid(void const* blob, uint32 size, char const* root) override;
    uint32 getPrmNum(uint32* out, char const* root) override;
    // The root name lengthens an address, so pass the same withRootName as in the conversion the
    // buffer is meant for.
    uint32 getStrAddrMaxSize(uint32* out, char const* root, uint8 withRootName) override;
    // Measures one address, while getStrAddrMaxSize covers any address of the root and suits a
    // buffer that is used again and again.
    uint32 getStrAddrSize(uint32* out, char const* root, uint32 const* fast, uint32 depth,
                          uint8 withRootName) override;
    uint32 getTransactionDirty(uint8* out, char const* root, uint32 subscriberId) override;
    // Ask with the same address and the same wholeLastLevel as in the export that follows, because
    // both decide how much is written.
    uint32 getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                 uint8 wholeLastLevel) override;
    // The counterpart for exportArrayFast; the channel ranges and rangesOnAllLevels have to match
    // those of the export.
    uint32 getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                  uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                  uint8 rangesOnAllLevels) override;
    uint32 getExportDataSize(uint32* size, char const* root, char const* address, uint32 length,
                             uint8 wholeLastLevel) override;
    uint32 getExportArraySize(uint32* size, char const* root, char const* address, uint32 length,
                              uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                              uint8 rangesOnAllLevels) override;
    // bufferSize is the room offered and written is the amount used. No count is given for
    // factorsOut, so the caller has to know how many factors the chosen part has. Clearing dirty
    // and import marks concerns the given subscriber.
    uint32 exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                          uint32 const* fast, uint32 const* channels, uint32 depth, uint8 wholeLastLevel,
                          uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                          uint8* factorsOut) override;
    // Unlike exportDataFast this is told the room in factorsOut, through factorsCount.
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
    // Covers the field as a whole, hence no root name; it is the size to reserve for getDumpFast.
    uint32 getDumpSizeFast(uint32* size) override;
    // Its result is what the setDump calls take back. Clearing concerns the marks of the given
    // subscriber only.
    uint32 getDumpFast(void* buffer, uint32* written, uint32 bufferSize, uint8 clearDirty, uint8 byteOrder,
                       uint32 subscriberId) override;
    // With clear set, reading also resets the subscriber's change mark, so a read made for display
    // only should leave it 0.
    uint32 getPrmFast(HVariant* value, uint8* factor, char const* root, uint32 const* fast,
                      uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriberId) override;
    uint32 getPrm(HVariant* value, uint8* factor, char const* root, char const* address, uint32 length,
                  uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) override;
    uint32 getPrmArrayFast(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                           uint32 const* fast, uint32 const* firstChannels, uint32 const* lastChannels,
                           uint32 depth, uint8 clear, uint32 subscriberId) override;
    uint32 getPrmArray(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                       char const* address, uint32 length, uint32 const* firstChannels,
                       uint32 const* lastChannels, uint32 channelCount, uint8 clear,
                       uint32 subscriberId) override;
    // Returns the change marks next to the values, so a caller does not have to ask isChanged for
    // each element and clear in a second step.
    uint32 getPrmAndDirtyArrayFast(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                   char const* root, uint32 const* fast, uint32 const* firstChannels,
                                   uint32 const* lastChannels, uint32 depth, uint8 clear,
                                   uint32 subscriberId) override;
    uint32 getPrmAndDirtyArray(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                               char const* root, char const* address, uint32 length,
                               uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                               uint8 clear, uint32 subscriberId) override;
    // Delivers the address and the value in one call. The index and channel arrays share one
    // capacity, so both need that much room.
    uint32 getChangedPrmAddrFast(HVariant* value, uint8* factor, uint32* fastOut, uint32* channelsOut,
                                 uint32* depthOut, uint32 capacity, char const* root, uint32 const* fast,
                                 uint32 const* channels, uint32 depth, uint8 clear,
                                 uint32 subscriberId) override;
    // Leaves out value and factor for callers who only want to know where something changed.
    uint32 getChangedPrmAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                 char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                                 uint8 clear, uint32 subscriberId) override;
    // addressSize is for the text and capacity for the channel array; mixing them up would
    // misstate the room in one of the two.
    uint32 getChangedPrmAddr(HVariant* value, uint8* factor, char* addressOut, uint32 addressSize,
                             uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                             char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                             uint8 clear, uint32 subscriberId, uint8 withRootName) override;
    uint32 getChangedPrmAddr(char* addressOut, uint32 addressSize, uint32* channelsOut, uint32* depthOut,
                             uint32 capacity, char const* root, char const* address, uint32 length,
                             uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId,
                             uint8 withRootName) override;
    // Reports channels and no address, because the caller has already named the parameter.
    uint32 getChangedPrmChFast(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                               uint32 capacity, char const* root, uint32 const* fast, uint32 const* channels,
                               uint32 depth, uint8 clear, uint32 subscriberId) override;
    uint32 getChangedPrmChFast(uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                               uint32 const* fast, uint32 const* channels, uint32 depth, uint8 clear,
                               uint32 subscriberId) override;
    uint32 getChangedPrmCh(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                           uint32 capacity, char const* root, char const* address, uint32 length,
                           uint32 const* channels, uint32 channelCount, uint8 clear,
                           uint32 subscriberId) override;
    uint32 getChangedPrmCh(uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                           char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                           uint8 clear, uint32 subscriberId) override;
    // Reports a collection and not a parameter, so there is no overload that also returns a value
    // and a factor.
    uint32 getImportedCollectionAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                         uint32 capacity, char const* root, uint32 const* fast,
                                         uint32 const* channels, uint32 depth, uint8 clear,
                                         uint32 subscriberId) override;
    uint32 getImportedCollectionAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                     uint32* depthOut, uint32 capacity, char const* root, char const* address,
                                     uint32 length, uint32 const* channels, uint32 channelCount, uint8 clear,
                                     uint32 subscriberId, uint8 withRootName) override;
    uint32 getNumOfChildNodesFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getNumOfChildNodes(uint32* out, char const* root, char const* address, uint32 length) override;
    // The indices lead to the node itself, and the name is written without a buffer size.
    uint32 getNodeNameFast(char* out, char const* root, uint32 const* fast, uint32 depth) override;
    // Works from the other end than getNodeNameFast: the address names the parent and childIndex
    // picks the child.
    uint32 getChildNodeName(char* out, char const* root, char const* address, uint32 length,
                            uint32 childIndex) override;
    uint32 getNodeArraySizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getNodeArraySize(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getNodeCategoryFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getNodeCategory(uint8* out, char const* root, char const* address, uint32 length) override;
    uint32 getNodePrmNumFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getNodePrmNum(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getNodeDirtyBitNumFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getNodeDirtyBitNum(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getNodeDataSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getNodeDataSize(uint32* out, char const* root, char const* address, uint32 length) override;
    // depth stands before the index array here, the reverse of the neighbouring calls. Several
    // facts about a node are fetched in a single call, each through its own output.
    uint32 getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                           uint32* channelMaxima, uint32* levels, char const* root, uint32 depth,
                           uint32 const* fast) override;
    uint32 getNodeInfo(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                       uint32* channelMaxima, uint32* levels, char const* root, char const* address,
                       uint32 length) override;
    // Returns the attributes together in one structure; the single getters below suit callers who
    // need one of them.
    uint32 getPrmAttribFast(T_PRM_ATTRIB* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmAttrib(T_PRM_ATTRIB* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmTypeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmType(uint32* out, char const* root, char const* address, uint32 length) override;
    // Takes no channels, so a limit is asked for the parameter as a whole and not for one element
    // of it.
    uint32 getPrmMinFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmMin(HVariant* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmMaxFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmMax(HVariant* out, char const* root, char const* address, uint32 length) override;
    // Takes channels, unlike the getters for limits, step and nominal value, so the default of one
    // element can be asked. The using declarations at the top keep the overloads of IField
    // visible, which these overrides would otherwise hide.
    uint32 getPrmDefFast(HVariant* out, char const* root, uint32 const* fast, uint32 const* channels,
                         uint32 depth) override;
    uint32 getPrmDef(HVariant* out, char const* root, char const* address, uint32 length,
                     uint32 const* channels, uint32 channelCount) override;
    uint32 getPrmStepFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmStep(HVariant* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmNominalFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmNominal(HVariant* out, char const* root, char const* address, uint32 length) override;
    // Ask for this before getPrmUnitFast, which writes the text without being told how much room
    // there is.
    uint32 getPrmUnitSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmUnitSize(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmUnitFast(char* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmUnit(char* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmScalingFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmScaling(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmKindFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmKind(uint32* out, char const* root, char const* address, uint32 length) override;
    // Serves the same purpose for getPrmNameFormatFast, which takes no buffer size either.
    uint32 getPrmNameFormatSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmNameFormatSize(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmNameFormatFast(char* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmNameFormat(char* out, char const* root, char const* address, uint32 length) override;
    // Fills the kind of description that addRoot, jointRoot and recoveryRoot take, so another
    // field can be given the root.
    uint32 shareRootFast(sharedRootInfo* out, char const* root, uint32 const* fast, uint32 const* channels,
                         uint32 depth) override;
    uint32 shareRoot(sharedRootInfo* out, char const* root, char const* address, uint32 length,
                     uint32 const* channels, uint32 channelCount) override;
    // The linker is set for one root, so a field with several roots needs a call for each.
    uint32 setChannelLinker(char const* root, IChannelLinker* linker) override;

    // A description of the whole root for copies (all of it cleared first).
    virtual uint32 copyPrm(sharedRootInfo* out, char const* root);
    // The receiving half of a copy: source must have this root's structure.
    virtual uint32 copyDstPrm(char const* root, sharedRootInfo const& source, uint8 copyMode, uint8 option,
                              uint32 notifyMode, uint32 eventSetterId, void const* sourceDirty);
    // Virtual like the two copy halves above, so a class that derives from the engine can replace
    // it. Works on one subscriber in one root.
    virtual uint32 clearDirtyFlag(char const* root, uint32 subscriberId);

    // Copies for the locking field, which holds the locks: a root of this field into a root of
    // destination (another field's engine), and between two roots of this field (MMS_E_BADARG when
    // both names are null or equal in their first 24 characters).
    [[nodiscard]] uint32 copyRootTo(char const* sourceRoot, Base* destination, char const* destinationRoot,
                                    uint8 copyMode, uint32 eventSetterId, uint32 sourceSubscriberId,
                                    uint8 clearSource, uint8 option, uint32 notifyMode);
    // Because only the first 24 characters count, two long names that differ from the 25th
    // character on are refused as equal.
    [[nodiscard]] uint32 copyRootWithin(char const* sourceRoot, char const* destinationRoot, uint8 copyMode,
                                        uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource,
                                        uint8 option, uint32 notifyMode);

    // True from startBuild until finishBuild or destroyRoot ends the build. It is public so that
    // helpers outside the class can test the state.
    [[nodiscard]] bool isExecuting() const { return m_status == MMS_FIELD_BUILDING; }
    // After a finishBuild that returned a failure this shows whether the build ended all the same,
    // as it does when only defaults were missing.
    [[nodiscard]] bool isReady() const { return m_status == MMS_FIELD_READY; }

    // The root by name, the first root for a null name; null without a root list or such a root.
    [[nodiscard]] Root* searchedRootCollection(char const* root) const;
    // MMS_E_BADARG for a null output, MMS_E_NOMORE when the id is not registered.
    [[nodiscard]] uint32 searchedSubscribeInfo(T_SUBSCRIBE_LIST** out, uint32 subscriberId) const;
    // The subscriber's dirty-flag memory in that root; null unless ready, or for an unknown root or id.
    [[nodiscard]] uint8* getTaskDirtyMem(char const* root, uint32 subscriberId) const;
    // The write option folded into the notify mode.
    [[nodiscard]] static uint32 setOption2notifyMode(uint32 option, uint32 notifyMode);
    // The trigger's answer; 0 without a trigger.
    static uint32 sendEventTrigger(IEventFlagTrigger* trigger, uint8 includeSetter, uint32 setterId,
                                   T_TASK_LIST* list);
    // The same for a list of exactly one subscriber.
    static uint32 sendEventTriggerTo(IEventFlagTrigger* trigger, uint8 includeSetter, uint32 setterId,
                                     uint32 subscriberId);

protected:
    // A record, not yet linked; null when heap 1 refuses.
    [[nodiscard]] T_SUBSCRIBE_LIST* createSubscribeInfo(uint32 ignoreMask, uint32 subscriberId,
                                                        uint32 dirtyAreaCount);
    // Frees the record and every record after it.
    uint32 removeTaskInfo(T_SUBSCRIBE_LIST* record);
    // Leaves an empty list behind, so a second call has nothing to free. The roots are not told,
    // which limits it to a field that is going away.
    uint32 removeAllTaskInfo();
    // Enters every registered subscriber into the root and sets its addition flag; the first
    // failure ends it. MMS_E_MISSING for a null root.
    [[nodiscard]] uint32 registSubscribeID(Root* root);
    // For a root that is about to be removed: takes each recorded subscriber out of it and ignores
    // single failures. The records themselves stay. MMS_E_MISSING for a null root.
    uint32 unregistSubscribeID(Root* root);

    // Null if the list could not be made. The field remains the owner, so a derived class must not
    // release it.
    [[nodiscard]] RootList* rootList() const { return m_roots; }
    // The head of the list, null without subscribers; follow next and leave the links alone.
    [[nodiscard]] T_SUBSCRIBE_LIST* subscribers() const { return m_subscribers; }

private:
    // Ready state and the root; the code to answer otherwise.
    [[nodiscard]] uint32 readyRoot(Root** out, char const* root) const;
    // The same for a field that is building; used by the calls that alter a root.
    [[nodiscard]] uint32 buildingRoot(Root** out, char const* root) const;
    // The same for a field that is either building or ready; used by calls that only look
    // something up.
    [[nodiscard]] uint32 anyRoot(Root** out, char const* root) const;
    // The trigger for the root's subscribers, when there is a trigger and the list can be taken.
    void fire(Root* root, uint8 includeSetter, uint32 setterId);
    // Takes the result of the preceding operation in addition to what fire takes, so the caller
    // hands over the code as it received it.
    void fireOnChange(Root* root, uint32 rc, uint8 includeSetter, uint32 setterId);
    // Takes an import's result and returns a code itself; that returned code is the one to pass
    // on, not the one handed in.
    [[nodiscard]] uint32 afterImport(Root* root, uint32 rc, uint8 notifySetter, uint8 option,
                                     uint32 setterId);
    // One routine for both area indices of a subscriber; the flag selects the setting or the
    // getting side.
    [[nodiscard]] uint32 exchangeDirtyArea(uint32 subscriberId, bool setting);

    // Zero is none of the field statuses; the constructor replaces it with ready or broken before
    // it ends.
    uint8 m_status = 0;
    // Raised by startBuild alone, and only on the step from ready to building.
    uint32 m_buildCount = 0;
    // Owned, made in the constructor and released in the destructor. It can be set while the field
    // is broken, so the status has to be tested and not just this pointer.
    RootList* m_roots = nullptr;
    // Not owned and possibly null, so it is tested before use; without it the field works but
    // nobody is notified.
    IEventFlagTrigger* m_trigger = nullptr;
    // Owned head of the records in order of subscription. A record gets here only after all roots
    // have accepted the subscriber.
    T_SUBSCRIBE_LIST* m_subscribers = nullptr;
};

} // namespace MMS

#endif // MMS_BASE_H
