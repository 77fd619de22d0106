/*
 * Puts a mutex in front of a parameter engine. A typical call locks m_mutex in a mode picked for
 * that operation, hands its arguments to m_engine and returns the engine's result unchanged. Edits
 * of structure and values lock with kLockWrite, reads of values, change flags and exports mostly
 * with kLockRead, and lookups of names, sizes and attributes with kLockControl. A copy between two
 * fields needs both mutexes, so it locks a pair and then enters the unlocked _copyPrm. A lock
 * lasts for one call, so indexes, sizes and pointers handed back describe the engine during that
 * call and may be outdated afterwards.
 */
#include "mms_LockingField.h"

#include "mms_DualMutex.h"
#include "mms_Function.h"
#include "mms_MutexLock.h"
#include "mms_Result.h"

#include <cstdint>

namespace MMS {

namespace {

// A linked field keeps this id for its own internal subscriber.
constexpr uint32 kReservedSubscriberId = 0xFFFFFFFFu;

// Common source of memory for the four allocation operators below. mmsMalloc takes a 32-bit size,
// so a larger request is answered with null here, and a null from this function reaches the
// new-expression as it is.
void* fieldBlock(std::size_t size) {
    // Without the test the cast would drop the high bits: a request for 0x100000010 bytes would
    // shrink to 0x10 and give a 16-byte block to a far larger object. Where size_t has 32 bits the
    // test is never true.
    return size > UINT32_MAX ? nullptr : mmsMalloc(uint32(size));
}

} // namespace

// Because the operator is noexcept, it may report failure by returning null. The new-expression
// then skips the constructor and yields null instead of throwing std::bad_alloc, so code that
// creates a field must test the pointer even without std::nothrow.
void* LockingField::operator new(std::size_t size) noexcept {
    return fieldBlock(size);
}

// size is the total for the array, including room the compiler may add for the element count, so
// the 32-bit limit of fieldBlock applies to the whole array and not to one element.
void* LockingField::operator new[](std::size_t size) noexcept {
    return fieldBlock(size);
}

// An operator new declared in a class hides the global ones, so new (std::nothrow) on this class
// needs its own overload. The tag is ignored, since the plain form does not throw either.
void* LockingField::operator new(std::size_t size, std::nothrow_t const&) noexcept {
    return fieldBlock(size);
}

// Goes through fieldBlock as well, which keeps the pairing simple: whichever form of new made the
// block, mmsFree is the right way to release it.
void* LockingField::operator new[](std::size_t size, std::nothrow_t const&) noexcept {
    return fieldBlock(size);
}

// Must use mmsFree because the block came from mmsMalloc; the global operator delete would be
// given a pointer from another heap. A delete operator has no way to report an error, so the
// result is dropped.
void LockingField::operator delete(void* block) noexcept {
    (void)mmsFree(block);
}

// Needed beside the scalar form: without it, delete[] on this class would find the global operator
// and mix the two heaps.
void LockingField::operator delete[](void* block) noexcept {
    (void)mmsFree(block);
}

// Runs when a constructor throws inside new (std::nothrow); an ordinary delete-expression uses the
// form without the tag. With no matching form the language would free nothing in that case and the
// block would leak.
void LockingField::operator delete(void* block, std::nothrow_t const&) noexcept {
    (void)mmsFree(block);
}

// Array case of the same rule: if the constructor of one element throws, the elements already
// built are destroyed first and then this releases the whole block.
void LockingField::operator delete[](void* block, std::nothrow_t const&) noexcept {
    (void)mmsFree(block);
}

// Takes both arguments as they are, without a check and without locking. No mutex is created here,
// so two fields given the same pointer are guarded by the same lock. The mutex must stay valid for
// as long as locking methods are called.
LockingField::LockingField(Base& engine, IMutex* mutex) : m_engine(engine), m_mutex(mutex) {}

// Takes no lock, so it does not wait for a long import or build on another thread, and in return
// it has no fixed order relative to one.
IEventFlagTrigger* LockingField::getEventTrigger() {
    return m_engine.getEventTrigger();
}

// Returns the mutex itself, not a locked state. copyPrm asks the destination for it to build its
// pair, so it has to be the mutex that the destination's own methods lock; with another one the
// copy would hold the wrong lock.
IMutex* LockingField::getMutex() {
    return m_mutex;
}

// Status of the engine, read without the mutex, unlike getRootStatus. It can be polled while
// another thread holds the lock, but the answer may already be out of date when the caller looks
// at it.
uint32 LockingField::getStatus(uint8* out) {
    return m_engine.getStatus(out);
}

// Registers a subscriber after turning away the one id that is reserved. The remaining arguments
// are left to the engine to judge.
uint32 LockingField::subscribe(uint32 ignoreMask, uint32 subscriberId, uint32 dirtyAreaCount, bool raiseAll) {
    // The guard needs a name: an unnamed MutexLock would be destroyed at the end of its own
    // statement and the engine call would run unlocked. As a local it lives until the return value
    // has been computed, and the methods below rely on the same pattern.
    MutexLock const lock(m_mutex, kLockWrite);
    // 0xFFFFFFFF is the id a linked field uses for its own subscription (MMS_LINK_SUBSCRIBER), so
    // an outside subscriber with that id would collide with it. 0xFFFFFFFE passes this test and
    // goes on to the engine.
    if (subscriberId == kReservedSubscriberId) {
        return MMS_E_BADARG;
    }
    return m_engine.subscribe(ignoreMask, subscriberId, dirtyAreaCount, raiseAll);
}

// Copies a root into another field. Both fields are locked here, and the work is left to _copyPrm,
// which checks the destination and connects the two engines.
uint32 LockingField::copyPrm(char const* sourceRoot, IField* destination, char const* destinationRoot,
                             uint8 copyMode, uint32 eventSetterId, uint32 sourceSubscriberId,
                             uint8 clearSource, uint8 option, uint32 notifyMode) {
    // The pair is built before the destination is checked, so a null destination gives a null
    // second mutex and _copyPrm then answers MMS_E_BADARG. pair has to be declared before lock:
    // locals are destroyed in reverse order, so the guard ends while the pair it points to still
    // exists.
    DualMutex pair(m_mutex, destination != nullptr ? destination->getMutex() : nullptr);
    // One guard on the pair spans the whole copy, from the destination check to the engine's
    // return. Two separate guards would bring back the question of which mutex to take first when
    // two threads copy in opposite directions.
    MutexLock const lock(&pair, kLockAll);
    // The order of arguments changes here: option and notifyMode come before eventSetterId, and
    // clearSource goes last. These are plain integers that convert silently, so a swapped pair
    // would still compile.
    return _copyPrm(sourceRoot, destination, destinationRoot, copyMode, option, notifyMode, eventSetterId,
                    sourceSubscriberId, clearSource);
}

// Takes no lock itself. The caller must already hold the mutexes of both fields, as copyPrm does,
// because this reaches straight into the engine of the other field.
uint32 LockingField::_copyPrm(char const* sourceRoot, IField* destination, char const* destinationRoot,
                              uint8 copyMode, uint8 option, uint32 notifyMode, uint32 eventSetterId,
                              uint32 sourceSubscriberId, uint8 clearSource) {
    // The copy needs the engine behind the destination, which the IField interface does not hand
    // over here. The cast gives null for a null pointer and also for an IField that is not a
    // LockingField, so the single test below covers both cases.
    auto* const other = dynamic_cast<LockingField*>(destination);
    if (other == nullptr) {
        return MMS_E_BADARG;
    }
    // Talks to the other engine directly and not through the destination's public methods, since
    // those would lock its mutex again while the pair is held. The engine expects the order of the
    // public copyPrm, so the arguments are put back into it here.
    return m_engine.copyRootTo(sourceRoot, &other->m_engine, destinationRoot, copyMode, eventSetterId,
                               sourceSubscriberId, clearSource, option, notifyMode);
}

// Copy between two roots of this same field. Source and destination share one engine and one
// mutex, so neither a pair nor a cast is needed. A string as second argument selects this
// overload, an IField pointer the other one.
uint32 LockingField::copyPrm(char const* sourceRoot, char const* destinationRoot, uint8 copyMode,
                             uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource, uint8 option,
                             uint32 notifyMode) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.copyRootWithin(sourceRoot, destinationRoot, copyMode, eventSetterId, sourceSubscriberId,
                                   clearSource, option, notifyMode);
}

