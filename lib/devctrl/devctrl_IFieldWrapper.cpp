/*
 * Forwards field operations to the facade that m_facade points to, and answers kFail for those it
 * does not pass on, such as building, adding roots and handling plugins. A forwarding method tests
 * m_facade first: with a null pointer the uint32 operations give kFail, apart from two that give
 * 0, and the two interface getters give null. Otherwise the facade's result goes back unchanged.
 * An unnamed parameter of a forwarding method is accepted and dropped, because the facade call has
 * no place for it. The facade must stay alive, and m_facade unchanged, until a running call
 * returns.
 */
#include "devctrl_IFieldWrapper.h"

#include "devctrl_IFacade.h"

namespace DeviceControl {

namespace {
// Has just the top bit set, 2,147,483,648 as an unsigned number. A caller cannot tell from it
// whether the facade was null or the operation is one the wrapper refuses.
constexpr uint32 kFail = 0x80000000u;
} // namespace

// The result can be null, which is how this getter reports that there is no facade, since a
// pointer cannot carry kFail.
MMS::IEventFlagTrigger* IFieldWrapper::getEventTrigger() {
    return m_facade == nullptr ? nullptr : m_facade->getEventTrigger();
}

// Hands out the mutex without locking it. The forwards in this file do not lock it either, so
// holding it across several calls is up to the caller.
MMS::IMutex* IFieldWrapper::getMutex() {
    return m_facade == nullptr ? nullptr : m_facade->getMutex();
}

// Without a facade out keeps its old contents, so look at the result before reading the status
// byte.
uint32 IFieldWrapper::getStatus(uint8* out) {
    return m_facade == nullptr ? kFail : m_facade->getStatus(out);
}

uint32 IFieldWrapper::getRootStatus(char const* root, uint8* out) {
    return m_facade == nullptr ? kFail : m_facade->getRootStatus(root, out);
}

// Building is refused without looking at m_facade, so a wrapper that has a facade answers kFail
// too. linkBuild and finishBuild do the same, so no step of a build can be carried out through
// this class.
uint32 IFieldWrapper::startBuild() {
    return kFail;
}

uint32 IFieldWrapper::linkBuild(uint8) {
    return kFail;
}

uint32 IFieldWrapper::finishBuild(uint8) {
    return kFail;
}

// None of the arguments is looked at, so valid and invalid names or numbers give the same kFail
// and no root comes into being.
uint32 IFieldWrapper::createRoot(char const*, char const*, uint32, uint32, uint32) {
    return kFail;
}

// The shared root information is neither read nor kept, so the caller may release it right after
// the call. The same goes for jointRoot and recoveryRoot.
uint32 IFieldWrapper::addRoot(char const*, MMS::sharedRootInfo const&) {
    return kFail;
}

uint32 IFieldWrapper::jointRoot(char const*, MMS::sharedRootInfo const&, uint8) {
    return kFail;
}

uint32 IFieldWrapper::recoveryRoot(char const*, MMS::sharedRootInfo const&, uint8) {
    return kFail;
}

// Removal is refused just as creation is, so a client cannot change through the root operations
// here which roots exist.
uint32 IFieldWrapper::destroyRoot(char const*) {
    return kFail;
}

// Gives 0 and not kFail without a facade because the return value is a count: 0x80000000 would
// read as more than two billion builds.
uint32 IFieldWrapper::getBuildCount() {
    return m_facade == nullptr ? 0 : m_facade->getBuildCount();
}

// Gives 0 without a facade because the return value is a flag, and kFail, being nonzero, would
// look like a set one. The middle uint32 is dropped, so root and clear become neighbours in the
// facade call.
uint32 IFieldWrapper::getRootAdditionFlag(char const* root, uint32, uint8 clear) {
    return m_facade == nullptr ? 0 : m_facade->getRootAdditionFlag(root, clear);
}

// The second argument stops here and the later ones move up: subscribe(0, 7, 2, true) reaches the
// facade as subscribe(0, 2, true), so 2 is the dirty area count and the 7 has no effect.
uint32 IFieldWrapper::subscribe(uint32 ignoreMask, uint32, uint32 dirtyAreaCount, bool raiseAll) {
    return m_facade == nullptr ? kFail : m_facade->subscribe(ignoreMask, dirtyAreaCount, raiseAll);
}

// The argument has no effect: unsubscribe(3) and unsubscribe(9) both become the facade's
// unsubscribe(), which ends the facade's own subscription.
uint32 IFieldWrapper::unsubscribe(uint32) {
    return m_facade == nullptr ? kFail : m_facade->unsubscribe();
}

// The table pointer goes on as it is; the wrapper keeps no copy of it and does not take over its
// ownership.
uint32 IFieldWrapper::attachOrderedNotify(char const* root, OrderedNotify::ISetOrderedNotify* table) {
    return m_facade == nullptr ? kFail : m_facade->attachOrderedNotify(root, table);
}

// The description name is read-only here: getDescName is forwarded, this setter is not.
uint32 IFieldWrapper::setDescName(char const*, char const*) {
    return kFail;
}

// The version is refused in both directions, since getDescVersion answers kFail as well.
uint32 IFieldWrapper::setDescVersion(char const*, char const*) {
    return kFail;
}

// Nothing is written through the first pointer, so a caller must not go on with the value behind
// it after this kFail.
uint32 IFieldWrapper::addCollectionFast(uint32*, char const*, uint32 const*, uint32, char const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::addCollection(uint32*, char const*, char const*, uint32, char const*, uint32) {
    return kFail;
}

// The HVariant pointers are not followed, so null among them makes no difference to the outcome.
// addPrm, the form with a text address, behaves alike.
uint32 IFieldWrapper::addPrmFast(uint32*, char const*, uint32 const*, uint32, char const*, uint32, uint32,
                                 HVariant const*, HVariant const*, HVariant const*, HVariant const*,
                                 HVariant const*, char const*, uint32, uint32, uint32, char const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::addPrm(uint32*, char const*, char const*, uint32, char const*, uint32, uint32,
                             HVariant const*, HVariant const*, HVariant const*, HVariant const*,
                             HVariant const*, char const*, uint32, uint32, uint32, char const*, uint32) {
    return kFail;
}

// Deleting is refused in both address forms, for collections and for parameters, so a client
// cannot use these calls to shrink the structure under a root.
uint32 IFieldWrapper::delCollectionFast(char const*, uint32 const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::delCollection(char const*, char const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::delPrmFast(char const*, uint32 const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::delPrm(char const*, char const*, uint32) {
    return kFail;
}

// The other field is not touched, so it may even be null without changing the answer.
uint32 IFieldWrapper::copyPrm(char const*, MMS::IField*, char const*, uint8, uint32, uint32, uint8, uint8,
                              uint32) {
    return kFail;
}

// Overload without a second field, told apart from the one above by its second parameter and
// refused in the same way.
uint32 IFieldWrapper::copyPrm(char const*, char const*, uint8, uint32, uint32, uint8, uint8, uint32) {
    return kFail;
}

// Without a facade neither fastOut nor depthOut is written. Check the result before passing them
// to a Fast method, or that method would work on whatever the caller's variables held before.
uint32 IFieldWrapper::cnvStrToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                                       char const* address, uint32 length) {
    return m_facade == nullptr
               ? kFail
               : m_facade->cnvStrToFastAddr(fastOut, depthOut, capacity, root, address, length);
}

// The trailing uint8 is dropped because the facade settles the root-name choice itself, so passing
// 0 or 1 gives the same text.
uint32 IFieldWrapper::cnvFastToStrAddr(char* out, uint32 outSize, char const* root, uint32 const* fast,
                                       uint32 depth, uint8) {
    return m_facade == nullptr ? kFail : m_facade->cnvFastToStrAddr(out, outSize, root, fast, depth);
}

// The arguments match the facade's one for one. scalarIndex is not range-checked here; what counts
// as a valid index is for the facade to decide.
uint32 IFieldWrapper::cnvScalarToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity,
                                          char const* root, uint32 scalarIndex) {
    return m_facade == nullptr
               ? kFail
               : m_facade->cnvScalarToFastAddr(fastOut, depthOut, capacity, root, scalarIndex);
}

// Turns the result of cnvScalarToFastAddr back into a single number; depth has to be the one that
// came with the fast array.
uint32 IFieldWrapper::cnvFastToScalarAddr(uint32* scalarOut, char const* root, uint32 const* fast,
                                          uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->cnvFastToScalarAddr(scalarOut, root, fast, depth);
}

// The wrapper does not compare capacity with the two arrays it covers, so the caller must see to
// it that fastOut and channelsOut both have that much room.
uint32 IFieldWrapper::cnvPrmIndexToFastAddr(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                            uint32 capacity, char const* root, uint32 parameterIndex) {
    return m_facade == nullptr ? kFail
                               : m_facade->cnvPrmIndexToFastAddr(fastOut, channelsOut, depthOut, capacity,
                                                                 root, parameterIndex);
}

// As in cnvFastToStrAddr, the last uint8 has no influence on the text. outSize and capacity have
// the same type, so their places in the call must be kept.
uint32 IFieldWrapper::cnvPrmIndexToStrAddr(char* out, uint32 outSize, uint32* channelsOut, uint32* depthOut,
                                           uint32 capacity, char const* root, uint32 parameterIndex, uint8) {
    return m_facade == nullptr ? kFail
                               : m_facade->cnvPrmIndexToStrAddr(out, outSize, channelsOut, depthOut, capacity,
                                                                root, parameterIndex);
}

// The argument is ignored and the facade uses its own subscriber id, so a client cannot exchange
// the area of another subscriber by passing a different number.
uint32 IFieldWrapper::exchangeSettingDirtyArea(uint32) {
    return m_facade == nullptr ? kFail : m_facade->exchangeSettingDirtyArea();
}

// The same rule holds on the getting side. This is a facade call of its own, independent of the
// one for the setting side.
uint32 IFieldWrapper::exchangeGettingDirtyArea(uint32) {
    return m_facade == nullptr ? kFail : m_facade->exchangeGettingDirtyArea();
}

// Two arguments stop here: the unnamed uint32 between option and checker, and the ExternalSetArg
// pointer at the end. The values given for them cannot influence the import, and checker follows
// option directly in the facade call.
uint32 IFieldWrapper::importDataUsingMuchMemoryFast(void const* blob, uint32 size, void const* filter,
                                                    uint32 filterSize, char const* root, uint32 const* fast,
                                                    uint32 const* channels, uint32 depth, uint8 factor,
                                                    uint8 notifySetter, uint8 option, uint32,
                                                    MMS::ISetChecker const* checker, uint32 notifyMode,
                                                    MMS::ExternalSetArg const*) {
    return m_facade == nullptr
               ? kFail
               : m_facade->importDataUsingMuchMemoryFast(blob, size, filter, filterSize, root, fast, channels,
                                                         depth, factor, notifySetter, option, checker,
                                                         notifyMode);
}

// The text form drops the same two arguments as the Fast form. length must stay with address and
// channelCount with channels, as both are plain uint32 and a mix-up would compile.
uint32 IFieldWrapper::importDataUsingMuchMemory(void const* blob, uint32 size, void const* filter,
                                                uint32 filterSize, char const* root, char const* address,
                                                uint32 length, uint32 const* channels, uint32 channelCount,
                                                uint8 factor, uint8 notifySetter, uint8 option, uint32,
                                                MMS::ISetChecker const* checker, uint32 notifyMode,
                                                MMS::ExternalSetArg const*) {
    return m_facade == nullptr
               ? kFail
               : m_facade->importDataUsingMuchMemory(blob, size, filter, filterSize, root, address, length,
                                                     channels, channelCount, factor, notifySetter, option,
                                                     checker, notifyMode);
}

// The wrapper makes no copy of blob, so whatever the facade writes into it shows up in the
// caller's buffer.
uint32 IFieldWrapper::importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize,
                                     char const* root, uint32 const* fast, uint32 const* channels,
                                     uint32 depth, uint8 factor, uint8 notifySetter, uint8 option, uint32,
                                     MMS::ISetChecker const* checker, uint32 notifyMode,
                                     MMS::ExternalSetArg const*) {
    return m_facade == nullptr
               ? kFail
               : m_facade->importDataFast(blob, size, filter, filterSize, root, fast, channels, depth, factor,
                                          notifySetter, option, checker, notifyMode);
}

// Sixteen parameters come in and fourteen go on; the unnamed uint32 and the ExternalSetArg pointer
// are the difference. blob is again the caller's own buffer.
uint32 IFieldWrapper::importData(void* blob, uint32 size, void const* filter, uint32 filterSize,
                                 char const* root, char const* address, uint32 length, uint32 const* channels,
                                 uint32 channelCount, uint8 factor, uint8 notifySetter, uint8 option, uint32,
                                 MMS::ISetChecker const* checker, uint32 notifyMode,
                                 MMS::ExternalSetArg const*) {
    return m_facade == nullptr
               ? kFail
               : m_facade->importData(blob, size, filter, filterSize, root, address, length, channels,
                                      channelCount, factor, notifySetter, option, checker, notifyMode);
}

// size and filterSize each describe the pointer just before them. The facade receives both pairs
// as given, without a check for null or zero here.
uint32 IFieldWrapper::setDumpUsingMuchMemoryFast(void const* dump, uint32 size, void const* filterDump,
                                                 uint32 filterSize, uint8 factor, uint8 notifySetter,
                                                 uint8 option, uint32, MMS::ISetChecker const* checker,
                                                 uint32 notifyMode, MMS::ExternalSetArg const*) {
    return m_facade == nullptr
               ? kFail
               : m_facade->setDumpUsingMuchMemoryFast(dump, size, filterDump, filterSize, factor,
                                                      notifySetter, option, checker, notifyMode);
}

// As with importDataFast, the caller's own writable buffer is passed on, so do not expect the dump
// to be unchanged afterwards.
uint32 IFieldWrapper::setDumpFast(void* dump, uint32 size, void const* filterDump, uint32 filterSize,
                                  uint8 factor, uint8 notifySetter, uint8 option, uint32,
                                  MMS::ISetChecker const* checker, uint32 notifyMode,
                                  MMS::ExternalSetArg const*) {
    return m_facade == nullptr ? kFail
                               : m_facade->setDumpFast(dump, size, filterDump, filterSize, factor,
                                                       notifySetter, option, checker, notifyMode);
}

// checkMode is 16 bits wide and sits between two uint8 arguments. If it slid into a neighbouring
// place the call could still compile and cut the value down: 0x0100 would arrive as 0.
uint32 IFieldWrapper::setPrmFast(HVariant const& value, char const* root, uint32 const* fast,
                                 uint32 const* channels, uint32 depth, uint8 factor, uint8 notifySetter,
                                 uint16 checkMode, uint8 option, uint32, MMS::ISetChecker const* checker,
                                 uint32 notifyMode, MMS::ExternalSetArg const*) {
    return m_facade == nullptr ? kFail
                               : m_facade->setPrmFast(value, root, fast, channels, depth, factor,
                                                      notifySetter, checkMode, option, checker, notifyMode);
}

// value goes through by reference, so the wrapper itself makes no copy of the variant. Of fourteen
// parameters twelve go on, without the unnamed uint32 and the ExternalSetArg pointer.
uint32 IFieldWrapper::setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                             uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                             uint16 checkMode, uint8 option, uint32, MMS::ISetChecker const* checker,
                             uint32 notifyMode, MMS::ExternalSetArg const*) {
    return m_facade == nullptr
               ? kFail
               : m_facade->setPrm(value, root, address, length, channels, channelCount, factor, notifySetter,
                                  checkMode, option, checker, notifyMode);
}

// linkOption sits between checker and notifyMode here, which setPrmFast does not have. linkOption
// and notifyMode are both uint32, so the compiler would not notice if they changed places.
uint32 IFieldWrapper::setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                      uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                      uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode,
                                      uint8 option, uint32, MMS::ISetChecker const* checker,
                                      uint32 linkOption, uint32 notifyMode, MMS::ExternalSetArg const*) {
    return m_facade == nullptr ? kFail
                               : m_facade->setPrmArrayFast(values, root, fast, firstChannels, lastChannels,
                                                           depth, factor, repeat, notifySetter, checkMode,
                                                           option, checker, linkOption, notifyMode);
}

// channelCount covers firstChannels and lastChannels together, and the wrapper does not check that
// the first end lies below the last.
uint32 IFieldWrapper::setPrmArray(HVariantArray const& values, char const* root, char const* address,
                                  uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                                  uint32 channelCount, uint8 factor, uint8 repeat, uint8 notifySetter,
                                  uint16 checkMode, uint8 option, uint32, MMS::ISetChecker const* checker,
                                  uint32 linkOption, uint32 notifyMode, MMS::ExternalSetArg const*) {
    return m_facade == nullptr
               ? kFail
               : m_facade->setPrmArray(values, root, address, length, firstChannels, lastChannels,
                                       channelCount, factor, repeat, notifySetter, checkMode, option, checker,
                                       linkOption, notifyMode);
}

// factors is an array in place of the single factor of setPrmArrayFast. Its length is not known
// here, so the pointer is passed on unchecked and must stay valid until the call returns.
uint32 IFieldWrapper::setPrmAndFactorArrayFast(HVariantArray const& values, char const* root,
                                               uint32 const* fast, uint32 const* firstChannels,
                                               uint32 const* lastChannels, uint32 depth, uint8 const* factors,
                                               uint8 repeat, uint8 singleFactor, uint8 notifySetter,
                                               uint16 checkMode, uint8 option, uint32,
                                               MMS::ISetChecker const* checker, uint32 linkOption,
                                               uint32 notifyMode, MMS::ExternalSetArg const*) {
    return m_facade == nullptr
               ? kFail
               : m_facade->setPrmAndFactorArrayFast(values, root, fast, firstChannels, lastChannels, depth,
                                                    factors, repeat, singleFactor, notifySetter, checkMode,
                                                    option, checker, linkOption, notifyMode);
}

// Eighteen parameters come in and sixteen go on. When the facade's list changes, compare this call
// by position, because the run of uint8 arguments from repeat to notifySetter gives the compiler
// nothing to object to.
uint32 IFieldWrapper::setPrmAndFactorArray(HVariantArray const& values, char const* root, char const* address,
                                           uint32 length, uint32 const* firstChannels,
                                           uint32 const* lastChannels, uint32 channelCount,
                                           uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                           uint8 notifySetter, uint16 checkMode, uint8 option, uint32,
                                           MMS::ISetChecker const* checker, uint32 linkOption,
                                           uint32 notifyMode, MMS::ExternalSetArg const*) {
    return m_facade == nullptr
               ? kFail
               : m_facade->setPrmAndFactorArray(values, root, address, length, firstChannels, lastChannels,
                                                channelCount, factors, repeat, singleFactor, notifySetter,
                                                checkMode, option, checker, linkOption, notifyMode);
}

// Resetting at a node address is refused in both address forms. The way back to defaults that does
// get forwarded is setDefaultPrms, which takes a root and no address.
uint32 IFieldWrapper::resetPrmFast(char const*, uint32 const*, uint32 const*, uint32, uint8, uint8, uint8,
                                   uint32) {
    return kFail;
}

uint32 IFieldWrapper::resetPrm(char const*, char const*, uint32, uint32 const*, uint32, uint8, uint8, uint8,
                               uint32) {
    return kFail;
}

// The final uint32 is dropped. resetOption and notifySetter are both uint8, so their order has to
// match the facade's.
uint32 IFieldWrapper::setDefaultPrms(char const* root, uint8 resetOption, uint8 notifySetter, uint32) {
    return m_facade == nullptr ? kFail : m_facade->setDefaultPrms(root, resetOption, notifySetter);
}

// The variant pointer goes on as it is, so if the facade adjusts the value during the check, the
// caller's variant changes.
uint32 IFieldWrapper::checkPrmFast(HVariant* value, char const* root, uint32 const* fast, uint32 depth,
                                   uint16 checkMode) {
    return m_facade == nullptr ? kFail : m_facade->checkPrmFast(value, root, fast, depth, checkMode);
}

// Takes no channels, like the Fast form, so the check concerns the parameter as a whole and not
// one channel of it.
uint32 IFieldWrapper::checkPrm(HVariant* value, char const* root, char const* address, uint32 length,
                               uint16 checkMode) {
    return m_facade == nullptr ? kFail : m_facade->checkPrm(value, root, address, length, checkMode);
}

// The last uint32 is dropped, so both the question and a requested clear concern the facade's own
// subscriber, whichever id the caller passes.
uint32 IFieldWrapper::isChangedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                                    uint32 depth, uint8 clear, uint32) {
    return m_facade == nullptr ? kFail : m_facade->isChangedFast(out, root, fast, channels, depth, clear);
}

