/*
 * Guards a field with its mutex: apart from a few plain getters and the copy helper, a method
 * builds a MutexLock and, while that lives, forwards its arguments to the m_base method that does
 * the work, returning its answer unchanged. Reads of values and change marks use kLockRead,
 * changes mostly kLockWrite, and queries about the layout kLockControl; a copy between two fields
 * uses kLockAll on both mutexes. m_base is not given the mutex, so a direct call on it bypasses
 * this locking. Many operations come in pairs, a Fast form taking an array of numbers and a form
 * taking an address string.
 */
#include "mms_Field.h"

#include "mms_DualMutex.h"
#include "mms_Function.h"
#include "mms_MutexLock.h"
#include "mms_Result.h"

#include <cstdint>

namespace MMS {

namespace {

// A linked field keeps this id for its own internal subscriber.
constexpr uint32 kReservedSubscriberId = 0xFFFFFFFFu;

// Shared by the four allocation operators. mmsMalloc gets a uint32, so a larger size is refused
// rather than cut: 0x100000010 would otherwise ask for 16 bytes.
void* fieldBlock(std::size_t size) {
    return size > UINT32_MAX ? nullptr : mmsMalloc(uint32(size));
}

} // namespace

// Declared noexcept, so a new expression tests the result: on null the constructor does not run
// and the expression yields null. Callers of plain new must therefore check the pointer instead of
// catching bad_alloc.
void* Field::operator new(std::size_t size) noexcept {
    return fieldBlock(size);
}

// The size passed to an array form covers all elements plus any bookkeeping the compiler adds, and
// the 32-bit limit applies to that total.
void* Field::operator new[](std::size_t size) noexcept {
    return fieldBlock(size);
}

void* Field::operator new(std::size_t size, std::nothrow_t const&) noexcept {
    return fieldBlock(size);
}

void* Field::operator new[](std::size_t size, std::nothrow_t const&) noexcept {
    return fieldBlock(size);
}

// Blocks from the operators above come from mmsMalloc and have to go back through mmsFree. Its
// answer is dropped because a delete expression has no way to report it.
void Field::operator delete(void* block) noexcept {
    (void)mmsFree(block);
}

void Field::operator delete[](void* block) noexcept {
    (void)mmsFree(block);
}

// The language calls this form when a constructor throws inside new (std::nothrow); without a
// matching operator delete the block would not be released.
void Field::operator delete(void* block, std::nothrow_t const&) noexcept {
    (void)mmsFree(block);
}

void Field::operator delete[](void* block, std::nothrow_t const&) noexcept {
    (void)mmsFree(block);
}

// The trigger and the three shared memories go to m_base, while the mutex stays in this class,
// which takes it on m_base's behalf.
Field::Field(IEventFlagTrigger* trigger, IMutex* mutex, ISharedMemory* tree, ISharedMemory* data,
             ISharedMemory* task)
    : m_base(trigger, tree, data, task), m_mutex(mutex) {}

// Takes no lock, and neither do getMutex and getStatus, so these three do not touch the mutex when
// called by a thread that already holds it.
IEventFlagTrigger* Field::getEventTrigger() {
    return m_base.getEventTrigger();
}

// copyPrm asks the destination field for its mutex through this call, so it has to return the same
// mutex that the field's own methods lock. A different one would leave the destination unguarded
// during the copy.
IMutex* Field::getMutex() {
    return m_mutex;
}

uint32 Field::getStatus(uint8* out) {
    return m_base.getStatus(out);
}

// The reserved id 0xFFFFFFFF is refused before m_base sees it, so no caller can register through
// this method under the number of the internal subscriber.
uint32 Field::subscribe(uint32 ignoreMask, uint32 subscriberId, uint32 dirtyAreaCount, bool raiseAll) {
    MutexLock const lock(m_mutex, kLockWrite);
    if (subscriberId == kReservedSubscriberId) {
        return MMS_E_BADARG;
    }
    return m_base.subscribe(ignoreMask, subscriberId, dirtyAreaCount, raiseAll);
}

uint32 Field::copyPrm(char const* sourceRoot, IField* destination, char const* destinationRoot,
                      uint8 copyMode, uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource,
                      uint8 option, uint32 notifyMode) {
    // pair is declared before lock and so destroyed after it, which keeps it usable until the
    // unlock has run. A null destination gives the pair only this field's mutex, and _copyPrm then
    // answers MMS_E_BADARG. Passing this same field as the destination gives one mutex twice,
    // which the pair locks once.
    DualMutex pair(m_mutex, destination != nullptr ? destination->getMutex() : nullptr);
    MutexLock const lock(&pair, kLockAll);
    // The argument order changes here: option and notifyMode move ahead of eventSetterId, and
    // _copyPrm moves them back for copyRootTo. Integer arguments convert into each other silently,
    // so a mix-up would compile; check each position when changing a signature.
    return _copyPrm(sourceRoot, destination, destinationRoot, copyMode, option, notifyMode, eventSetterId,
                    sourceSubscriberId, clearSource);
}

// Takes no lock itself: copyPrm holds the mutexes of both fields when it calls this, and any other
// caller must do the same.
uint32 Field::_copyPrm(char const* sourceRoot, IField* destination, char const* destinationRoot,
                       uint8 copyMode, uint8 option, uint32 notifyMode, uint32 eventSetterId,
                       uint32 sourceSubscriberId, uint8 clearSource) {
    // The cast yields null both for a null destination and for an IField that is not a Field; in
    // either case there is no m_base to copy into.
    auto* const other = dynamic_cast<Field*>(destination);
    if (other == nullptr) {
        return MMS_E_BADARG;
    }
    return m_base.copyRootTo(sourceRoot, &other->m_base, destinationRoot, copyMode, eventSetterId,
                             sourceSubscriberId, clearSource, option, notifyMode);
}

// Source and destination roots lie in this one field, so there is no second mutex to take and no
// destination type to check.
uint32 Field::copyPrm(char const* sourceRoot, char const* destinationRoot, uint8 copyMode,
                      uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource, uint8 option,
                      uint32 notifyMode) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.copyRootWithin(sourceRoot, destinationRoot, copyMode, eventSetterId, sourceSubscriberId,
                                 clearSource, option, notifyMode);
}