// Destination half of a copy whose source is described by a sharedRootInfo instead of a field.
// Only this field's mutex is taken, so the caller has to keep the memory that source and
// sourceDirty refer to valid and unchanged during the call.
uint32 LockingField::copyDstPrm(char const* root, sharedRootInfo const& source, uint8 copyMode, uint8 option,
                                uint32 notifyMode, uint32 eventSetterId, void const* sourceDirty) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.copyDstPrm(root, source, copyMode, option, notifyMode, eventSetterId, sourceDirty);
}

// Status of one root. Unlike getStatus this takes the lock, because the engine has to look up the
// root by name, and the set of roots changes in build calls.
uint32 LockingField::getRootStatus(char const* root, uint8* out) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getRootStatus(root, out);
}

// The lock is released when this returns; it is not held until finishBuild. Calls from other
// threads can therefore run between the steps of a build, and what they see then is decided by the
// engine.
uint32 LockingField::startBuild() {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.startBuild();
}

// A build step with a lock of its own. setDefaults belongs to this call alone; finishBuild takes
// its own flag, so a caller who wants the same choice in both steps must pass it twice.
uint32 LockingField::linkBuild(uint8 setDefaults) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.linkBuild(setDefaults);
}

// The engine's result is returned as it is, and the guard lets go on failure too, so a failed step
// does not leave the field locked.
uint32 LockingField::finishBuild(uint8 setDefaults) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.finishBuild(setDefaults);
}

// Names of roots and collections travel without a length and so must be zero-terminated. The three
// limits behind them are neighbouring uint32 values; a mix-up of collection nodes, parameter nodes
// and pool size compiles without a warning.
uint32 LockingField::createRoot(char const* name, char const* topCollectionName, uint32 maxCollectionNodes,
                                uint32 maxParameterNodes, uint32 stringPoolSize) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.createRoot(name, topCollectionName, maxCollectionNodes, maxParameterNodes,
                               stringPoolSize);
}

// info is the descriptor type that shareRoot fills in. When it comes from another field, that
// field's mutex is not held here, so the caller must make sure that the shared root stays alive
// meanwhile.
uint32 LockingField::addRoot(char const* name, sharedRootInfo const& info) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.addRoot(name, info);
}

// Takes the same descriptor as addRoot plus a mode, which is passed on without being interpreted
// or range-checked at this level.
uint32 LockingField::jointRoot(char const* name, sharedRootInfo const& info, uint8 mode) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.jointRoot(name, info, mode);
}

// Has the same parameters as jointRoot but runs a different engine operation, so the compiler
// cannot notice when one is called in place of the other.
uint32 LockingField::recoveryRoot(char const* name, sharedRootInfo const& info, uint8 mode) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.recoveryRoot(name, info, mode);
}

// This layer keeps no record of the indexes, plugin pointers or shared descriptors it has handed
// out for a root. Callers have to stop using them before the root is destroyed.
uint32 LockingField::destroyRoot(char const* name) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.destroyRoot(name);
}

// There is no output pointer, so the return value is the answer itself. Do not test it like the
// status codes that most neighbouring methods return.
uint32 LockingField::getBuildCount() {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getBuildCount();
}

// Reports through the return value as well. Reading and the optional clearing happen in one engine
// call, so no second call is needed that could erase a flag raised in between.
uint32 LockingField::getRootAdditionFlag(char const* root, uint32 subscriberId, uint8 clear) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getRootAdditionFlag(root, subscriberId, clear);
}

// Uses the same lock mode as subscribe, since both change the set of subscribers that the other
// calls look up by id.
uint32 LockingField::unsubscribe(uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.unsubscribe(subscriberId);
}

// The table is passed on as a raw pointer. Nothing at this level copies, owns or releases it, so
// its lifetime stays with the caller and the engine.
uint32 LockingField::attachOrderedNotify(char const* root, OrderedNotify::ISetOrderedNotify* table) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.attachOrderedNotify(root, table);
}

// root comes before the text here, while getDescName takes its output buffer first. Both are char
// pointers, and const alone guards against a mix-up.
uint32 LockingField::setDescName(char const* root, char const* name) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.setDescName(root, name);
}

uint32 LockingField::setDescVersion(char const* root, char const* version) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.setDescVersion(root, version);
}