// Without a facade the answer is kFail with out unwritten. As kFail is nonzero, a caller that
// tests the return value like a truth value would take it for a change.
uint32 IFieldWrapper::isChanged(uint8* out, char const* root, char const* address, uint32 length,
                                uint32 const* channels, uint32 channelCount, uint8 clear, uint32) {
    return m_facade == nullptr
               ? kFail
               : m_facade->isChanged(out, root, address, length, channels, channelCount, clear);
}

// Works like isChangedFast but reaches a different facade method, so clear acts on the import
// question and not on the change question.
uint32 IFieldWrapper::isImportedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                                     uint32 depth, uint8 clear, uint32) {
    return m_facade == nullptr ? kFail : m_facade->isImportedFast(out, root, fast, channels, depth, clear);
}

// length belongs to address and channelCount to channels; the last uint32 is dropped as in the
// Fast form.
uint32 IFieldWrapper::isImported(uint8* out, char const* root, char const* address, uint32 length,
                                 uint32 const* channels, uint32 channelCount, uint8 clear, uint32) {
    return m_facade == nullptr
               ? kFail
               : m_facade->isImported(out, root, address, length, channels, channelCount, clear);
}

// The plugin pointer is neither stored nor used, so the object stays entirely the caller's after
// this kFail.
uint32 IFieldWrapper::appendPluginFast(MMS::ILinkPlugin*, char const*, uint32 const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::appendPlugin(MMS::ILinkPlugin*, char const*, char const*, uint32) {
    return kFail;
}

// Removal is refused like appending, whether or not a plugin exists at the address.
uint32 IFieldWrapper::removePluginFast(char const*, uint32 const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::removePlugin(char const*, char const*, uint32) {
    return kFail;
}

// The uint8 behind the first argument is not written, so kFail must not be read as the answer that
// there is no plugin.
uint32 IFieldWrapper::isPluginFast(uint8*, char const*, uint32 const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::isPlugin(uint8*, char const*, char const*, uint32) {
    return kFail;
}

// The caller's plugin pointer is not set to null. Test the result before following it, or an
// uninitialised pointer would be used.
uint32 IFieldWrapper::getPluginFast(MMS::ILinkPlugin**, char const*, uint32 const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::getPlugin(MMS::ILinkPlugin**, char const*, char const*, uint32) {
    return kFail;
}

// The number obtained here is the limit for the index of getRootIdentifier.
uint32 IFieldWrapper::getRootNum(uint32* out) {
    return m_facade == nullptr ? kFail : m_facade->getRootNum(out);
}

// index goes on without a range check, and no buffer size goes with out, so the caller has to
// provide enough room for the identifier.
uint32 IFieldWrapper::getRootIdentifier(char* out, uint32 index) {
    return m_facade == nullptr ? kFail : m_facade->getRootIdentifier(out, index);
}

// Address counts are refused here and in getColAddrNum and getPrmAddrNum, with the outputs left
// unwritten. getPrmNum and getDepth are the root figures that do get forwarded.
uint32 IFieldWrapper::getNodeAddrNum(uint32*, uint32*, char const*) {
    return kFail;
}

uint32 IFieldWrapper::getColAddrNum(uint32*, char const*) {
    return kFail;
}

uint32 IFieldWrapper::getPrmAddrNum(uint32*, char const*) {
    return kFail;
}

// out is passed on without a size, so its length must suit the name before the call is made.
// Without a facade the buffer keeps its old text.
uint32 IFieldWrapper::getDescName(char* out, char const* root) {
    return m_facade == nullptr ? kFail : m_facade->getDescName(out, root);
}

uint32 IFieldWrapper::getDescVersion(char*, char const*) {
    return kFail;
}

uint32 IFieldWrapper::getDepth(uint32* out, char const* root) {
    return m_facade == nullptr ? kFail : m_facade->getDepth(out, root);
}

// The buffer stays untouched, so it may hold no terminated string after the call; do not print it
// on kFail.
uint32 IFieldWrapper::getUuid(char*, char const*) {
    return kFail;
}

// Answers kFail for matching bytes too, so the result says nothing about whether the identifiers
// differ.
uint32 IFieldWrapper::isSameUuid(void const*, uint32, char const*) {
    return kFail;
}

uint32 IFieldWrapper::getPrmNum(uint32* out, char const* root) {
    return m_facade == nullptr ? kFail : m_facade->getPrmNum(out, root);
}

uint32 IFieldWrapper::getStrAddrMaxSize(uint32*, char const*, uint8) {
    return kFail;
}

uint32 IFieldWrapper::getStrAddrSize(uint32*, char const*, uint32 const*, uint32, uint8) {
    return kFail;
}

// Drops the trailing uint32, so the answer is for the facade's subscriber and not for an id the
// caller picks.
uint32 IFieldWrapper::getTransactionDirty(uint8* out, char const* root, uint32) {
    return m_facade == nullptr ? kFail : m_facade->getTransactionDirty(out, root);
}

// The sizing methods match the facade's parameters one for one, with nothing dropped. Without a
// facade size is not written, so allocating from it before testing the result would use a stale
// number.
uint32 IFieldWrapper::getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                            uint8 wholeLastLevel) {
    return m_facade == nullptr ? kFail
                               : m_facade->getExportDataSizeFast(size, root, fast, depth, wholeLastLevel);
}

// The ranges are passed on without a check. Keep the same arrays for exportArrayFast, so that the
// size and the export describe the same selection.
uint32 IFieldWrapper::getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                             uint32 const* firstChannels, uint32 const* lastChannels,
                                             uint32 depth, uint8 rangesOnAllLevels) {
    return m_facade == nullptr ? kFail
                               : m_facade->getExportArraySizeFast(size, root, fast, firstChannels,
                                                                  lastChannels, depth, rangesOnAllLevels);
}

// Text form of the size query for exportData; wholeLastLevel has to agree with the value passed to
// the export later.
uint32 IFieldWrapper::getExportDataSize(uint32* size, char const* root, char const* address, uint32 length,
                                        uint8 wholeLastLevel) {
    return m_facade == nullptr ? kFail
                               : m_facade->getExportDataSize(size, root, address, length, wholeLastLevel);
}

// firstChannels and lastChannels share channelCount, and rangesOnAllLevels should be the value
// that the following exportArray call will use.
uint32 IFieldWrapper::getExportArraySize(uint32* size, char const* root, char const* address, uint32 length,
                                         uint32 const* firstChannels, uint32 const* lastChannels,
                                         uint32 channelCount, uint8 rangesOnAllLevels) {
    return m_facade == nullptr ? kFail
                               : m_facade->getExportArraySize(size, root, address, length, firstChannels,
                                                              lastChannels, channelCount, rangesOnAllLevels);
}

// The unnamed uint32 sits between byteOrder and clearImport, so a caller passing 1, 7, 0 for these
// three has 1 and 0 reach the facade side by side.
uint32 IFieldWrapper::exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                     uint32 const* fast, uint32 const* channels, uint32 depth,
                                     uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder, uint32,
                                     uint8 clearImport, uint8* factorsOut) {
    return m_facade == nullptr
               ? kFail
               : m_facade->exportDataFast(buffer, written, bufferSize, root, fast, channels, depth,
                                          wholeLastLevel, clearDirty, byteOrder, clearImport, factorsOut);
}

// factorsCount goes on together with factorsOut; the pair must describe the same buffer, as the
// wrapper does not compare them with the ranges.
uint32 IFieldWrapper::exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                      uint32 const* fast, uint32 const* firstChannels,
                                      uint32 const* lastChannels, uint32 depth, uint8 rangesOnAllLevels,
                                      uint8 clearDirty, uint8 byteOrder, uint32, uint8 clearImport,
                                      uint8* factorsOut, uint32 factorsCount) {
    return m_facade == nullptr
               ? kFail
               : m_facade->exportArrayFast(buffer, written, bufferSize, root, fast, firstChannels,
                                           lastChannels, depth, rangesOnAllLevels, clearDirty, byteOrder,
                                           clearImport, factorsOut, factorsCount);
}