// The source arrives as a sharedRootInfo rather than as a field, so there is no mutex to ask it
// for and only the destination's is locked. Mind the order: option and notifyMode stand before
// eventSetterId here, while copyPrm has eventSetterId first.
uint32 Field::copyDstPrm(char const* root, sharedRootInfo const& source, uint8 copyMode, uint8 option,
                         uint32 notifyMode, uint32 eventSetterId, void const* sourceDirty) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.copyDstPrm(root, source, copyMode, option, notifyMode, eventSetterId, sourceDirty);
}

// Asks about one named root and locks for it, while getStatus takes no root name and no lock.
uint32 Field::getRootStatus(char const* root, uint8* out) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getRootStatus(root, out);
}

// startBuild, linkBuild and finishBuild each lock for their own call. The mutex is free between
// them, so another thread's call can fall into the middle of a build; code that needs the sequence
// undivided has to arrange that itself.
uint32 Field::startBuild() {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.startBuild();
}

// setDefaults is handed on as it is, and finishBuild takes an argument of the same name. Nothing
// here ties the two values together, so a caller using both methods decides it for each.
uint32 Field::linkBuild(uint8 setDefaults) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.linkBuild(setDefaults);
}

uint32 Field::finishBuild(uint8 setDefaults) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.finishBuild(setDefaults);
}

// The two node limits and the pool size are three uint32 in a row: collections first, then
// parameters, then the string pool. Swapped values would compile and give the root the wrong
// limits.
uint32 Field::createRoot(char const* name, char const* topCollectionName, uint32 maxCollectionNodes,
                         uint32 maxParameterNodes, uint32 stringPoolSize) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.createRoot(name, topCollectionName, maxCollectionNodes, maxParameterNodes, stringPoolSize);
}

// info has the type that shareRoot and shareRootFast write. When it comes from another field, it
// was filled under that field's lock and is used here under this one's, in two separate calls, so
// the source is not held still in between.
uint32 Field::addRoot(char const* name, sharedRootInfo const& info) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.addRoot(name, info);
}

// Has the inputs of addRoot plus a mode. The mode goes to m_base without a range check here, and
// recoveryRoot treats its own in the same way.
uint32 Field::jointRoot(char const* name, sharedRootInfo const& info, uint8 mode) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.jointRoot(name, info, mode);
}

uint32 Field::recoveryRoot(char const* name, sharedRootInfo const& info, uint8 mode) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.recoveryRoot(name, info, mode);
}

uint32 Field::destroyRoot(char const* name) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.destroyRoot(name);
}

// There is no out parameter: the answer of m_base is the return value itself. Do not test it as a
// result code the way the answers of the neighbouring methods are tested.
uint32 Field::getBuildCount() {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getBuildCount();
}

uint32 Field::getRootAdditionFlag(char const* root, uint32 subscriberId, uint8 clear) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getRootAdditionFlag(root, subscriberId, clear);
}

uint32 Field::unsubscribe(uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.unsubscribe(subscriberId);
}

// The table travels as a bare pointer, and nothing in this method copies or frees it; the caller
// still has the object to look after when the call returns.
uint32 Field::attachOrderedNotify(char const* root, OrderedNotify::ISetOrderedNotify* table) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.attachOrderedNotify(root, table);
}

// Uses kLockControl, the mode of the reader getDescName, and not the kLockWrite of the methods
// that add or remove nodes. setDescVersion and getDescVersion are matched in the same way.
uint32 Field::setDescName(char const* root, char const* name) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.setDescName(root, name);
}

uint32 Field::setDescVersion(char const* root, char const* version) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.setDescVersion(root, version);
}

// fast and depth belong together as an address and its length; addCollection gives the place as a
// string and its length instead. The two forms call different methods of m_base, so a change made
// here for one does not reach the other.
uint32 Field::addCollectionFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth,
                                char const* name, uint32 channelCount) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.addCollectionFast(indexOut, root, fast, depth, name, channelCount);
}

uint32 Field::addCollection(uint32* indexOut, char const* root, char const* address, uint32 length,
                            char const* name, uint32 channelCount) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.addCollection(indexOut, root, address, length, name, channelCount);
}

// min, max, def, step and nominal are five pointers of one type in a row, and unit and nameFormat
// are each followed by their size. The compiler cannot notice a swapped pair, so the forwarding
// call has to keep exactly the order of the signature.
uint32 Field::addPrmFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth,
                         char const* name, uint32 count, uint32 type, HVariant const* min,
                         HVariant const* max, HVariant const* def, HVariant const* step,
                         HVariant const* nominal, char const* unit, uint32 unitSize, uint32 scaling,
                         uint32 kind, char const* nameFormat, uint32 nameFormatSize) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.addPrmFast(indexOut, root, fast, depth, name, count, type, min, max, def, step, nominal,
                             unit, unitSize, scaling, kind, nameFormat, nameFormatSize);
}