// The place in the tree is given as an index path: fast holds one index per level and depth is the
// number of levels. addCollection names the same place by a string.
uint32 LockingField::addCollectionFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth,
                                       char const* name, uint32 channelCount) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.addCollectionFast(indexOut, root, fast, depth, name, channelCount);
}

// The string is passed with an explicit length, and this level does not compare that length with
// the string. The caller must not give a length beyond the end of its buffer.
uint32 LockingField::addCollection(uint32* indexOut, char const* root, char const* address, uint32 length,
                                   char const* name, uint32 channelCount) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.addCollection(indexOut, root, address, length, name, channelCount);
}

// The limits, default, step and nominal value are pointers, so a caller can pass null for one of
// them, and it reaches the engine as null. count, type, scaling and kind are all uint32, so their
// order deserves a second look when a call is changed.
uint32 LockingField::addPrmFast(uint32* indexOut, char const* root, uint32 const* fast, uint32 depth,
                                char const* name, uint32 count, uint32 type, HVariant const* min,
                                HVariant const* max, HVariant const* def, HVariant const* step,
                                HVariant const* nominal, char const* unit, uint32 unitSize, uint32 scaling,
                                uint32 kind, char const* nameFormat, uint32 nameFormatSize) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.addPrmFast(indexOut, root, fast, depth, name, count, type, min, max, def, step, nominal,
                               unit, unitSize, scaling, kind, nameFormat, nameFormatSize);
}

// String-address form of addPrmFast. unit and nameFormat each bring their own size, separate from
// length, which belongs to address alone.
uint32 LockingField::addPrm(uint32* indexOut, char const* root, char const* address, uint32 length,
                            char const* name, uint32 count, uint32 type, HVariant const* min,
                            HVariant const* max, HVariant const* def, HVariant const* step,
                            HVariant const* nominal, char const* unit, uint32 unitSize, uint32 scaling,
                            uint32 kind, char const* nameFormat, uint32 nameFormatSize) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.addPrm(indexOut, root, address, length, name, count, type, min, max, def, step, nominal,
                           unit, unitSize, scaling, kind, nameFormat, nameFormatSize);
}

// A fast address is made of positions within each level, so an address worked out before a
// deletion need not name the same node afterwards. Convert it again instead of keeping it across
// structure changes.
uint32 LockingField::delCollectionFast(char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.delCollectionFast(root, fast, depth);
}

// Looks up the address and deletes the node under one lock, so the structure cannot shift between
// the two steps as it could after a separate cnvStrToFastAddr.
uint32 LockingField::delCollection(char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.delCollection(root, address, length);
}

uint32 LockingField::delPrmFast(char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.delPrmFast(root, fast, depth);
}

uint32 LockingField::delPrm(char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.delPrm(root, address, length);
}

// The lock ends before the caller can use the result. If another thread rebuilds the structure in
// between, the index path may be stale by the time it is passed to a Fast method. capacity tells
// the engine how much room fastOut has.
uint32 LockingField::cnvStrToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                                      char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.cnvStrToFastAddr(fastOut, depthOut, capacity, root, address, length);
}

// withRootName influences the text produced, so a buffer sized with getStrAddrMaxSize or
// getStrAddrSize should be measured with the same flag that is passed here.
uint32 LockingField::cnvFastToStrAddr(char* out, uint32 outSize, char const* root, uint32 const* fast,
                                      uint32 depth, uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.cnvFastToStrAddr(out, outSize, root, fast, depth, withRootName);
}

// Turns one flat number into an index path. The path can have several levels, hence the capacity
// and the separate depth output.
uint32 LockingField::cnvScalarToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                                         uint32 scalarIndex) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.cnvScalarToFastAddr(fastOut, depthOut, capacity, root, scalarIndex);
}

// Reverse direction of cnvScalarToFastAddr. The result is a single number, so no capacity is
// needed.
uint32 LockingField::cnvFastToScalarAddr(uint32* scalarOut, char const* root, uint32 const* fast,
                                         uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.cnvFastToScalarAddr(scalarOut, root, fast, depth);
}

// A parameter index can stand for one element of an array, which is why channels are returned
// beside the path. fastOut and channelsOut share the one capacity, so both must have room for that
// many entries.
uint32 LockingField::cnvPrmIndexToFastAddr(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                           uint32 capacity, char const* root, uint32 parameterIndex) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.cnvPrmIndexToFastAddr(fastOut, channelsOut, depthOut, capacity, root, parameterIndex);
}

// Two limits apply here: outSize for the text in out and capacity for channelsOut. They are
// independent, and the first says nothing about the second.
uint32 LockingField::cnvPrmIndexToStrAddr(char* out, uint32 outSize, uint32* channelsOut, uint32* depthOut,
                                          uint32 capacity, char const* root, uint32 parameterIndex,
                                          uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.cnvPrmIndexToStrAddr(out, outSize, channelsOut, depthOut, capacity, root, parameterIndex,
                                         withRootName);
}

// Acts for one subscriber id. The setting and the getting side are exchanged by separate calls
// with separate locks, so another thread can get in between the two.
uint32 LockingField::exchangeSettingDirtyArea(uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.exchangeSettingDirtyArea(subscriberId);
}

// Counterpart for the getting side. It has the same signature as exchangeSettingDirtyArea, so a
// confusion of the two does not show up at compile time.
uint32 LockingField::exchangeGettingDirtyArea(uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.exchangeGettingDirtyArea(subscriberId);
}

// blob is const here, unlike in importDataFast, so this is the form for data that lie in read-only
// memory or are needed unchanged afterwards. depth is the only count given for both fast and
// channels.
uint32 LockingField::importDataUsingMuchMemoryFast(void const* blob, uint32 size, void const* filter,
                                                   uint32 filterSize, char const* root, uint32 const* fast,
                                                   uint32 const* channels, uint32 depth, uint8 factor,
                                                   uint8 notifySetter, uint8 option, uint32 setterId,
                                                   ISetChecker const* checker, uint32 notifyMode,
                                                   ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.importDataUsingMuchMemoryFast(blob, size, filter, filterSize, root, fast, channels, depth,
                                                  factor, notifySetter, option, setterId, checker, notifyMode,
                                                  external);
}