// Three of the flags passed to the facade, wholeLastLevel, clearDirty and byteOrder, stand side by
// side as uint8 and clearImport joins them once the uint32 is gone. A wrong order among the four
// would compile.
uint32 IFieldWrapper::exportData(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                 char const* address, uint32 length, uint32 const* channels,
                                 uint32 channelCount, uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder,
                                 uint32, uint8 clearImport, uint8* factorsOut) {
    return m_facade == nullptr ? kFail
                               : m_facade->exportData(buffer, written, bufferSize, root, address, length,
                                                      channels, channelCount, wholeLastLevel, clearDirty,
                                                      byteOrder, clearImport, factorsOut);
}

// The last two arguments describe the factor buffer, while written and bufferSize describe the
// data buffer. written is not set when there is no facade.
uint32 IFieldWrapper::exportArray(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                  char const* address, uint32 length, uint32 const* firstChannels,
                                  uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels,
                                  uint8 clearDirty, uint8 byteOrder, uint32, uint8 clearImport,
                                  uint8* factorsOut, uint32 factorsCount) {
    return m_facade == nullptr
               ? kFail
               : m_facade->exportArray(buffer, written, bufferSize, root, address, length, firstChannels,
                                       lastChannels, channelCount, rangesOnAllLevels, clearDirty, byteOrder,
                                       clearImport, factorsOut, factorsCount);
}