// Differs from addPrmFast only in how the place is given, by address and length instead of fast
// and depth; the arguments from name onward are the same and in the same order.
uint32 Field::addPrm(uint32* indexOut, char const* root, char const* address, uint32 length, char const* name,
                     uint32 count, uint32 type, HVariant const* min, HVariant const* max, HVariant const* def,
                     HVariant const* step, HVariant const* nominal, char const* unit, uint32 unitSize,
                     uint32 scaling, uint32 kind, char const* nameFormat, uint32 nameFormatSize) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.addPrm(indexOut, root, address, length, name, count, type, min, max, def, step, nominal,
                         unit, unitSize, scaling, kind, nameFormat, nameFormatSize);
}

// The choice between deleting a collection and deleting a parameter is made by the method called.
// This layer does not look at the node, so an address of the other sort is left for m_base to
// judge.
uint32 Field::delCollectionFast(char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.delCollectionFast(root, fast, depth);
}

uint32 Field::delCollection(char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.delCollection(root, address, length);
}

uint32 Field::delPrmFast(char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.delPrmFast(root, fast, depth);
}

uint32 Field::delPrm(char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.delPrm(root, address, length);
}

// Writes the numbers to fastOut and their count to depthOut, with capacity as the room available.
// The result suits the Fast methods, but it reflects the layout at the time of this call: the lock
// ends here, and nodes may be added or deleted before the numbers are used.
uint32 Field::cnvStrToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                               char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.cnvStrToFastAddr(fastOut, depthOut, capacity, root, address, length);
}

// outSize is the room in out. getStrAddrSize takes a withRootName of its own, and the two calls
// have to agree on it for the size to fit the text.
uint32 Field::cnvFastToStrAddr(char* out, uint32 outSize, char const* root, uint32 const* fast, uint32 depth,
                               uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.cnvFastToStrAddr(out, outSize, root, fast, depth, withRootName);
}

// A scalar index is a single number, so it goes in without a depth, while the address coming out
// needs depthOut. cnvFastToScalarAddr is the way back.
uint32 Field::cnvScalarToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                                  uint32 scalarIndex) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.cnvScalarToFastAddr(fastOut, depthOut, capacity, root, scalarIndex);
}

uint32 Field::cnvFastToScalarAddr(uint32* scalarOut, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.cnvFastToScalarAddr(scalarOut, root, fast, depth);
}

// channelsOut is filled besides the address. One capacity is passed for both arrays, so fastOut
// and channelsOut each need room for that many entries.
uint32 Field::cnvPrmIndexToFastAddr(uint32* fastOut, uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                    char const* root, uint32 parameterIndex) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.cnvPrmIndexToFastAddr(fastOut, channelsOut, depthOut, capacity, root, parameterIndex);
}

// Two limits are at work: outSize goes with the text in out, capacity with the entries of
// channelsOut. Both are uint32, so exchanging them would not be noticed when compiling.
uint32 Field::cnvPrmIndexToStrAddr(char* out, uint32 outSize, uint32* channelsOut, uint32* depthOut,
                                   uint32 capacity, char const* root, uint32 parameterIndex,
                                   uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.cnvPrmIndexToStrAddr(out, outSize, channelsOut, depthOut, capacity, root, parameterIndex,
                                       withRootName);
}

// This and exchangeGettingDirtyArea both run under kLockRead, the mode of the getPrm and isChanged
// methods rather than that of setPrm.
uint32 Field::exchangeSettingDirtyArea(uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.exchangeSettingDirtyArea(subscriberId);
}

uint32 Field::exchangeGettingDirtyArea(uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.exchangeGettingDirtyArea(subscriberId);
}

// blob is const here, while importDataFast takes it writable. A caller that has to keep its blob
// unchanged, or holds it in read-only memory, needs this variant.
uint32 Field::importDataUsingMuchMemoryFast(void const* blob, uint32 size, void const* filter,
                                            uint32 filterSize, char const* root, uint32 const* fast,
                                            uint32 const* channels, uint32 depth, uint8 factor,
                                            uint8 notifySetter, uint8 option, uint32 setterId,
                                            ISetChecker const* checker, uint32 notifyMode,
                                            ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.importDataUsingMuchMemoryFast(blob, size, filter, filterSize, root, fast, channels, depth,
                                                factor, notifySetter, option, setterId, checker, notifyMode,
                                                external);
}

// The address and the channels have a length each, length and channelCount, where the Fast form
// uses the one depth for both arrays.
uint32 Field::importDataUsingMuchMemory(void const* blob, uint32 size, void const* filter, uint32 filterSize,
                                        char const* root, char const* address, uint32 length,
                                        uint32 const* channels, uint32 channelCount, uint8 factor,
                                        uint8 notifySetter, uint8 option, uint32 setterId,
                                        ISetChecker const* checker, uint32 notifyMode,
                                        ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.importDataUsingMuchMemory(blob, size, filter, filterSize, root, address, length, channels,
                                            channelCount, factor, notifySetter, option, setterId, checker,
                                            notifyMode, external);
}

// The blob pointer is not const, so m_base may change the bytes while importing. Do not cast a
// constant buffer to fit, and do not count on the blob having its old content afterwards.
uint32 Field::importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                             uint32 const* fast, uint32 const* channels, uint32 depth, uint8 factor,
                             uint8 notifySetter, uint8 option, uint32 setterId, ISetChecker const* checker,
                             uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.importDataFast(blob, size, filter, filterSize, root, fast, channels, depth, factor,
                                 notifySetter, option, setterId, checker, notifyMode, external);
}

// checker and external reach m_base while the lock is held. A checker that is called during the
// import and calls back into a locking method of this field would ask for a mutex that its own
// thread already holds. The same goes for the other methods here that take a checker.
uint32 Field::importData(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                         char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                         uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                         ISetChecker const* checker, uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.importData(blob, size, filter, filterSize, root, address, length, channels, channelCount,
                             factor, notifySetter, option, setterId, checker, notifyMode, external);
}