// The string form needs two counts: length for the characters of address and channelCount for
// channels. In the Fast form depth serves both arrays.
uint32 LockingField::importDataUsingMuchMemory(void const* blob, uint32 size, void const* filter,
                                               uint32 filterSize, char const* root, char const* address,
                                               uint32 length, uint32 const* channels, uint32 channelCount,
                                               uint8 factor, uint8 notifySetter, uint8 option,
                                               uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                                               ExternalSetArg const* external) {
    // The write lock covers the whole import, address lookup included. Should the engine call
    // checker during it, that code runs with this lock held and has to be careful about calling
    // back into the field.
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.importDataUsingMuchMemory(blob, size, filter, filterSize, root, address, length, channels,
                                              channelCount, factor, notifySetter, option, setterId, checker,
                                              notifyMode, external);
}

// blob is a non-const pointer, so the engine is free to change the caller's buffer while it reads
// it. Do not import the same buffer twice through this call or pass constant data;
// importDataUsingMuchMemoryFast accepts a const blob. The filter is const in both.
uint32 LockingField::importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize,
                                    char const* root, uint32 const* fast, uint32 const* channels,
                                    uint32 depth, uint8 factor, uint8 notifySetter, uint8 option,
                                    uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                                    ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.importDataFast(blob, size, filter, filterSize, root, fast, channels, depth, factor,
                                   notifySetter, option, setterId, checker, notifyMode, external);
}

// Shares the non-const blob with importDataFast, so the same care applies to the buffer; only the
// way the target is named differs.
uint32 LockingField::importData(void* blob, uint32 size, void const* filter, uint32 filterSize,
                                char const* root, char const* address, uint32 length, uint32 const* channels,
                                uint32 channelCount, uint8 factor, uint8 notifySetter, uint8 option,
                                uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                                ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.importData(blob, size, filter, filterSize, root, address, length, channels, channelCount,
                               factor, notifySetter, option, setterId, checker, notifyMode, external);
}

// No root and no address are passed: a dump is not narrowed to a node by the caller, in contrast
// to the import calls. The const dump marks this as the form that leaves the input alone.
uint32 LockingField::setDumpUsingMuchMemoryFast(void const* dump, uint32 size, void const* filterDump,
                                                uint32 filterSize, uint8 factor, uint8 notifySetter,
                                                uint8 option, uint32 setterId, ISetChecker const* checker,
                                                uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.setDumpUsingMuchMemoryFast(dump, size, filterDump, filterSize, factor, notifySetter,
                                               option, setterId, checker, notifyMode, external);
}

// dump may be modified during the call, as with importDataFast, while filterDump is const. Keep a
// copy if the dump is needed again.
uint32 LockingField::setDumpFast(void* dump, uint32 size, void const* filterDump, uint32 filterSize,
                                 uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                                 ISetChecker const* checker, uint32 notifyMode,
                                 ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.setDumpFast(dump, size, filterDump, filterSize, factor, notifySetter, option, setterId,
                                checker, notifyMode, external);
}

// Sets a single element: fast names the parameter and channels the element on each level.
// checkMode is 16 bits wide between 8-bit flags, so a shifted argument would be converted
// silently.
uint32 LockingField::setPrmFast(HVariant const& value, char const* root, uint32 const* fast,
                                uint32 const* channels, uint32 depth, uint8 factor, uint8 notifySetter,
                                uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                                uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.setPrmFast(value, root, fast, channels, depth, factor, notifySetter, checkMode, option,
                               setterId, checker, notifyMode, external);
}

// The lookup of the address and the write happen in one engine call under one lock. Calling
// cnvStrToFastAddr and then setPrmFast would lock twice and leave a gap in which the structure
// could change.
uint32 LockingField::setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                            uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                            uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                            uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.setPrm(value, root, address, length, channels, channelCount, factor, notifySetter,
                           checkMode, option, setterId, checker, notifyMode, external);
}

// The target is a range, given by a first and a last channel vector. Both go with the single
// depth, so each is expected to have an entry for every level of fast.
uint32 LockingField::setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                     uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                     uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode,
                                     uint8 option, uint32 setterId, ISetChecker const* checker,
                                     uint32 linkOption, uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.setPrmArrayFast(values, root, fast, firstChannels, lastChannels, depth, factor, repeat,
                                    notifySetter, checkMode, option, setterId, checker, linkOption,
                                    notifyMode, external);
}

// channelCount stands for firstChannels and lastChannels alike; there is no way to give the two
// vectors different lengths.
uint32 LockingField::setPrmArray(HVariantArray const& values, char const* root, char const* address,
                                 uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                                 uint32 channelCount, uint8 factor, uint8 repeat, uint8 notifySetter,
                                 uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                                 uint32 linkOption, uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.setPrmArray(values, root, address, length, firstChannels, lastChannels, channelCount,
                                factor, repeat, notifySetter, checkMode, option, setterId, checker,
                                linkOption, notifyMode, external);
}

// Differs from setPrmArrayFast in taking a pointer to factors together with a singleFactor flag.
// No count goes with the pointer, so the caller must supply as many factors as the range and the
// flags call for.
uint32 LockingField::setPrmAndFactorArrayFast(HVariantArray const& values, char const* root,
                                              uint32 const* fast, uint32 const* firstChannels,
                                              uint32 const* lastChannels, uint32 depth, uint8 const* factors,
                                              uint8 repeat, uint8 singleFactor, uint8 notifySetter,
                                              uint16 checkMode, uint8 option, uint32 setterId,
                                              ISetChecker const* checker, uint32 linkOption,
                                              uint32 notifyMode, ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.setPrmAndFactorArrayFast(values, root, fast, firstChannels, lastChannels, depth, factors,
                                             repeat, singleFactor, notifySetter, checkMode, option, setterId,
                                             checker, linkOption, notifyMode, external);
}

// String form of the call above. The four array setters are the ones that carry linkOption; the
// setters for a single value have no such parameter.
uint32 LockingField::setPrmAndFactorArray(HVariantArray const& values, char const* root, char const* address,
                                          uint32 length, uint32 const* firstChannels,
                                          uint32 const* lastChannels, uint32 channelCount,
                                          uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                          uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                                          ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                                          ExternalSetArg const* external) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.setPrmAndFactorArray(values, root, address, length, firstChannels, lastChannels,
                                         channelCount, factors, repeat, singleFactor, notifySetter, checkMode,
                                         option, setterId, checker, linkOption, notifyMode, external);
}

// Carries neither a checker nor a notifyMode, unlike the set calls, so a caller cannot attach a
// check of its own to the values that a reset puts in.
uint32 LockingField::resetPrmFast(char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                                  uint8 wholeCollection, uint8 resetOption, uint8 notifySetter,
                                  uint32 setterId) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.resetPrmFast(root, fast, channels, depth, wholeCollection, resetOption, notifySetter,
                                 setterId);
}