// Gives the size to allocate for getDumpFast. After kFail the variable behind size still has its
// earlier value.
uint32 IFieldWrapper::getDumpSizeFast(uint32* size) {
    return m_facade == nullptr ? kFail : m_facade->getDumpSizeFast(size);
}

// The trailing uint32 is dropped. As written is not touched without a facade, test the result
// before taking it as the length of the dump.
uint32 IFieldWrapper::getDumpFast(void* buffer, uint32* written, uint32 bufferSize, uint8 clearDirty,
                                  uint8 byteOrder, uint32) {
    return m_facade == nullptr ? kFail
                               : m_facade->getDumpFast(buffer, written, bufferSize, clearDirty, byteOrder);
}

// value and factor stay as they were without a facade, so a default placed there beforehand
// survives the failed call.
uint32 IFieldWrapper::getPrmFast(HVariant* value, uint8* factor, char const* root, uint32 const* fast,
                                 uint32 const* channels, uint32 depth, uint8 clear, uint32) {
    return m_facade == nullptr ? kFail
                               : m_facade->getPrmFast(value, factor, root, fast, channels, depth, clear);
}

// Drops the trailing uint32, like the Fast form. channelCount replaces depth as the length of
// channels, because depth is not known from the text.
uint32 IFieldWrapper::getPrm(HVariant* value, uint8* factor, char const* root, char const* address,
                             uint32 length, uint32 const* channels, uint32 channelCount, uint8 clear,
                             uint32) {
    return m_facade == nullptr
               ? kFail
               : m_facade->getPrm(value, factor, root, address, length, channels, channelCount, clear);
}