// Takes no root and no address: the dump as a whole is applied to the field. filterDump comes with
// its own size, filterSize, which is independent of the size of the dump.
uint32 Field::setDumpUsingMuchMemoryFast(void const* dump, uint32 size, void const* filterDump,
                                         uint32 filterSize, uint8 factor, uint8 notifySetter, uint8 option,
                                         uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                                         ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.setDumpUsingMuchMemoryFast(dump, size, filterDump, filterSize, factor, notifySetter, option,
                                             setterId, checker, notifyMode, external);
}

// Takes dump without const, as importDataFast does with its blob; use setDumpUsingMuchMemoryFast
// when the buffer must not be written to.
uint32 Field::setDumpFast(void* dump, uint32 size, void const* filterDump, uint32 filterSize, uint8 factor,
                          uint8 notifySetter, uint8 option, uint32 setterId, ISetChecker const* checker,
                          uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.setDumpFast(dump, size, filterDump, filterSize, factor, notifySetter, option, setterId,
                              checker, notifyMode, external);
}

// checkMode is a uint16 among uint8 neighbours. Shifting the arguments by one place would still
// compile and could cut a checkMode above 255 to its low byte: 0x0101 would arrive as 1.
uint32 Field::setPrmFast(HVariant const& value, char const* root, uint32 const* fast, uint32 const* channels,
                         uint32 depth, uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 option,
                         uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                         ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.setPrmFast(value, root, fast, channels, depth, factor, notifySetter, checkMode, option,
                             setterId, checker, notifyMode, external);
}

// channels and channelCount pick a single position, while setPrmArray takes a first and a last
// array to describe a range.
uint32 Field::setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                     uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                     uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                     uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.setPrm(value, root, address, length, channels, channelCount, factor, notifySetter,
                         checkMode, option, setterId, checker, notifyMode, external);
}

// The range is given by two arrays, firstChannels and lastChannels, that share depth as their
// length. linkOption stands between checker and notifyMode; setPrmFast has no such argument, so
// its list cannot be reused here with only the value exchanged.
uint32 Field::setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                              uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                              uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                              uint32 setterId, ISetChecker const* checker, uint32 linkOption,
                              uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.setPrmArrayFast(values, root, fast, firstChannels, lastChannels, depth, factor, repeat,
                                  notifySetter, checkMode, option, setterId, checker, linkOption, notifyMode,
                                  external);
}

// A single factor goes along with the whole array of values. When the values need factors of their
// own, setPrmAndFactorArray takes a pointer in its place.
uint32 Field::setPrmArray(HVariantArray const& values, char const* root, char const* address, uint32 length,
                          uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                          uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                          uint32 setterId, ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                          ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.setPrmArray(values, root, address, length, firstChannels, lastChannels, channelCount,
                              factor, repeat, notifySetter, checkMode, option, setterId, checker, linkOption,
                              notifyMode, external);
}

// factors is a bare pointer without a count. Nothing in this method can compare its length with
// the channel range or with values, so the caller has to supply enough entries for what
// singleFactor and the range ask for.
uint32 Field::setPrmAndFactorArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                       uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                       uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                       uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                                       ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                                       ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.setPrmAndFactorArrayFast(values, root, fast, firstChannels, lastChannels, depth, factors,
                                           repeat, singleFactor, notifySetter, checkMode, option, setterId,
                                           checker, linkOption, notifyMode, external);
}

// repeat, singleFactor and notifySetter are three uint8 arguments side by side that the compiler
// would let trade places, so the forwarding call has to repeat the order of the signature.
uint32 Field::setPrmAndFactorArray(HVariantArray const& values, char const* root, char const* address,
                                   uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                                   uint32 channelCount, uint8 const* factors, uint8 repeat,
                                   uint8 singleFactor, uint8 notifySetter, uint16 checkMode, uint8 option,
                                   uint32 setterId, ISetChecker const* checker, uint32 linkOption,
                                   uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.setPrmAndFactorArray(values, root, address, length, firstChannels, lastChannels,
                                       channelCount, factors, repeat, singleFactor, notifySetter, checkMode,
                                       option, setterId, checker, linkOption, notifyMode, external);
}

// Takes neither a checker nor a notifyMode, unlike setPrmFast. wholeCollection and resetOption
// come ahead of notifySetter, and the setter id is the last argument.
uint32 Field::resetPrmFast(char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                           uint8 wholeCollection, uint8 resetOption, uint8 notifySetter, uint32 setterId) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.resetPrmFast(root, fast, channels, depth, wholeCollection, resetOption, notifySetter,
                               setterId);
}

uint32 Field::resetPrm(char const* root, char const* address, uint32 length, uint32 const* channels,
                       uint32 channelCount, uint8 wholeCollection, uint8 resetOption, uint8 notifySetter,
                       uint32 setterId) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.resetPrm(root, address, length, channels, channelCount, wholeCollection, resetOption,
                           notifySetter, setterId);
}

// Names a root but no address or channels, so the request is for the root as a whole; resetPrm is
// the form for a single node.
uint32 Field::setDefaultPrms(char const* root, uint8 resetOption, uint8 notifySetter, uint32 setterId) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.setDefaultPrms(root, resetOption, notifySetter, setterId);
}

// Takes kLockControl where setPrmFast takes kLockWrite. value is a non-const pointer, so m_base
// may write through it: pass a copy if the original is still needed after the check.
uint32 Field::checkPrmFast(HVariant* value, char const* root, uint32 const* fast, uint32 depth,
                           uint16 checkMode) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.checkPrmFast(value, root, fast, depth, checkMode);
}