// wholeCollection, resetOption and notifySetter are three uint8 values in a row, and this level
// does not check them, so a wrong order passes unnoticed.
uint32 LockingField::resetPrm(char const* root, char const* address, uint32 length, uint32 const* channels,
                              uint32 channelCount, uint8 wholeCollection, uint8 resetOption,
                              uint8 notifySetter, uint32 setterId) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.resetPrm(root, address, length, channels, channelCount, wholeCollection, resetOption,
                             notifySetter, setterId);
}

// Takes a root but no address, so the request covers the root as a whole; resetPrmFast is the call
// for a part of it.
uint32 LockingField::setDefaultPrms(char const* root, uint8 resetOption, uint8 notifySetter,
                                    uint32 setterId) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.setDefaultPrms(root, resetOption, notifySetter, setterId);
}

// value is a non-const pointer, so the engine may write an adjusted value back into it. A caller
// that still needs the original must copy it first. Nothing is stored in a parameter through this
// argument list, as it has no channels.
uint32 LockingField::checkPrmFast(HVariant* value, char const* root, uint32 const* fast, uint32 depth,
                                  uint16 checkMode) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.checkPrmFast(value, root, fast, depth, checkMode);
}

// The verdict belongs to the moment of the call. A later setPrm locks anew and has its own
// checkMode, so a check made here does not replace the one made when setting.
uint32 LockingField::checkPrm(HVariant* value, char const* root, char const* address, uint32 length,
                              uint16 checkMode) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.checkPrm(value, root, address, length, checkMode);
}

// The answer is for one subscriberId. With clear set, testing and clearing are one engine call, so
// a change cannot slip in between a separate read and a separate clear and be lost.
uint32 LockingField::isChangedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                                   uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.isChangedFast(out, root, fast, channels, depth, clear, subscriberId);
}

// Two results come back by different ways: the flag through out and the status through the return
// value. Check the status before trusting the flag.
uint32 LockingField::isChanged(uint8* out, char const* root, char const* address, uint32 length,
                               uint32 const* channels, uint32 channelCount, uint8 clear,
                               uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.isChanged(out, root, address, length, channels, channelCount, clear, subscriberId);
}

// Asks about imports, where isChangedFast asks about changes. The two are separate queries, so
// clearing through one should not be taken as clearing the other.
uint32 LockingField::isImportedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                                    uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.isImportedFast(out, root, fast, channels, depth, clear, subscriberId);
}

// Resolves the address under the same lock as the query, so a rebuild cannot come between the
// lookup and the reading of the flag.
uint32 LockingField::isImported(uint8* out, char const* root, char const* address, uint32 length,
                                uint32 const* channels, uint32 channelCount, uint8 clear,
                                uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.isImported(out, root, address, length, channels, channelCount, clear, subscriberId);
}

// The plugin is passed as a raw pointer and this layer neither owns nor deletes it. It must stay
// alive while it is attached. It belongs to a node, not to one element, so no channels are given.
uint32 LockingField::appendPluginFast(ILinkPlugin* plugin, char const* root, uint32 const* fast,
                                      uint32 depth) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.appendPluginFast(plugin, root, fast, depth);
}

uint32 LockingField::appendPlugin(ILinkPlugin* plugin, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.appendPlugin(plugin, root, address, length);
}

// Takes only the place and does not return the plugin. A caller that has to dispose of the object
// must already have its pointer, or fetch it with getPluginFast first.
uint32 LockingField::removePluginFast(char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.removePluginFast(root, fast, depth);
}

uint32 LockingField::removePlugin(char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.removePlugin(root, address, length);
}

// Tells whether a plugin is there without handing out its pointer, which avoids the lifetime
// question that comes with getPluginFast.
uint32 LockingField::isPluginFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.isPluginFast(out, root, fast, depth);
}

uint32 LockingField::isPlugin(uint8* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.isPlugin(out, root, address, length);
}

// The lock covers the lookup, not the later use of the pointer. After the return another thread
// may call removePluginFast, so callers must agree on how long the plugin stays attached and
// alive.
uint32 LockingField::getPluginFast(ILinkPlugin** out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPluginFast(out, root, fast, depth);
}

uint32 LockingField::getPlugin(ILinkPlugin** out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPlugin(out, root, address, length);
}

// Gives the count that a loop over getRootIdentifier needs. Each step of such a loop locks afresh,
// so roots may be added or destroyed while it runs, and the status of each step must be checked.
uint32 LockingField::getRootNum(uint32* out) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getRootNum(out);
}

// No size is passed for out, so the caller must provide room for the longest identifier the engine
// can write.
uint32 LockingField::getRootIdentifier(char* out, uint32 index) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getRootIdentifier(out, index);
}

// Delivers both counts under one lock, so they describe the same state. Fetched one after the
// other with getColAddrNum and getPrmAddrNum, they could come from before and after a rebuild.
uint32 LockingField::getNodeAddrNum(uint32* collections, uint32* parameters, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeAddrNum(collections, parameters, root);
}

uint32 LockingField::getColAddrNum(uint32* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getColAddrNum(out, root);
}

uint32 LockingField::getPrmAddrNum(uint32* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmAddrNum(out, root);
}

// out has no size parameter here, nor in getDescVersion and getUuid, so the required room has to
// be known beforehand.
uint32 LockingField::getDescName(char* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getDescName(out, root);
}

uint32 LockingField::getDescVersion(char* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getDescVersion(out, root);
}

uint32 LockingField::getDepth(uint32* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getDepth(out, root);
}

uint32 LockingField::getUuid(char* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getUuid(out, root);
}

// There is no output pointer, so the comparison is reported through the return value, possibly
// together with errors. Look up the engine's result codes before using it as a yes or no.
uint32 LockingField::isSameUuid(void const* blob, uint32 size, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.isSameUuid(blob, size, root);
}

uint32 LockingField::getPrmNum(uint32* out, char const* root) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmNum(out, root);
}

// An upper bound for the root, so one buffer can serve for many conversions; getStrAddrSize
// measures a single address instead. The bound is for the structure at the time of the call.
uint32 LockingField::getStrAddrMaxSize(uint32* out, char const* root, uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getStrAddrMaxSize(out, root, withRootName);
}