// count is not checked against the channel range here. It must reflect the real room in factors,
// since it is what tells the facade how much the caller can take.
uint32 IFieldWrapper::getPrmArrayFast(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                                      uint32 const* fast, uint32 const* firstChannels,
                                      uint32 const* lastChannels, uint32 depth, uint8 clear, uint32) {
    return m_facade == nullptr ? kFail
                               : m_facade->getPrmArrayFast(values, factors, count, root, fast, firstChannels,
                                                           lastChannels, depth, clear);
}

// Three counts are passed on: count for the outputs, length for the address text and channelCount
// for both range arrays.
uint32 IFieldWrapper::getPrmArray(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                                  char const* address, uint32 length, uint32 const* firstChannels,
                                  uint32 const* lastChannels, uint32 channelCount, uint8 clear, uint32) {
    return m_facade == nullptr ? kFail
                               : m_facade->getPrmArray(values, factors, count, root, address, length,
                                                       firstChannels, lastChannels, channelCount, clear);
}

// factors and dirty have the same type and both depend on count, but count stands between them in
// the list. Swapping the two pointers would compile and exchange the results.
uint32 IFieldWrapper::getPrmAndDirtyArrayFast(HVariantArray* values, uint8* factors, uint32 count,
                                              uint8* dirty, char const* root, uint32 const* fast,
                                              uint32 const* firstChannels, uint32 const* lastChannels,
                                              uint32 depth, uint8 clear, uint32) {
    return m_facade == nullptr ? kFail
                               : m_facade->getPrmAndDirtyArrayFast(values, factors, count, dirty, root, fast,
                                                                   firstChannels, lastChannels, depth, clear);
}