// The lock ends with the check, so a good answer reserves nothing. A later setPrm is a call of its
// own, with its own lock and its own checkMode, and may meet a changed field.
uint32 Field::checkPrm(HVariant* value, char const* root, char const* address, uint32 length,
                       uint16 checkMode) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.checkPrm(value, root, address, length, checkMode);
}

// clear and subscriberId go to m_base together with the query, so looking at a mark and clearing
// it fall under a single lock. Clearing in a separate call would leave a gap in which a new change
// could be marked and then lost.
uint32 Field::isChangedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                            uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.isChangedFast(out, root, fast, channels, depth, clear, subscriberId);
}

uint32 Field::isChanged(uint8* out, char const* root, char const* address, uint32 length,
                        uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.isChanged(out, root, address, length, channels, channelCount, clear, subscriberId);
}

// Has the arguments of isChangedFast but asks about import marks, which are kept apart from change
// marks: DirtyFlagHolder also sets them through a call of their own.
uint32 Field::isImportedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                             uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.isImportedFast(out, root, fast, channels, depth, clear, subscriberId);
}

uint32 Field::isImported(uint8* out, char const* root, char const* address, uint32 length,
                         uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.isImported(out, root, address, length, channels, channelCount, clear, subscriberId);
}

// The plugin is passed as a bare pointer, and this method neither copies nor deletes it. Whoever
// created it has to keep it alive for as long as the node may use it.
uint32 Field::appendPluginFast(ILinkPlugin* plugin, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.appendPluginFast(plugin, root, fast, depth);
}

uint32 Field::appendPlugin(ILinkPlugin* plugin, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.appendPlugin(plugin, root, address, length);
}

// Gives back a result code, not the plugin. A caller that still needs the pointer, for instance to
// release the object, has to fetch it with getPluginFast before removing it.
uint32 Field::removePluginFast(char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.removePluginFast(root, fast, depth);
}

uint32 Field::removePlugin(char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.removePlugin(root, address, length);
}

// The finding goes to out, and the return value is left for the result code, so check the code
// first: a failed lookup is not the same as a node without a plugin.
uint32 Field::isPluginFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.isPluginFast(out, root, fast, depth);
}

uint32 Field::isPlugin(uint8* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.isPlugin(out, root, address, length);
}

// The lock covers the fetching of the pointer, not its later use. Another thread may call
// removePluginFast as soon as this returns, so the users of a plugin have to agree among
// themselves on when it may be destroyed.
uint32 Field::getPluginFast(ILinkPlugin** out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPluginFast(out, root, fast, depth);
}

uint32 Field::getPlugin(ILinkPlugin** out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPlugin(out, root, address, length);
}

// The count and the names read by getRootIdentifier come from separate locked calls. If roots are
// created or destroyed in between, an index below the count may no longer fit, so a loop over the
// roots has to check each answer.
uint32 Field::getRootNum(uint32* out) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getRootNum(out);
}

// out comes without a size, so the buffer has to be large enough for an identifier before the
// call.
uint32 Field::getRootIdentifier(char* out, uint32 index) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getRootIdentifier(out, index);
}

// Both counts come from one call under one lock, so they describe the same state of the root.
// getColAddrNum and getPrmAddrNum give them one at a time, and a change to the root between those
// two calls could make them disagree.
uint32 Field::getNodeAddrNum(uint32* collections, uint32* parameters, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeAddrNum(collections, parameters, root);
}

uint32 Field::getColAddrNum(uint32* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getColAddrNum(out, root);
}

uint32 Field::getPrmAddrNum(uint32* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmAddrNum(out, root);
}

// No buffer size is passed, here or in getDescVersion, so the text cannot be shortened to fit; the
// caller provides room for the longest one.
uint32 Field::getDescName(char* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getDescName(out, root);
}

uint32 Field::getDescVersion(char* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getDescVersion(out, root);
}

uint32 Field::getDepth(uint32* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getDepth(out, root);
}

uint32 Field::getUuid(char* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getUuid(out, root);
}

// There is no out parameter, so the caller has to tell "different" from "failed" by the returned
// uint32 alone.
uint32 Field::isSameUuid(void const* blob, uint32 size, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.isSameUuid(blob, size, root);
}

// Goes to another method of m_base than getPrmAddrNum does, so do not use the two counts
// interchangeably.
uint32 Field::getPrmNum(uint32* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmNum(out, root);
}

// Gives one size for the whole root, where getStrAddrSize answers for a single node. withRootName
// has to be the same as in the later conversion, or the size does not match the text that is
// written.
uint32 Field::getStrAddrMaxSize(uint32* out, char const* root, uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getStrAddrMaxSize(out, root, withRootName);
}

uint32 Field::getStrAddrSize(uint32* out, char const* root, uint32 const* fast, uint32 depth,
                             uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getStrAddrSize(out, root, fast, depth, withRootName);
}

// Takes a subscriber id but no clear argument, unlike isChanged, so a caller cannot ask for a
// reset through this method.
uint32 Field::getTransactionDirty(uint8* out, char const* root, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getTransactionDirty(out, root, subscriberId);
}

// The first of two steps: ask for the size, provide a buffer, then call exportDataFast with the
// same root, address and wholeLastLevel. The lock is given up in between, so pass the real buffer
// size there and check the answer, since the layout may have changed.
uint32 Field::getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                    uint8 wholeLastLevel) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getExportDataSizeFast(size, root, fast, depth, wholeLastLevel);
}

// Belongs to exportArrayFast: the channel ranges and rangesOnAllLevels given here have to be those
// of the later export, because they select what is counted.
uint32 Field::getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                     uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                     uint8 rangesOnAllLevels) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getExportArraySizeFast(size, root, fast, firstChannels, lastChannels, depth,
                                         rangesOnAllLevels);
}