// Measures one node given by its index path. It must be asked with the same withRootName as the
// conversion that follows, or the buffer may not match the text.
uint32 LockingField::getStrAddrSize(uint32* out, char const* root, uint32 const* fast, uint32 depth,
                                    uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getStrAddrSize(out, root, fast, depth, withRootName);
}

// Has no clear switch, unlike the other flag queries for a subscriber, so a caller cannot ask for
// the flag to be reset through this call.
uint32 LockingField::getTransactionDirty(uint8* out, char const* root, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getTransactionDirty(out, root, subscriberId);
}

// First half of a two-step export: ask for the size, provide a buffer, then call exportDataFast.
// The steps lock separately and the structure may change between them, which is why the export is
// told the real bufferSize again.
uint32 LockingField::getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                           uint8 wholeLastLevel) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getExportDataSizeFast(size, root, fast, depth, wholeLastLevel);
}

// Use the same channel vectors and the same rangesOnAllLevels as in the export that follows, since
// the size is worked out for exactly this selection.
uint32 LockingField::getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                            uint32 const* firstChannels, uint32 const* lastChannels,
                                            uint32 depth, uint8 rangesOnAllLevels) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getExportArraySizeFast(size, root, fast, firstChannels, lastChannels, depth,
                                           rangesOnAllLevels);
}

// Needs no channels, in contrast to exportData: the size of an element does not depend on which
// element of an array is chosen.
uint32 LockingField::getExportDataSize(uint32* size, char const* root, char const* address, uint32 length,
                                       uint8 wholeLastLevel) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getExportDataSize(size, root, address, length, wholeLastLevel);
}

uint32 LockingField::getExportArraySize(uint32* size, char const* root, char const* address, uint32 length,
                                        uint32 const* firstChannels, uint32 const* lastChannels,
                                        uint32 channelCount, uint8 rangesOnAllLevels) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getExportArraySize(size, root, address, length, firstChannels, lastChannels, channelCount,
                                       rangesOnAllLevels);
}

// Values are read and flags cleared in one locked engine call. With separate calls a change
// arriving after the read could have its flag cleared without ever being exported. clearDirty and
// clearImport are two independent switches.
uint32 LockingField::exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                    uint32 const* fast, uint32 const* channels, uint32 depth,
                                    uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder,
                                    uint32 subscriberId, uint8 clearImport, uint8* factorsOut) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.exportDataFast(buffer, written, bufferSize, root, fast, channels, depth, wholeLastLevel,
                                   clearDirty, byteOrder, subscriberId, clearImport, factorsOut);
}

// The range can cover many elements, so factorsOut comes with factorsCount here. exportDataFast
// has no such count, so its caller must know how many factors to expect.
uint32 LockingField::exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                     uint32 const* fast, uint32 const* firstChannels,
                                     uint32 const* lastChannels, uint32 depth, uint8 rangesOnAllLevels,
                                     uint8 clearDirty, uint8 byteOrder, uint32 subscriberId,
                                     uint8 clearImport, uint8* factorsOut, uint32 factorsCount) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.exportArrayFast(buffer, written, bufferSize, root, fast, firstChannels, lastChannels,
                                    depth, rangesOnAllLevels, clearDirty, byteOrder, subscriberId,
                                    clearImport, factorsOut, factorsCount);
}

// Check the return value before using buffer or written; this level sets neither of them itself
// when the engine refuses the request.
uint32 LockingField::exportData(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                char const* address, uint32 length, uint32 const* channels,
                                uint32 channelCount, uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder,
                                uint32 subscriberId, uint8 clearImport, uint8* factorsOut) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.exportData(buffer, written, bufferSize, root, address, length, channels, channelCount,
                               wholeLastLevel, clearDirty, byteOrder, subscriberId, clearImport, factorsOut);
}

// The longest argument list of the export calls. clearDirty, byteOrder and clearImport are all
// uint8 and subscriberId stands between them, so keep the order when editing.
uint32 LockingField::exportArray(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                 char const* address, uint32 length, uint32 const* firstChannels,
                                 uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels,
                                 uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                                 uint8* factorsOut, uint32 factorsCount) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.exportArray(buffer, written, bufferSize, root, address, length, firstChannels,
                                lastChannels, channelCount, rangesOnAllLevels, clearDirty, byteOrder,
                                subscriberId, clearImport, factorsOut, factorsCount);
}

// Takes no root, in line with getDumpFast, so the size is for the dump as a whole and not for a
// part.
uint32 LockingField::getDumpSizeFast(uint32* size) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getDumpSizeFast(size);
}

// Has a clearDirty switch but no clearImport, so import flags cannot be reset from here. A buffer
// measured with getDumpSizeFast may be too small if roots were added since.
uint32 LockingField::getDumpFast(void* buffer, uint32* written, uint32 bufferSize, uint8 clearDirty,
                                 uint8 byteOrder, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getDumpFast(buffer, written, bufferSize, clearDirty, byteOrder, subscriberId);
}

// Value and factor come from the same locked call and therefore belong together. With clear set,
// the change flag is dropped for this subscriberId in that same call.
uint32 LockingField::getPrmFast(HVariant* value, uint8* factor, char const* root, uint32 const* fast,
                                uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getPrmFast(value, factor, root, fast, channels, depth, clear, subscriberId);
}

uint32 LockingField::getPrm(HVariant* value, uint8* factor, char const* root, char const* address,
                            uint32 length, uint32 const* channels, uint32 channelCount, uint8 clear,
                            uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getPrm(value, factor, root, address, length, channels, channelCount, clear, subscriberId);
}

// count is the only size that goes with factors, so that buffer must hold at least count entries.
// The range itself is given by the two channel vectors.
uint32 LockingField::getPrmArrayFast(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                                     uint32 const* fast, uint32 const* firstChannels,
                                     uint32 const* lastChannels, uint32 depth, uint8 clear,
                                     uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getPrmArrayFast(values, factors, count, root, fast, firstChannels, lastChannels, depth,
                                    clear, subscriberId);
}

uint32 LockingField::getPrmArray(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                                 char const* address, uint32 length, uint32 const* firstChannels,
                                 uint32 const* lastChannels, uint32 channelCount, uint8 clear,
                                 uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getPrmArray(values, factors, count, root, address, length, firstChannels, lastChannels,
                                channelCount, clear, subscriberId);
}