// Values and dirty marks come from a single facade call, so a caller need not pair getPrmArray
// with separate isChanged queries.
uint32 IFieldWrapper::getPrmAndDirtyArray(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                          char const* root, char const* address, uint32 length,
                                          uint32 const* firstChannels, uint32 const* lastChannels,
                                          uint32 channelCount, uint8 clear, uint32) {
    return m_facade == nullptr
               ? kFail
               : m_facade->getPrmAndDirtyArray(values, factors, count, dirty, root, address, length,
                                               firstChannels, lastChannels, channelCount, clear);
}

// Passes eleven arguments, which selects the facade overload that also delivers value and factor.
// The trailing uint32 is dropped.
uint32 IFieldWrapper::getChangedPrmAddrFast(HVariant* value, uint8* factor, uint32* fastOut,
                                            uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                            char const* root, uint32 const* fast, uint32 const* channels,
                                            uint32 depth, uint8 clear, uint32) {
    return m_facade == nullptr
               ? kFail
               : m_facade->getChangedPrmAddrFast(value, factor, fastOut, channelsOut, depthOut, capacity,
                                                 root, fast, channels, depth, clear);
}

// Passes nine arguments and so reaches the overload without value and factor. Passing null for the
// two would be a different call, with whatever the facade makes of null.
uint32 IFieldWrapper::getChangedPrmAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                            uint32 capacity, char const* root, uint32 const* fast,
                                            uint32 const* channels, uint32 depth, uint8 clear, uint32) {
    return m_facade == nullptr ? kFail
                               : m_facade->getChangedPrmAddrFast(fastOut, channelsOut, depthOut, capacity,
                                                                 root, fast, channels, depth, clear);
}

// Two trailing arguments are dropped, the uint32 and the uint8, so a caller cannot use the latter
// to choose whether the root name appears in addressOut.
uint32 IFieldWrapper::getChangedPrmAddr(HVariant* value, uint8* factor, char* addressOut, uint32 addressSize,
                                        uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                        char const* root, char const* address, uint32 length,
                                        uint32 const* channels, uint32 channelCount, uint8 clear, uint32,
                                        uint8) {
    return m_facade == nullptr
               ? kFail
               : m_facade->getChangedPrmAddr(value, factor, addressOut, addressSize, channelsOut, depthOut,
                                             capacity, root, address, length, channels, channelCount, clear);
}