uint32 Field::getExportDataSize(uint32* size, char const* root, char const* address, uint32 length,
                                uint8 wholeLastLevel) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getExportDataSize(size, root, address, length, wholeLastLevel);
}

uint32 Field::getExportArraySize(uint32* size, char const* root, char const* address, uint32 length,
                                 uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                                 uint8 rangesOnAllLevels) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getExportArraySize(size, root, address, length, firstChannels, lastChannels, channelCount,
                                     rangesOnAllLevels);
}

// Filling the buffer and clearing marks happen in one call under one lock. clearDirty and
// clearImport are separate switches, with byteOrder and subscriberId standing between them.
// factorsOut comes without a count, so its room is up to the caller.
uint32 Field::exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                             uint32 const* fast, uint32 const* channels, uint32 depth, uint8 wholeLastLevel,
                             uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                             uint8* factorsOut) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.exportDataFast(buffer, written, bufferSize, root, fast, channels, depth, wholeLastLevel,
                                 clearDirty, byteOrder, subscriberId, clearImport, factorsOut);
}

// Unlike exportDataFast this passes factorsCount along with factorsOut, as a channel range can
// call for more than one factor. It is the last argument and has nothing to do with bufferSize,
// which belongs to buffer.
uint32 Field::exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                              uint32 const* fast, uint32 const* firstChannels, uint32 const* lastChannels,
                              uint32 depth, uint8 rangesOnAllLevels, uint8 clearDirty, uint8 byteOrder,
                              uint32 subscriberId, uint8 clearImport, uint8* factorsOut,
                              uint32 factorsCount) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.exportArrayFast(buffer, written, bufferSize, root, fast, firstChannels, lastChannels, depth,
                                  rangesOnAllLevels, clearDirty, byteOrder, subscriberId, clearImport,
                                  factorsOut, factorsCount);
}

// The list holds two pairs of pointer and length, address with length and channels with
// channelCount. bufferSize is the limit going in, written the answer coming out.
uint32 Field::exportData(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                         char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                         uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder, uint32 subscriberId,
                         uint8 clearImport, uint8* factorsOut) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.exportData(buffer, written, bufferSize, root, address, length, channels, channelCount,
                             wholeLastLevel, clearDirty, byteOrder, subscriberId, clearImport, factorsOut);
}

uint32 Field::exportArray(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                          char const* address, uint32 length, uint32 const* firstChannels,
                          uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels,
                          uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                          uint8* factorsOut, uint32 factorsCount) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.exportArray(buffer, written, bufferSize, root, address, length, firstChannels, lastChannels,
                              channelCount, rangesOnAllLevels, clearDirty, byteOrder, subscriberId,
                              clearImport, factorsOut, factorsCount);
}

// The counterpart of getExportDataSizeFast for the whole field. A root created between this call
// and getDumpFast can make the dump larger than the size reported here.
uint32 Field::getDumpSizeFast(uint32* size) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getDumpSizeFast(size);
}

// Names no root, since the dump is taken of the field as a whole. It has a clearDirty switch but,
// unlike exportDataFast, neither a clearImport switch nor an output for factors.
uint32 Field::getDumpFast(void* buffer, uint32* written, uint32 bufferSize, uint8 clearDirty, uint8 byteOrder,
                          uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getDumpFast(buffer, written, bufferSize, clearDirty, byteOrder, subscriberId);
}

// The value and its factor are filled by one call under one lock, so a pair read here belongs
// together; reading them one after the other could mix two writes.
uint32 Field::getPrmFast(HVariant* value, uint8* factor, char const* root, uint32 const* fast,
                         uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getPrmFast(value, factor, root, fast, channels, depth, clear, subscriberId);
}

uint32 Field::getPrm(HVariant* value, uint8* factor, char const* root, char const* address, uint32 length,
                     uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getPrm(value, factor, root, address, length, channels, channelCount, clear, subscriberId);
}

// count stands after factors and ahead of the address. It is not a length of fast or of the
// channel arrays, which share depth.
uint32 Field::getPrmArrayFast(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                              uint32 const* fast, uint32 const* firstChannels, uint32 const* lastChannels,
                              uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getPrmArrayFast(values, factors, count, root, fast, firstChannels, lastChannels, depth,
                                  clear, subscriberId);
}

uint32 Field::getPrmArray(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                          char const* address, uint32 length, uint32 const* firstChannels,
                          uint32 const* lastChannels, uint32 channelCount, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getPrmArray(values, factors, count, root, address, length, firstChannels, lastChannels,
                              channelCount, clear, subscriberId);
}

// dirty is one more output array, placed after count and without a count of its own, so it has to
// be dimensioned along with factors. Values and marks come from one locked call; separate calls
// could pair a value with the mark of a later write.
uint32 Field::getPrmAndDirtyArrayFast(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                      char const* root, uint32 const* fast, uint32 const* firstChannels,
                                      uint32 const* lastChannels, uint32 depth, uint8 clear,
                                      uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getPrmAndDirtyArrayFast(values, factors, count, dirty, root, fast, firstChannels,
                                          lastChannels, depth, clear, subscriberId);
}

uint32 Field::getPrmAndDirtyArray(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                  char const* root, char const* address, uint32 length,
                                  uint32 const* firstChannels, uint32 const* lastChannels,
                                  uint32 channelCount, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getPrmAndDirtyArray(values, factors, count, dirty, root, address, length, firstChannels,
                                      lastChannels, channelCount, clear, subscriberId);
}

// This overload returns the value and factor of the parameter found as well as its address. That
// spares the caller a second call, before which another write could have changed the value.
uint32 Field::getChangedPrmAddrFast(HVariant* value, uint8* factor, uint32* fastOut, uint32* channelsOut,
                                    uint32* depthOut, uint32 capacity, char const* root, uint32 const* fast,
                                    uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getChangedPrmAddrFast(value, factor, fastOut, channelsOut, depthOut, capacity, root, fast,
                                        channels, depth, clear, subscriberId);
}

