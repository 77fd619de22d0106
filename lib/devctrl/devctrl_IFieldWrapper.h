// A facade presented as a parameter-memory field, for code written against MMS::IField.
//
// The facade supplies its own subscriber id, so the field operations' subscriber and setter ids,
// the "with root name" flags and the external argument of writes are dropped. What a facade does
// not offer (building, plug-ins, sharing, copies, several counts) answers 0x80000000.
#ifndef DEVCTRL_IFIELDWRAPPER_H
#define DEVCTRL_IFIELDWRAPPER_H

#include "hlib_defs.h"
#include "mms_IField.h"

namespace DeviceControl {

// Lets code that holds an MMS::IField work on a device facade. The owner constructs the wrapper,
// binds a facade with initialize, then passes it on as an MMS::IField. The facade pointer is the
// only state declared here, so anything remembered between calls, such as change marks, lives
// behind that pointer. Many operations come in pairs: the Fast form takes an address as an array
// of numbers with a depth, the other takes it as text with a length. Results usually leave through
// out pointers while the return value carries a status, so callers test the status first. A
// forward declaration of the facade is enough because this header stores only a pointer to it.
class IFacade;

// The overrides must match the base signatures exactly, down to uint8 against bool, because
// override turns any mismatch into a compile error. A parameter changed in MMS::IField therefore
// has to change here too, even where the wrapper drops its value. The failure status 0x80000000 is
// 2147483648 as a uint32, so a test for a value below zero never catches it; compare with the
// constant or test the top bit.
class IFieldWrapper : public MMS::IField {
public:
    // A new wrapper is unbound, because m_facade starts as null. It can be constructed before its
    // facade exists, but its operations give only the unbound answers until initialize has run.
    IFieldWrapper() = default;
    // The override compiles only because the base destructor is virtual, so deleting a wrapper
    // through an MMS::IField pointer runs this destructor. It leaves the facade alone, which the
    // owner must still destroy.
    ~IFieldWrapper() override = default;
    // Deleting the copy operations also keeps the compiler from generating moves, so a wrapper
    // stays at one address for its whole life. Pointers handed out as MMS::IField stay valid until
    // it is destroyed, but it cannot be stored by value in a container that relocates its
    // elements.
    IFieldWrapper(IFieldWrapper const&) = delete;
    IFieldWrapper& operator=(IFieldWrapper const&) = delete;

    // Binds the facade (not owned); null unbinds. Without one, getEventTrigger, getMutex,
    // getBuildCount and getRootAdditionFlag answer 0 and everything else 0x80000000.
    void initialize(IFacade* facade) { m_facade = facade; }

    using MMS::IField::getPrmDef;
    using MMS::IField::getPrmDefFast;