// Reads values and their change flags together. Calling getPrmArrayFast and then isChangedFast
// would allow a change in between, so that a flag could refer to a newer value than the one
// returned.
uint32 LockingField::getPrmAndDirtyArrayFast(HVariantArray* values, uint8* factors, uint32 count,
                                             uint8* dirty, char const* root, uint32 const* fast,
                                             uint32 const* firstChannels, uint32 const* lastChannels,
                                             uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getPrmAndDirtyArrayFast(values, factors, count, dirty, root, fast, firstChannels,
                                            lastChannels, depth, clear, subscriberId);
}

// count is the single size for both factors and dirty, so neither buffer may be shorter than that.
uint32 LockingField::getPrmAndDirtyArray(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                         char const* root, char const* address, uint32 length,
                                         uint32 const* firstChannels, uint32 const* lastChannels,
                                         uint32 channelCount, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getPrmAndDirtyArray(values, factors, count, dirty, root, address, length, firstChannels,
                                        lastChannels, channelCount, clear, subscriberId);
}

// Finds a changed parameter below the given node and returns its path together with its value, so
// no second call is needed that might already see another value. capacity is shared by fastOut and
// channelsOut.
uint32 LockingField::getChangedPrmAddrFast(HVariant* value, uint8* factor, uint32* fastOut,
                                           uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                           char const* root, uint32 const* fast, uint32 const* channels,
                                           uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getChangedPrmAddrFast(value, factor, fastOut, channelsOut, depthOut, capacity, root, fast,
                                          channels, depth, clear, subscriberId);
}

// Overload without value and factor, for callers that just want the location. A value fetched
// later with getPrmFast is the one valid at that later time.
uint32 LockingField::getChangedPrmAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                           uint32 capacity, char const* root, uint32 const* fast,
                                           uint32 const* channels, uint32 depth, uint8 clear,
                                           uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getChangedPrmAddrFast(fastOut, channelsOut, depthOut, capacity, root, fast, channels,
                                          depth, clear, subscriberId);
}

// Text and channels have separate limits, addressSize and capacity. address and length say where
// to search, while addressOut receives what was found.
uint32 LockingField::getChangedPrmAddr(HVariant* value, uint8* factor, char* addressOut, uint32 addressSize,
                                       uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                       char const* root, char const* address, uint32 length,
                                       uint32 const* channels, uint32 channelCount, uint8 clear,
                                       uint32 subscriberId, uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getChangedPrmAddr(value, factor, addressOut, addressSize, channelsOut, depthOut, capacity,
                                      root, address, length, channels, channelCount, clear, subscriberId,
                                      withRootName);
}

uint32 LockingField::getChangedPrmAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                       uint32* depthOut, uint32 capacity, char const* root,
                                       char const* address, uint32 length, uint32 const* channels,
                                       uint32 channelCount, uint8 clear, uint32 subscriberId,
                                       uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getChangedPrmAddr(addressOut, addressSize, channelsOut, depthOut, capacity, root, address,
                                      length, channels, channelCount, clear, subscriberId, withRootName);
}

// Returns channels and a depth but no path: the node is already fixed by fast, so only the element
// within it remains to be reported.
uint32 LockingField::getChangedPrmChFast(HVariant* value, uint8* factor, uint32* channelsOut,
                                         uint32* depthOut, uint32 capacity, char const* root,
                                         uint32 const* fast, uint32 const* channels, uint32 depth,
                                         uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getChangedPrmChFast(value, factor, channelsOut, depthOut, capacity, root, fast, channels,
                                        depth, clear, subscriberId);
}

uint32 LockingField::getChangedPrmChFast(uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                         char const* root, uint32 const* fast, uint32 const* channels,
                                         uint32 depth, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getChangedPrmChFast(channelsOut, depthOut, capacity, root, fast, channels, depth, clear,
                                        subscriberId);
}

uint32 LockingField::getChangedPrmCh(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                                     uint32 capacity, char const* root, char const* address, uint32 length,
                                     uint32 const* channels, uint32 channelCount, uint8 clear,
                                     uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getChangedPrmCh(value, factor, channelsOut, depthOut, capacity, root, address, length,
                                    channels, channelCount, clear, subscriberId);
}

uint32 LockingField::getChangedPrmCh(uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                                     char const* address, uint32 length, uint32 const* channels,
                                     uint32 channelCount, uint8 clear, uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getChangedPrmCh(channelsOut, depthOut, capacity, root, address, length, channels,
                                    channelCount, clear, subscriberId);
}

// Works like the search for changed parameters but yields a collection, so there is no variant
// that also returns a value.
uint32 LockingField::getImportedCollectionAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                                   uint32 capacity, char const* root, uint32 const* fast,
                                                   uint32 const* channels, uint32 depth, uint8 clear,
                                                   uint32 subscriberId) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getImportedCollectionAddrFast(fastOut, channelsOut, depthOut, capacity, root, fast,
                                                  channels, depth, clear, subscriberId);
}

uint32 LockingField::getImportedCollectionAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                               uint32* depthOut, uint32 capacity, char const* root,
                                               char const* address, uint32 length, uint32 const* channels,
                                               uint32 channelCount, uint8 clear, uint32 subscriberId,
                                               uint8 withRootName) {
    MutexLock const lock(m_mutex, kLockRead);
    return m_engine.getImportedCollectionAddr(addressOut, addressSize, channelsOut, depthOut, capacity, root,
                                              address, length, channels, channelCount, clear, subscriberId,
                                              withRootName);
}

// Gives the bound for walking the children of a node. The bound is valid for the structure during
// this call; a rebuild can make it too high or too low.
uint32 LockingField::getNumOfChildNodesFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNumOfChildNodesFast(out, root, fast, depth);
}

uint32 LockingField::getNumOfChildNodes(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNumOfChildNodes(out, root, address, length);
}

// Names the node that the path leads to. The string-address counterpart is getChildNodeName, which
// works differently: it takes the address of the parent plus a child index.
uint32 LockingField::getNodeNameFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeNameFast(out, root, fast, depth);
}

// childIndex picks a child of the node at address. The parent lookup and the child lookup share
// one lock, so the index is applied to the same structure that the address was resolved in.
uint32 LockingField::getChildNodeName(char* out, char const* root, char const* address, uint32 length,
                                      uint32 childIndex) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getChildNodeName(out, root, address, length, childIndex);
}

uint32 LockingField::getNodeArraySizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeArraySizeFast(out, root, fast, depth);
}

uint32 LockingField::getNodeArraySize(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeArraySize(out, root, address, length);
}