// Reports where the change is, without the value. With clear set, the mark can be gone before the
// value has been read, so the caller has to remember the address and fetch the value with
// getPrmFast.
uint32 Field::getChangedPrmAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                    char const* root, uint32 const* fast, uint32 const* channels,
                                    uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getChangedPrmAddrFast(fastOut, channelsOut, depthOut, capacity, root, fast, channels, depth,
                                        clear, subscriberId);
}

// Two output limits are passed: addressSize for the text in addressOut and capacity for the
// entries of channelsOut. withRootName is the last argument, after subscriberId, and concerns only
// the text form.
uint32 Field::getChangedPrmAddr(HVariant* value, uint8* factor, char* addressOut, uint32 addressSize,
                                uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                                char const* address, uint32 length, uint32 const* channels,
                                uint32 channelCount, uint8 clear, uint32 subscriberId, uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getChangedPrmAddr(value, factor, addressOut, addressSize, channelsOut, depthOut, capacity,
                                    root, address, length, channels, channelCount, clear, subscriberId,
                                    withRootName);
}

uint32 Field::getChangedPrmAddr(char* addressOut, uint32 addressSize, uint32* channelsOut, uint32* depthOut,
                                uint32 capacity, char const* root, char const* address, uint32 length,
                                uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId,
                                uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getChangedPrmAddr(addressOut, addressSize, channelsOut, depthOut, capacity, root, address,
                                    length, channels, channelCount, clear, subscriberId, withRootName);
}

// Returns channels but no address, for a caller that already knows which node it asks about. fast
// is input only here, while getChangedPrmAddrFast writes an address to fastOut as well.
uint32 Field::getChangedPrmChFast(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                                  uint32 capacity, char const* root, uint32 const* fast,
                                  uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getChangedPrmChFast(value, factor, channelsOut, depthOut, capacity, root, fast, channels,
                                      depth, clear, subscriberId);
}

uint32 Field::getChangedPrmChFast(uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                                  uint32 const* fast, uint32 const* channels, uint32 depth, uint8 clear,
                                  uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getChangedPrmChFast(channelsOut, depthOut, capacity, root, fast, channels, depth, clear,
                                      subscriberId);
}

uint32 Field::getChangedPrmCh(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                              uint32 capacity, char const* root, char const* address, uint32 length,
                              uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getChangedPrmCh(value, factor, channelsOut, depthOut, capacity, root, address, length,
                                  channels, channelCount, clear, subscriberId);
}

// Has neither value outputs nor an address output. The two overloads of this name are told apart
// by their leading arguments, HVariant* and uint8* against two uint32*.
uint32 Field::getChangedPrmCh(uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                              char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                              uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getChangedPrmCh(channelsOut, depthOut, capacity, root, address, length, channels,
                                  channelCount, clear, subscriberId);
}

// Looks for collections, not parameters, and so has no form that returns a value and factor. The
// outputs are otherwise those of the shorter getChangedPrmAddrFast, with capacity for fastOut and
// channelsOut.
uint32 Field::getImportedCollectionAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                            uint32 capacity, char const* root, uint32 const* fast,
                                            uint32 const* channels, uint32 depth, uint8 clear,
                                            uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getImportedCollectionAddrFast(fastOut, channelsOut, depthOut, capacity, root, fast,
                                                channels, depth, clear, subscriberId);
}

// The channel list on the input side, channels with channelCount, is separate from channelsOut
// with capacity on the output side; the two lengths need not be equal.
uint32 Field::getImportedCollectionAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                        uint32* depthOut, uint32 capacity, char const* root,
                                        char const* address, uint32 length, uint32 const* channels,
                                        uint32 channelCount, uint8 clear, uint32 subscriberId,
                                        uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_base.getImportedCollectionAddr(addressOut, addressSize, channelsOut, depthOut, capacity, root,
                                            address, length, channels, channelCount, clear, subscriberId,
                                            withRootName);
}

// The count goes with childIndex in getChildNodeName. The two calls lock separately, so a loop
// over the children has to be ready for an index that has stopped being valid.
uint32 Field::getNumOfChildNodesFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNumOfChildNodesFast(out, root, fast, depth);
}

uint32 Field::getNumOfChildNodes(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNumOfChildNodes(out, root, address, length);
}

// Not an exact pair with getChildNodeName: this form is given the address of the node itself,
// while the string form starts from a node and picks one of its children by childIndex. Neither
// takes the size of out.
uint32 Field::getNodeNameFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeNameFast(out, root, fast, depth);
}

uint32 Field::getChildNodeName(char* out, char const* root, char const* address, uint32 length,
                               uint32 childIndex) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getChildNodeName(out, root, address, length, childIndex);
}

uint32 Field::getNodeArraySizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeArraySizeFast(out, root, fast, depth);
}

uint32 Field::getNodeArraySize(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeArraySize(out, root, address, length);
}

// The category is written as a uint8, while the neighbouring queries such as getNodeArraySizeFast
// write a uint32, so their output variables cannot be shared.
uint32 Field::getNodeCategoryFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeCategoryFast(out, root, fast, depth);
}

uint32 Field::getNodeCategory(uint8* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeCategory(out, root, address, length);
}

uint32 Field::getNodePrmNumFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodePrmNumFast(out, root, fast, depth);
}

uint32 Field::getNodePrmNum(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodePrmNum(out, root, address, length);
}