    // The 0 given without a facade is a null pointer here, so test the result before using it. The
    // same holds for getMutex: a caller that locks around several field calls needs a path for
    // having no mutex.
    MMS::IEventFlagTrigger* getEventTrigger() override;
    MMS::IMutex* getMutex() override;
    uint32 getStatus(uint8* out) override;
    uint32 getRootStatus(char const* root, uint8* out) override;
    // From here to destroyRoot the calls set up or tear down roots, which a facade does not offer.
    // Code that builds its own field must look at the status of the first call and stop there,
    // since the later steps have nothing to work on.
    uint32 startBuild() override;
    uint32 linkBuild(uint8 setDefaults) override;
    uint32 finishBuild(uint8 setDefaults) override;
    uint32 createRoot(char const* name, char const* topCollectionName, uint32 maxCollectionNodes,
                      uint32 maxParameterNodes, uint32 stringPoolSize) override;
    uint32 addRoot(char const* name, MMS::sharedRootInfo const& info) override;
    uint32 jointRoot(char const* name, MMS::sharedRootInfo const& info, uint8 mode) override;
    uint32 recoveryRoot(char const* name, MMS::sharedRootInfo const& info, uint8 mode) override;
    uint32 destroyRoot(char const* name) override;
    // This returns the count itself, with no separate status, so a 0 from an unbound wrapper looks
    // the same as a true count of 0. Do not use it to find out whether a facade is bound.
    uint32 getBuildCount() override;
    // The flag is the return value, so an unbound wrapper looks like a root whose flag is not set.
    // The clear argument makes this more than a read: a caller that only wants to look must pass
    // 0.
    uint32 getRootAdditionFlag(char const* root, uint32 subscriberId, uint8 clear) override;
    // The subscriberId given here does not open a separate subscription inside the wrapper. Two
    // users that pass, say, 5 and 7 both end up behind the facade's one id, so neither can count
    // on change marks of its own. Note that raiseAll is a bool while the flags of the other calls
    // are uint8; the override depends on that difference.
    uint32 subscribe(uint32 ignoreMask, uint32 subscriberId, uint32 dirtyAreaCount, bool raiseAll) override;
    uint32 unsubscribe(uint32 subscriberId) override;
    uint32 attachOrderedNotify(char const* root, OrderedNotify::ISetOrderedNotify* table) override;
    uint32 setDescName(char const* root, char const* name) override;
    uint32 setDescVersion(char const* root, char const* version) override;
    // The addCollection and addPrm families belong to building too. Read indexOut only after
    // testing the status, or set it beforehand, so that a refused call does not leave an undefined
    // index in use.
    uint32 addCollectionFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth,
                             char const* name, uint32 channelCount) override;
    uint32 addCollection(uint32* indexOut, char const* root, char const* address, uint32 length,
                         char const* name, uint32 channelCount) override;
    // The five HVariant pointers share one type, so swapping min and max or def and step still
    // compiles. Keep the order min, max, def, step, nominal in calls and in any changed signature.
    // The sizes follow their texts: unitSize goes with unit and nameFormatSize with nameFormat.
    uint32 addPrmFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth, char const* name,
                      uint32 count, uint32 type, HVariant const* min, HVariant const* max,
                      HVariant const* def, HVariant const* step, HVariant const* nominal, char const* unit,
                      uint32 unitSize, uint32 scaling, uint32 kind, char const* nameFormat,
                      uint32 nameFormatSize) override;
    uint32 addPrm(uint32* indexOut, char const* root, char const* address, uint32 length, char const* name,
                  uint32 count, uint32 type, HVariant const* min, HVariant const* max, HVariant const* def,
                  HVariant const* step, HVariant const* nominal, char const* unit, uint32 unitSize,
                  uint32 scaling, uint32 kind, char const* nameFormat, uint32 nameFormatSize) override;
    uint32 delCollectionFast(char const* root, uint32 const* fast, uint32 depth) override;
    uint32 delCollection(char const* root, char const* address, uint32 length) override;
    uint32 delPrmFast(char const* root, uint32 const* fast, uint32 depth) override;
    uint32 delPrm(char const* root, char const* address, uint32 length) override;
    // The two copyPrm overloads differ only in the destination field: this one takes nine
    // arguments and the next takes eight, leaving destination out. Both have to be overridden,
    // because overriding just one would hide the other from callers that use the wrapper type
    // directly.
    uint32 copyPrm(char const* sourceRoot, MMS::IField* destination, char const* destinationRoot,
                   uint8 copyMode, uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource,
                   uint8 option, uint32 notifyMode) override;
    uint32 copyPrm(char const* sourceRoot, char const* destinationRoot, uint8 copyMode, uint32 eventSetterId,
                   uint32 sourceSubscriberId, uint8 clearSource, uint8 option, uint32 notifyMode) override;
    // The capacity limits how many numbers fastOut can take, and depthOut reports how many levels
    // the address has. With an array of 4 entries pass 4, and use only the entries that depthOut
    // covers once the status has been tested.
    uint32 cnvStrToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                            char const* address, uint32 length) override;
    // Because the root name flag is dropped, passing 0 or 1 for withRootName gives the same text.
    // A caller that needs the root name in front has to add it and allow room for it. The same
    // applies to the other calls that take this flag.
    uint32 cnvFastToStrAddr(char* out, uint32 outSize, char const* root, uint32 const* fast, uint32 depth,
                            uint8 withRootName) override;
    uint32 cnvScalarToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                               uint32 scalarIndex) override;
    uint32 cnvFastToScalarAddr(uint32* scalarOut, char const* root, uint32 const* fast,
                               uint32 depth) override;
    uint32 cnvPrmIndexToFastAddr(uint32* fastOut, uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                 char const* root, uint32 parameterIndex) override;
    // Two separate limits apply here: outSize is for the text in out, while capacity is for the
    // numbers in channelsOut. Passing one for the other compiles, as both are uint32, but would
    // let a text buffer of 64 characters stand for 64 channel entries.
    uint32 cnvPrmIndexToStrAddr(char* out, uint32 outSize, uint32* channelsOut, uint32* depthOut,
                                uint32 capacity, char const* root, uint32 parameterIndex,
                                uint8 withRootName) override;
    uint32 exchangeSettingDirtyArea(uint32 subscriberId) override;
    uint32 exchangeGettingDirtyArea(uint32 subscriberId) override;
    // In this form the blob is const, so it can come from read-only or shared memory and be used
    // again afterwards. The setterId and external arguments do not reach the facade, so a receiver
    // cannot recognise the writer by them.
    uint32 importDataUsingMuchMemoryFast(void const* blob, uint32 size, void const* filter, uint32 filterSize,
                                         char const* root, uint32 const* fast, uint32 const* channels,
                                         uint32 depth, uint8 factor, uint8 notifySetter, uint8 option,
                                         uint32 setterId, MMS::ISetChecker const* checker, uint32 notifyMode,
                                         MMS::ExternalSetArg const* external) override;
    uint32 importDataUsingMuchMemory(void const* blob, uint32 size, void const* filter, uint32 filterSize,
                                     char const* root, char const* address, uint32 length,
                                     uint32 const* channels, uint32 channelCount, uint8 factor,
                                     uint8 notifySetter, uint8 option, uint32 setterId,
                                     MMS::ISetChecker const* checker, uint32 notifyMode,
                                     MMS::ExternalSetArg const* external) override;
    // Here the blob is not const, unlike in the UsingMuchMemory form. The signature allows the
    // buffer to be changed during the import, so pass writable memory and do not count on its
    // content afterwards. Callers that need the blob again should keep a copy or use the other
    // form.
    uint32 importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                          uint32 const* fast, uint32 const* channels, uint32 depth, uint8 factor,
                          uint8 notifySetter, uint8 option, uint32 setterId, MMS::ISetChecker const* checker,
                          uint32 notifyMode, MMS::ExternalSetArg const* external) override;
    uint32 importData(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                      char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                      uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                      MMS::ISetChecker const* checker, uint32 notifyMode,
                      MMS::ExternalSetArg const* external) override;
    uint32 setDumpUsingMuchMemoryFast(void const* dump, uint32 size, void const* filterDump,
                                      uint32 filterSize, uint8 factor, uint8 notifySetter, uint8 option,
                                      uint32 setterId, MMS::ISetChecker const* checker, uint32 notifyMode,
                                      MMS::ExternalSetArg const* external) override;
    // The dump is writable memory here as well, while filterDump stays const. A dump covers no
    // single root or address, which is why both arguments are absent compared with importDataFast.
    uint32 setDumpFast(void* dump, uint32 size, void const* filterDump, uint32 filterSize, uint8 factor,
                       uint8 notifySetter, uint8 option, uint32 setterId, MMS::ISetChecker const* checker,
                       uint32 notifyMode, MMS::ExternalSetArg const* external) override;
    // The value is a reference and so cannot be null, while checker and external are pointers. The
    // flags are narrow: 0x100 passed as a uint8 option becomes 0, and 0x10000 passed as the uint16
    // checkMode also becomes 0, so keep masks within 8 and 16 bits.
    uint32 setPrmFast(HVariant const& value, char const* root, uint32 const* fast, uint32 const* channels,
                      uint32 depth, uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 option,
                      uint32 setterId, MMS::ISetChecker const* checker, uint32 notifyMode,
                      MMS::ExternalSetArg const* external) override;
    // The text address needs two counts where the Fast form has one. There depth serves both fast
    // and channels; here length belongs to address and channelCount to channels. Passing the text
    // length as the channel count would read past the end of a short channel array.
    uint32 setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                  uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                  uint16 checkMode, uint8 option, uint32 setterId, MMS::ISetChecker const* checker,
                  uint32 notifyMode, MMS::ExternalSetArg const* external) override;
    // The one depth covers fast, firstChannels and lastChannels, so all three arrays need that
    // many entries. For an address of depth 3, each must hold at least 3 numbers even if only the
    // last level spans a range.
    uint32 setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                           uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                           uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                           uint32 setterId, MMS::ISetChecker const* checker, uint32 linkOption,
                           uint32 notifyMode, MMS::ExternalSetArg const* external) override;
    uint32 setPrmArray(HVariantArray const& values, char const* root, char const* address, uint32 length,
                       uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                       uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                       uint32 setterId, MMS::ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                       MMS::ExternalSetArg const* external) override;
    // No count comes with factors, so its length must follow from the other arguments. Three uint8
    // flags stand side by side (repeat, singleFactor, notifySetter), and a swapped pair compiles
    // without complaint; check their order when editing a call.
    uint32 setPrmAndFactorArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                    uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                    uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                    uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                                    MMS::ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                                    MMS::ExternalSetArg const* external) override;
    uint32 setPrmAndFactorArray(HVariantArray const& values, char const* root, char const* address,
                                uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                                uint32 channelCount, uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                                MMS::ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                                MMS::ExternalSetArg const* external) override;
    // The address here may name a whole collection rather than one parameter, depending on
    // wholeCollection. Since the setter id is dropped, a writer cannot pick out its own reset
    // later by that id.
    uint32 resetPrmFast(char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                        uint8 wholeCollection, uint8 resetOption, uint8 notifySetter,
                        uint32 setterId) override;
    uint32 resetPrm(char const* root, char const* address, uint32 length, uint32 const* channels,
                    uint32 channelCount, uint8 wholeCollection, uint8 resetOption, uint8 notifySetter,
                    uint32 setterId) override;
    uint32 setDefaultPrms(char const* root, uint8 resetOption, uint8 notifySetter, uint32 setterId) override;
    // The value is a plain pointer, not the const reference that setPrmFast takes, so the check
    // may change what it is given. Pass a copy when the original value is still needed.
    uint32 checkPrmFast(HVariant* value, char const* root, uint32 const* fast, uint32 depth,
                        uint16 checkMode) override;
    uint32 checkPrm(HVariant* value, char const* root, char const* address, uint32 length,
                    uint16 checkMode) override;
    // With clear set, the query also consumes the mark it reports. As subscriberId does not
    // separate the users of one facade, a clear by one of them can hide the change from another,
    // so decide on a single place that clears.
    uint32 isChangedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                         uint32 depth, uint8 clear, uint32 subscriberId) override;
    uint32 isChanged(uint8* out, char const* root, char const* address, uint32 length, uint32 const* channels,
                     uint32 channelCount, uint8 clear, uint32 subscriberId) override;
    uint32 isImportedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                          uint32 depth, uint8 clear, uint32 subscriberId) override;
    uint32 isImported(uint8* out, char const* root, char const* address, uint32 length,
                      uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) override;
    // Plug-ins are refused, so the caller keeps the plug-in object and must not assume that it was
    // taken over.
    uint32 appendPluginFast(MMS::ILinkPlugin* plugin, char const* root, uint32 const* fast,
                            uint32 depth) override;
    uint32 appendPlugin(MMS::ILinkPlugin* plugin, char const* root, char const* address,
                        uint32 length) override;
    uint32 removePluginFast(char const* root, uint32 const* fast, uint32 depth) override;
    uint32 removePlugin(char const* root, char const* address, uint32 length) override;
    // A refusal is not the same as finding no plug-in. The status answers whether the question
    // could be handled, so out has a meaning only after the status has been tested; the same goes
    // for the pointer from getPluginFast.
    uint32 isPluginFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 isPlugin(uint8* out, char const* root, char const* address, uint32 length) override;
    uint32 getPluginFast(MMS::ILinkPlugin** out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPlugin(MMS::ILinkPlugin** out, char const* root, char const* address, uint32 length) override;
    // This call and the count queries below report through out pointers, and a facade does not
    // offer some of the counts. A loop over roots or parameters must test the status before it
    // uses the count as its bound.
    uint32 getRootNum(uint32* out) override;
    uint32 getRootIdentifier(char* out, uint32 index) override;
    uint32 getNodeAddrNum(uint32* collections, uint32* parameters, char const* root) override;
    uint32 getColAddrNum(uint32* out, char const* root) override;
    uint32 getPrmAddrNum(uint32* out, char const* root) override;
    // No buffer size is passed for out, so the caller has to supply one long enough for the
    // longest text it can receive. That also holds for getDescVersion, getUuid, getRootIdentifier
    // and the node name calls.
    uint32 getDescName(char* out, char const* root) override;
    uint32 getDescVersion(char* out, char const* root) override;
    uint32 getDepth(uint32* out, char const* root) override;
    uint32 getUuid(char* out, char const* root) override;
    // The answer is the return value, with no separate flag as in isChanged. An unbound wrapper
    // returns 0x80000000, which is not zero, so a plain truth test would take it as an answer;
    // look at the exact value instead.
    uint32 isSameUuid(void const* blob, uint32 size, char const* root) override;
    uint32 getPrmNum(uint32* out, char const* root) override;
    uint32 getStrAddrMaxSize(uint32* out, char const* root, uint8 withRootName) override;
    uint32 getStrAddrSize(uint32* out, char const* root, uint32 const* fast, uint32 depth,
                          uint8 withRootName) override;
    uint32 getTransactionDirty(uint8* out, char const* root, uint32 subscriberId) override;
    // Ask for the size with the same root, address and wholeLastLevel that the export will use,
    // because each of them takes part in what is exported. For array exports, rangesOnAllLevels
    // and the first and last channels must match in the same way.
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
    // The bufferSize is the room available and written reports how much was used, so pass on only
    // that part of the buffer. Although this is a read, clearDirty and clearImport can reset
    // marks. Pass 0 for both when another user of the same facade still has to see the changes. No
    // count comes with factorsOut, unlike in exportArrayFast.
    uint32 exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                          uint32 const* fast, uint32 const* channels, uint32 depth, uint8 wholeLastLevel,
                          uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                          uint8* factorsOut) override;
    // The factorsCount gives the number of entries in factorsOut and is separate from bufferSize.
    // For example, 10 factors need 10 uint8 entries however large the exported values are.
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
    uint32 getDumpSizeFast(uint32* size) override;
    uint32 getDumpFast(void* buffer, uint32* written, uint32 bufferSize, uint8 clearDirty, uint8 byteOrder,
                       uint32 subscriberId) override;
    // Both value and factor are outputs and come before the address, while the setters take their
    // inputs in that place. A nonzero clear makes the read consume the change mark, so a plain
    // look at the value should pass 0.
    uint32 getPrmFast(HVariant* value, uint8* factor, char const* root, uint32 const* fast,
                      uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriberId) override;
    uint32 getPrm(HVariant* value, uint8* factor, char const* root, char const* address, uint32 length,
                  uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) override;
    // The count is the number of entries in factors, not the depth and not the number of channels
    // in the address arrays. It has to cover the whole span that the first and last channels
    // select.
    uint32 getPrmArrayFast(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                           uint32 const* fast, uint32 const* firstChannels, uint32 const* lastChannels,
                           uint32 depth, uint8 clear, uint32 subscriberId) override;
    uint32 getPrmArray(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                       char const* address, uint32 length, uint32 const* firstChannels,
                       uint32 const* lastChannels, uint32 channelCount, uint8 clear,
                       uint32 subscriberId) override;
    // There is one count for two arrays here, so factors and dirty both need that many entries.
    // With a count of 16, allocate 16 for each, even when only the dirty marks are of interest.
    uint32 getPrmAndDirtyArrayFast(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                   char const* root, uint32 const* fast, uint32 const* firstChannels,
                                   uint32 const* lastChannels, uint32 depth, uint8 clear,
                                   uint32 subscriberId) override;
    uint32 getPrmAndDirtyArray(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                               char const* root, char const* address, uint32 length,
                               uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                               uint8 clear, uint32 subscriberId) override;
    // The capacity holds for both fastOut and channelsOut: with a capacity of 8, each array needs
    // 8 entries. The inputs fast, channels and depth name where to search, and the outputs name
    // what was found, so keep the two sets in separate arrays if the search is to be repeated from
    // the same place.
    uint32 getChangedPrmAddrFast(HVariant* value, uint8* factor, uint32* fastOut, uint32* channelsOut,
                                 uint32* depthOut, uint32 capacity, char const* root, uint32 const* fast,
                                 uint32 const* channels, uint32 depth, uint8 clear,
                                 uint32 subscriberId) override;
    // The shorter overload leaves out value and factor and is chosen by the number of arguments,
    // ten against twelve. If clear is set here, the mark is consumed although the value was not
    // returned, so the caller must fetch the value separately.
    uint32 getChangedPrmAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                 char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                                 uint8 clear, uint32 subscriberId) override;
    // The addressSize limits the text and capacity limits channelsOut. The text carries no channel
    // numbers in a separate form, so keep channelsOut together with it: both are needed to name
    // one element again.
    uint32 getChangedPrmAddr(HVariant* value, uint8* factor, char* addressOut, uint32 addressSize,
                             uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                             char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                             uint8 clear, uint32 subscriberId, uint8 withRootName) override;
    uint32 getChangedPrmAddr(char* addressOut, uint32 addressSize, uint32* channelsOut, uint32* depthOut,
                             uint32 capacity, char const* root, char const* address, uint32 length,
                             uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId,
                             uint8 withRootName) override;
    // This form returns channels but no address, so it suits a caller that already knows which
    // parameter it asks about. To learn the address as well, use getChangedPrmAddrFast.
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
    // Imported marks are asked for separately from changed marks, so clearing through this call is
    // a different request from clearing through getChangedPrmAddrFast. A user that follows both
    // has to query both.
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
    uint32 getNodeNameFast(char* out, char const* root, uint32 const* fast, uint32 depth) override;
    // This is not the text form of getNodeNameFast: it takes a parent address and a childIndex.
    // Bound the index with getNumOfChildNodes for the same address, after testing that call's
    // status.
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
    // Here depth comes before fast, the reverse of the other Fast calls. Copying the usual
    // argument order does not compile, because a pointer cannot turn into a uint32. No capacity
    // comes with channelMaxima, so it must have room for the deepest address the caller may pass.
    uint32 getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                           uint32* channelMaxima, uint32* levels, char const* root, uint32 depth,
                           uint32 const* fast) override;
    uint32 getNodeInfo(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                       uint32* channelMaxima, uint32* levels, char const* root, char const* address,
                       uint32 length) override;
    uint32 getPrmAttribFast(MMS::T_PRM_ATTRIB* out, char const* root, uint32 const* fast,
                            uint32 depth) override;
    uint32 getPrmAttrib(MMS::T_PRM_ATTRIB* out, char const* root, char const* address,
                        uint32 length) override;
    uint32 getPrmTypeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmType(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmMinFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmMin(HVariant* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmMaxFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmMax(HVariant* out, char const* root, char const* address, uint32 length) override;
    // The default takes channels where the minimum, maximum, step and nominal queries do not, so
    // it can be asked for one element of an array. Declaring this name here would hide the other
    // getPrmDefFast overloads of the base; the using declarations above keep them callable on the
    // wrapper type.
    uint32 getPrmDefFast(HVariant* out, char const* root, uint32 const* fast, uint32 const* channels,
                         uint32 depth) override;
    uint32 getPrmDef(HVariant* out, char const* root, char const* address, uint32 length,
                     uint32 const* channels, uint32 channelCount) override;
    uint32 getPrmStepFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmStep(HVariant* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmNominalFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmNominal(HVariant* out, char const* root, char const* address, uint32 length) override;
    // Ask for this size before getPrmUnitFast, which receives a bare character pointer and no
    // limit. The name format calls work as the same kind of pair, with getPrmNameFormatSizeFast
    // first.
    uint32 getPrmUnitSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmUnitSize(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmUnitFast(char* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmUnit(char* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmScalingFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmScaling(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmKindFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmKind(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmNameFormatSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmNameFormatSize(uint32* out, char const* root, char const* address, uint32 length) override;
    uint32 getPrmNameFormatFast(char* out, char const* root, uint32 const* fast, uint32 depth) override;
    uint32 getPrmNameFormat(char* out, char const* root, char const* address, uint32 length) override;
    // Sharing is refused, so do not pass the out structure on to addRoot or jointRoot of another
    // field without testing the status. Fields that were never filled would otherwise be used as a
    // description of shared memory.
    uint32 shareRootFast(MMS::sharedRootInfo* out, char const* root, uint32 const* fast,
                         uint32 const* channels, uint32 depth) override;
    uint32 shareRoot(MMS::sharedRootInfo* out, char const* root, char const* address, uint32 length,
                     uint32 const* channels, uint32 channelCount) override;
    uint32 setChannelLinker(char const* root, MMS::IChannelLinker* linker) override;

private:
    // Not owned, so the facade must outlive its use here or be unbound first. initialize only
    // overwrites this pointer: it takes no lock and tells the old facade nothing. Bind before
    // other threads can call the wrapper, and rebind only while no call is running.
    IFacade* m_facade = nullptr;
};

} // namespace DeviceControl

#endif // DEVCTRL_IFIELDWRAPPER_H