// The category is written as one byte, whereas the neighbouring counts and sizes use uint32, so a
// uint32 variable cannot be passed by its address here.
uint32 LockingField::getNodeCategoryFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeCategoryFast(out, root, fast, depth);
}

uint32 LockingField::getNodeCategory(uint8* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeCategory(out, root, address, length);
}

uint32 LockingField::getNodePrmNumFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodePrmNumFast(out, root, fast, depth);
}

uint32 LockingField::getNodePrmNum(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodePrmNum(out, root, address, length);
}

uint32 LockingField::getNodeDirtyBitNumFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeDirtyBitNumFast(out, root, fast, depth);
}

uint32 LockingField::getNodeDirtyBitNum(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeDirtyBitNum(out, root, address, length);
}

uint32 LockingField::getNodeDataSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeDataSizeFast(out, root, fast, depth);
}

uint32 LockingField::getNodeDataSize(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeDataSize(out, root, address, length);
}

// depth stands before fast, unlike in the other Fast methods, and the engine call keeps that
// order. channelMaxima has no capacity, so it must have room for every level of the node.
uint32 LockingField::getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                                     uint32* channelMaxima, uint32* levels, char const* root, uint32 depth,
                                     uint32 const* fast) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeInfoFast(category, type, dataSize, arraySize, channelMaxima, levels, root, depth,
                                    fast);
}

// Collects several properties under one lock, so they fit together. Separate calls for category,
// type and sizes might each see a different state of a structure that is being rebuilt.
uint32 LockingField::getNodeInfo(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                                 uint32* channelMaxima, uint32* levels, char const* root, char const* address,
                                 uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getNodeInfo(category, type, dataSize, arraySize, channelMaxima, levels, root, address,
                                length);
}

// Fills a whole T_PRM_ATTRIB in one call. Prefer it to a series of single getters when the
// attributes have to agree with each other, since each getter takes the lock for itself.
uint32 LockingField::getPrmAttribFast(T_PRM_ATTRIB* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmAttribFast(out, root, fast, depth);
}

uint32 LockingField::getPrmAttrib(T_PRM_ATTRIB* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmAttrib(out, root, address, length);
}

// Knowing the type first helps with the getters below, which deliver their results in an HVariant.
uint32 LockingField::getPrmTypeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmTypeFast(out, root, fast, depth);
}

uint32 LockingField::getPrmType(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmType(out, root, address, length);
}

uint32 LockingField::getPrmMinFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmMinFast(out, root, fast, depth);
}

uint32 LockingField::getPrmMin(HVariant* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmMin(out, root, address, length);
}

uint32 LockingField::getPrmMaxFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmMaxFast(out, root, fast, depth);
}

uint32 LockingField::getPrmMax(HVariant* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmMax(out, root, address, length);
}

// The default is the one attribute here that takes channels: it is asked for per element, whereas
// minimum, maximum, step and nominal value are asked for per parameter.
uint32 LockingField::getPrmDefFast(HVariant* out, char const* root, uint32 const* fast,
                                   uint32 const* channels, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmDefFast(out, root, fast, channels, depth);
}

uint32 LockingField::getPrmDef(HVariant* out, char const* root, char const* address, uint32 length,
                               uint32 const* channels, uint32 channelCount) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmDef(out, root, address, length, channels, channelCount);
}

uint32 LockingField::getPrmStepFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmStepFast(out, root, fast, depth);
}

uint32 LockingField::getPrmStep(HVariant* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmStep(out, root, address, length);
}

uint32 LockingField::getPrmNominalFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmNominalFast(out, root, fast, depth);
}

uint32 LockingField::getPrmNominal(HVariant* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmNominal(out, root, address, length);
}

// Asks for the room needed before getPrmUnitFast, which has no size parameter for its buffer. The
// two calls lock separately, so the answer should not be kept across a rebuild.
uint32 LockingField::getPrmUnitSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmUnitSizeFast(out, root, fast, depth);
}

uint32 LockingField::getPrmUnitSize(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmUnitSize(out, root, address, length);
}

// out must already be large enough, as the engine is not told its size. The return value is a
// status, not the number of characters.
uint32 LockingField::getPrmUnitFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmUnitFast(out, root, fast, depth);
}

uint32 LockingField::getPrmUnit(char* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmUnit(out, root, address, length);
}

uint32 LockingField::getPrmScalingFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmScalingFast(out, root, fast, depth);
}

uint32 LockingField::getPrmScaling(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmScaling(out, root, address, length);
}

uint32 LockingField::getPrmKindFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmKindFast(out, root, fast, depth);
}

uint32 LockingField::getPrmKind(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmKind(out, root, address, length);
}

// Same two-step use as with the unit text: the size is fetched here, and the text itself through
// getPrmNameFormatFast into a buffer of the caller.
uint32 LockingField::getPrmNameFormatSizeFast(uint32* out, char const* root, uint32 const* fast,
                                              uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmNameFormatSizeFast(out, root, fast, depth);
}

uint32 LockingField::getPrmNameFormatSize(uint32* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmNameFormatSize(out, root, address, length);
}

uint32 LockingField::getPrmNameFormatFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmNameFormatFast(out, root, fast, depth);
}

uint32 LockingField::getPrmNameFormat(char* out, char const* root, char const* address, uint32 length) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.getPrmNameFormat(out, root, address, length);
}

// Fills the descriptor that addRoot, jointRoot, recoveryRoot and copyDstPrm accept. The lock is
// gone once it is filled, so the source root must not be destroyed while another field still works
// with it.
uint32 LockingField::shareRootFast(sharedRootInfo* out, char const* root, uint32 const* fast,
                                   uint32 const* channels, uint32 depth) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.shareRootFast(out, root, fast, channels, depth);
}

uint32 LockingField::shareRoot(sharedRootInfo* out, char const* root, char const* address, uint32 length,
                               uint32 const* channels, uint32 channelCount) {
    MutexLock const lock(m_mutex, kLockControl);
    return m_engine.shareRoot(out, root, address, length, channels, channelCount);
}

// The linker is attached per root and passed on as a raw pointer that this layer does not own. The
// write lock keeps it from being exchanged in the middle of a set call on the same field.
uint32 LockingField::setChannelLinker(char const* root, IChannelLinker* linker) {
    MutexLock const lock(m_mutex, kLockWrite);
    return m_engine.setChannelLinker(root, linker);
}
} // namespace MMS