// Dirty bits are counted apart from parameters and data size, which getNodePrmNumFast and
// getNodeDataSizeFast report. Do not derive one of these counts from another.
uint32 Field::getNodeDirtyBitNumFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeDirtyBitNumFast(out, root, fast, depth);
}

uint32 Field::getNodeDirtyBitNum(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeDirtyBitNum(out, root, address, length);
}

uint32 Field::getNodeDataSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeDataSizeFast(out, root, fast, depth);
}

uint32 Field::getNodeDataSize(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeDataSize(out, root, address, length);
}

// depth comes before fast here, the reverse of the neighbouring Fast methods. The six outputs are
// filled under one lock and so describe one state of the node. channelMaxima has no capacity
// argument, so the caller has to provide enough entries for the levels reported.
uint32 Field::getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                              uint32* channelMaxima, uint32* levels, char const* root, uint32 depth,
                              uint32 const* fast) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeInfoFast(category, type, dataSize, arraySize, channelMaxima, levels, root, depth,
                                  fast);
}

// The outputs are in the order of getNodeInfoFast, but the address is back in its usual place
// ahead of its length.
uint32 Field::getNodeInfo(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                          uint32* channelMaxima, uint32* levels, char const* root, char const* address,
                          uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getNodeInfo(category, type, dataSize, arraySize, channelMaxima, levels, root, address,
                              length);
}

// Fills a whole T_PRM_ATTRIB in one locked call. The getters below, such as getPrmMinFast and
// getPrmMaxFast, answer for one attribute each and lock anew each time, so a set collected from
// them is not taken at one moment.
uint32 Field::getPrmAttribFast(T_PRM_ATTRIB* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmAttribFast(out, root, fast, depth);
}

uint32 Field::getPrmAttrib(T_PRM_ATTRIB* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmAttrib(out, root, address, length);
}

uint32 Field::getPrmTypeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmTypeFast(out, root, fast, depth);
}

uint32 Field::getPrmType(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmType(out, root, address, length);
}

uint32 Field::getPrmMinFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmMinFast(out, root, fast, depth);
}

uint32 Field::getPrmMin(HVariant* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmMin(out, root, address, length);
}

uint32 Field::getPrmMaxFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmMaxFast(out, root, fast, depth);
}

uint32 Field::getPrmMax(HVariant* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmMax(out, root, address, length);
}

// Takes channels, which the getters for minimum, maximum, step and nominal do not: a default is
// asked for at a channel position, the others for the parameter as such.
uint32 Field::getPrmDefFast(HVariant* out, char const* root, uint32 const* fast, uint32 const* channels,
                            uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmDefFast(out, root, fast, channels, depth);
}

// length belongs to address and channelCount to channels; the Fast form needs only depth for its
// two arrays.
uint32 Field::getPrmDef(HVariant* out, char const* root, char const* address, uint32 length,
                        uint32 const* channels, uint32 channelCount) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmDef(out, root, address, length, channels, channelCount);
}

uint32 Field::getPrmStepFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmStepFast(out, root, fast, depth);
}

uint32 Field::getPrmStep(HVariant* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmStep(out, root, address, length);
}

uint32 Field::getPrmNominalFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmNominalFast(out, root, fast, depth);
}

uint32 Field::getPrmNominal(HVariant* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmNominal(out, root, address, length);
}

// Call this before getPrmUnitFast, which writes to out without being told its size. The two lock
// separately, so the size holds only as long as the parameter is not replaced in between.
uint32 Field::getPrmUnitSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmUnitSizeFast(out, root, fast, depth);
}

uint32 Field::getPrmUnitSize(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmUnitSize(out, root, address, length);
}

// The caller has to bring a buffer of the size that getPrmUnitSizeFast reports for the same node;
// no limit is passed on to m_base.
uint32 Field::getPrmUnitFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmUnitFast(out, root, fast, depth);
}

uint32 Field::getPrmUnit(char* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmUnit(out, root, address, length);
}

uint32 Field::getPrmScalingFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmScalingFast(out, root, fast, depth);
}

uint32 Field::getPrmScaling(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmScaling(out, root, address, length);
}

uint32 Field::getPrmKindFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmKindFast(out, root, fast, depth);
}

uint32 Field::getPrmKind(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmKind(out, root, address, length);
}

// The name format is read in the same two steps as the unit: the size from here, then the text
// from getPrmNameFormatFast, which takes no buffer size either.
uint32 Field::getPrmNameFormatSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmNameFormatSizeFast(out, root, fast, depth);
}

uint32 Field::getPrmNameFormatSize(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmNameFormatSize(out, root, address, length);
}

uint32 Field::getPrmNameFormatFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmNameFormatFast(out, root, fast, depth);
}

uint32 Field::getPrmNameFormat(char* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.getPrmNameFormat(out, root, address, length);
}

// Writes the structure type that addRoot, jointRoot, recoveryRoot and copyDstPrm take as input.
// The lock ends when the description has been filled, so it does not protect what the description
// refers to afterwards.
uint32 Field::shareRootFast(sharedRootInfo* out, char const* root, uint32 const* fast, uint32 const* channels,
                            uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.shareRootFast(out, root, fast, channels, depth);
}

// Does the same for a string address, with channelCount as the length of channels. out is written
// by m_base, so check the answer before handing the structure to another field.
uint32 Field::shareRoot(sharedRootInfo* out, char const* root, char const* address, uint32 length,
                        uint32 const* channels, uint32 channelCount) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_base.shareRoot(out, root, address, length, channels, channelCount);
}

// The linker is set for a root, not for a node, and goes in as a bare pointer that this method
// neither copies nor frees. It runs in the lock mode of appendPlugin, kLockWrite.
uint32 Field::setChannelLinker(char const* root, IChannelLinker* linker) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_base.setChannelLinker(root, linker);
}
} // namespace MMS