// Same as above without value and factor, eleven arguments instead of thirteen. addressSize limits
// the text and capacity the channels.
uint32 IFieldWrapper::getChangedPrmAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                        uint32* depthOut, uint32 capacity, char const* root,
                                        char const* address, uint32 length, uint32 const* channels,
                                        uint32 channelCount, uint8 clear, uint32, uint8) {
    return m_facade == nullptr
               ? kFail
               : m_facade->getChangedPrmAddr(addressOut, addressSize, channelsOut, depthOut, capacity, root,
                                             address, length, channels, channelCount, clear);
}

// There is no address output, so a caller has to take the node from its own fast argument and the
// channels from channelsOut.
uint32 IFieldWrapper::getChangedPrmChFast(HVariant* value, uint8* factor, uint32* channelsOut,
                                          uint32* depthOut, uint32 capacity, char const* root,
                                          uint32 const* fast, uint32 const* channels, uint32 depth,
                                          uint8 clear, uint32) {
    return m_facade == nullptr ? kFail
                               : m_facade->getChangedPrmChFast(value, factor, channelsOut, depthOut, capacity,
                                                               root, fast, channels, depth, clear);
}

// Selects the eight-argument overload of the facade, which reports channels without reading out
// the value.
uint32 IFieldWrapper::getChangedPrmChFast(uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                          char const* root, uint32 const* fast, uint32 const* channels,
                                          uint32 depth, uint8 clear, uint32) {
    return m_facade == nullptr ? kFail
                               : m_facade->getChangedPrmChFast(channelsOut, depthOut, capacity, root, fast,
                                                               channels, depth, clear);
}

// channels says which channels the question covers and channelsOut receives the answer;
// channelCount measures the first and capacity the second.
uint32 IFieldWrapper::getChangedPrmCh(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                                      uint32 capacity, char const* root, char const* address, uint32 length,
                                      uint32 const* channels, uint32 channelCount, uint8 clear, uint32) {
    return m_facade == nullptr
               ? kFail
               : m_facade->getChangedPrmCh(value, factor, channelsOut, depthOut, capacity, root, address,
                                           length, channels, channelCount, clear);
}

// The form with the fewest outputs among the text change queries: just channelsOut and depthOut,
// neither of them written without a facade.
uint32 IFieldWrapper::getChangedPrmCh(uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                      char const* root, char const* address, uint32 length,
                                      uint32 const* channels, uint32 channelCount, uint8 clear, uint32) {
    return m_facade == nullptr ? kFail
                               : m_facade->getChangedPrmCh(channelsOut, depthOut, capacity, root, address,
                                                           length, channels, channelCount, clear);
}

// Here fastOut, channelsOut and depthOut receive the result, while fast, channels and depth
// describe where to look. The trailing uint32 is dropped.
uint32 IFieldWrapper::getImportedCollectionAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                                    uint32 capacity, char const* root, uint32 const* fast,
                                                    uint32 const* channels, uint32 depth, uint8 clear,
                                                    uint32) {
    return m_facade == nullptr
               ? kFail
               : m_facade->getImportedCollectionAddrFast(fastOut, channelsOut, depthOut, capacity, root, fast,
                                                         channels, depth, clear);
}

// Drops the same two trailing arguments as getChangedPrmAddr, so the root-name choice in
// addressOut is the facade's.
uint32 IFieldWrapper::getImportedCollectionAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                                uint32* depthOut, uint32 capacity, char const* root,
                                                char const* address, uint32 length, uint32 const* channels,
                                                uint32 channelCount, uint8 clear, uint32, uint8) {
    return m_facade == nullptr
               ? kFail
               : m_facade->getImportedCollectionAddr(addressOut, addressSize, channelsOut, depthOut, capacity,
                                                     root, address, length, channels, channelCount, clear);
}

// Without a facade the count is not written, so a loop over the children must not start before the
// result has been tested.
uint32 IFieldWrapper::getNumOfChildNodesFast(uint32* out, char const* root, uint32 const* fast,
                                             uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getNumOfChildNodesFast(out, root, fast, depth);
}

// The count from here limits childIndex in getChildNodeName, which takes the same address and
// length.
uint32 IFieldWrapper::getNumOfChildNodes(uint32* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getNumOfChildNodes(out, root, address, length);
}

uint32 IFieldWrapper::getNodeNameFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getNodeNameFast(out, root, fast, depth);
}

// address names the parent, not the child. childIndex goes on unchecked, and out must be large
// enough as no size is passed.
uint32 IFieldWrapper::getChildNodeName(char* out, char const* root, char const* address, uint32 length,
                                       uint32 childIndex) {
    return m_facade == nullptr ? kFail : m_facade->getChildNodeName(out, root, address, length, childIndex);
}

uint32 IFieldWrapper::getNodeArraySizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getNodeArraySizeFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getNodeArraySize(uint32* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getNodeArraySize(out, root, address, length);
}

// The category arrives as one byte in out. It can also be had together with other facts from
// getNodeInfoFast, which spares extra facade calls.
uint32 IFieldWrapper::getNodeCategoryFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getNodeCategoryFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getNodeCategory(uint8* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getNodeCategory(out, root, address, length);
}

// Parameter counts per node are refused in both address forms with the output unwritten;
// getPrmNum, which takes a root alone, is forwarded.
uint32 IFieldWrapper::getNodePrmNumFast(uint32*, char const*, uint32 const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::getNodePrmNum(uint32*, char const*, char const*, uint32) {
    return kFail;
}

// A kFail here says nothing about whether dirty bits exist. isChangedFast is the forwarded way to
// ask about changes.
uint32 IFieldWrapper::getNodeDirtyBitNumFast(uint32*, char const*, uint32 const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::getNodeDirtyBitNum(uint32*, char const*, char const*, uint32) {
    return kFail;
}

// Asks getNodeInfoFast for one item: out goes in third place, the one for dataSize, and the other
// five outputs are null. The null test on m_facade happens there. depth and fast change places,
// because getNodeInfoFast takes depth first.
uint32 IFieldWrapper::getNodeDataSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return getNodeInfoFast(nullptr, nullptr, out, nullptr, nullptr, nullptr, root, depth, fast);
}

// Same approach with the text address: dataSize is the third output and the rest are null. address
// and length keep their order here.
uint32 IFieldWrapper::getNodeDataSize(uint32* out, char const* root, char const* address, uint32 length) {
    return getNodeInfo(nullptr, nullptr, out, nullptr, nullptr, nullptr, root, address, length);
}

// Null outputs are passed on as they are, which getNodeDataSizeFast relies on. An own check that
// refused null here would break it.
uint32 IFieldWrapper::getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                                      uint32* channelMaxima, uint32* levels, char const* root, uint32 depth,
                                      uint32 const* fast) {
    return m_facade == nullptr ? kFail
                               : m_facade->getNodeInfoFast(category, type, dataSize, arraySize, channelMaxima,
                                                           levels, root, depth, fast);
}

// Null outputs must go through here as well, for the sake of getNodeDataSize.
uint32 IFieldWrapper::getNodeInfo(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                                  uint32* channelMaxima, uint32* levels, char const* root,
                                  char const* address, uint32 length) {
    return m_facade == nullptr ? kFail
                               : m_facade->getNodeInfo(category, type, dataSize, arraySize, channelMaxima,
                                                       levels, root, address, length);
}

// The structure is filled by the facade in the caller's memory; without a facade none of its
// members is set.
uint32 IFieldWrapper::getPrmAttribFast(MMS::T_PRM_ATTRIB* out, char const* root, uint32 const* fast,
                                       uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmAttribFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmAttrib(MMS::T_PRM_ATTRIB* out, char const* root, char const* address,
                                   uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmAttrib(out, root, address, length);
}

// The type number goes into out and the result code comes back separately; both are uint32, so
// take care not to confuse them.
uint32 IFieldWrapper::getPrmTypeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmTypeFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmType(uint32* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmType(out, root, address, length);
}

// The bounds and the step are asked for without channels, so they hold for the parameter as a
// whole, unlike the default value.
uint32 IFieldWrapper::getPrmMinFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmMinFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmMin(HVariant* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmMin(out, root, address, length);
}

uint32 IFieldWrapper::getPrmMaxFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmMaxFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmMax(HVariant* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmMax(out, root, address, length);
}

// Having channels in the call selects the facade's five-argument overload. Leaving them out would
// still compile but reach the overload that uses channel 0 on every level.
uint32 IFieldWrapper::getPrmDefFast(HVariant* out, char const* root, uint32 const* fast,
                                    uint32 const* channels, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmDefFast(out, root, fast, channels, depth);
}

// channelCount is passed on as given, so it must match the length of channels; the facade's
// shorter overload would use 5 zeros instead.
uint32 IFieldWrapper::getPrmDef(HVariant* out, char const* root, char const* address, uint32 length,
                                uint32 const* channels, uint32 channelCount) {
    return m_facade == nullptr ? kFail
                               : m_facade->getPrmDef(out, root, address, length, channels, channelCount);
}

uint32 IFieldWrapper::getPrmStepFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmStepFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmStep(HVariant* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmStep(out, root, address, length);
}

// Like the other limits, the nominal value lands in the caller's variant, which keeps its previous
// contents if there is no facade.
uint32 IFieldWrapper::getPrmNominalFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmNominalFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmNominal(HVariant* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmNominal(out, root, address, length);
}

// Size query for getPrmUnitFast. Use the same root, fast and depth in both calls, so that the size
// belongs to the text that is fetched.
uint32 IFieldWrapper::getPrmUnitSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmUnitSizeFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmUnitSize(uint32* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmUnitSize(out, root, address, length);
}

// No size goes with out, so the buffer has to be prepared from getPrmUnitSizeFast first.
uint32 IFieldWrapper::getPrmUnitFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmUnitFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmUnit(char* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmUnit(out, root, address, length);
}

// The scaling arrives as a number through out; this call does not apply it to a value.
uint32 IFieldWrapper::getPrmScalingFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmScalingFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmScaling(uint32* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmScaling(out, root, address, length);
}

uint32 IFieldWrapper::getPrmKindFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmKindFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmKind(uint32* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmKind(out, root, address, length);
}

// Has to come before getPrmNameFormatFast, which receives a bare buffer pointer. A kFail leaves
// out unset, so do not allocate from it.
uint32 IFieldWrapper::getPrmNameFormatSizeFast(uint32* out, char const* root, uint32 const* fast,
                                               uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmNameFormatSizeFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmNameFormatSize(uint32* out, char const* root, char const* address,
                                           uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmNameFormatSize(out, root, address, length);
}

// The facade is not told how large the buffer is; the size learned from getPrmNameFormatSizeFast
// is the caller's to respect.
uint32 IFieldWrapper::getPrmNameFormatFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    return m_facade == nullptr ? kFail : m_facade->getPrmNameFormatFast(out, root, fast, depth);
}

uint32 IFieldWrapper::getPrmNameFormat(char* out, char const* root, char const* address, uint32 length) {
    return m_facade == nullptr ? kFail : m_facade->getPrmNameFormat(out, root, address, length);
}

// The structure behind the first pointer is not filled in, so it must not be handed on as a
// description of a shared root. shareRoot with a text address does the same.
uint32 IFieldWrapper::shareRootFast(MMS::sharedRootInfo*, char const*, uint32 const*, uint32 const*, uint32) {
    return kFail;
}

uint32 IFieldWrapper::shareRoot(MMS::sharedRootInfo*, char const*, char const*, uint32, uint32 const*,
                                uint32) {
    return kFail;
}

// The linker is neither stored nor called, so the caller keeps it and may dispose of it at once.
uint32 IFieldWrapper::setChannelLinker(char const*, MMS::IChannelLinker*) {
    return kFail;
}

} // namespace DeviceControl
