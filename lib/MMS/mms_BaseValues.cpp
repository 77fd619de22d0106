// The field engine's ready-state operations: values, flags, change iteration, imports, exports,
// node queries and conversions, each on one root.
#include "hlib_HVariant.h"
#include "mms_Base.h"
#include "mms_Collection.h"
#include "mms_CommonFunction.h"
#include "mms_Result.h"
#include "mms_Root.h"

#include <cstring>

namespace MMS {

namespace {

// The common dispatch: field ready, then the root by name (the first for a null name).
template <class F> uint32 onRoot(Base const& field, char const* root, F&& f) {
    // Readiness is tested before the lookup, so a field that is not ready answers MMS_E_STATE even
    // for a wrong root name, and searchedRootCollection is not called in that state.
    if (!field.isReady()) {
        return MMS_E_STATE;
    }
    // The lookup is repeated on each dispatch and no root pointer is kept between calls, so a
    // method that forwards to another Base method must pass the root name along again.
    Root* r = field.searchedRootCollection(root);
    // The callback gets a reference, so the lambdas below need no null check on the root. Its
    // uint32 result is returned unchanged, which lets success codes carrying extra status, such as
    // MMS_S_CHANGED, reach the caller.
    return r == nullptr ? MMS_E_NOTFOUND : f(*r);
}

// A string address as the root resolves it: at most 5 levels, and no more levels than channels
// given (when channels are given).
struct Resolved {
    // Only the first depth entries are part of the address. The array has room for
    // kMaxAddressLevels entries, the same limit that resolve hands to the root as capacity, so the
    // two must be changed together.
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
};

// Fills out from the string address and checks it against the caller's channel array. channelCount
// serves only as an upper limit here: the callers pass at.depth on to the root, so surplus
// channels are ignored.
uint32 resolve(Root const& r, Resolved* out, char const* address, uint32 length, uint32 const* channels,
               uint32 channelCount) {
    uint32 const rc = r.cnvStrToFastAddr(out->indexes, &out->depth, kMaxAddressLevels, address, length);
    if (mmsFailed(rc)) {
        // An address the root rejects as a bad argument is reported as not found; other failures
        // pass through as they are. Base::cnvStrToFastAddr does not use this helper, so its
        // callers still see MMS_E_BADARG.
        return rc == MMS_E_BADARG ? MMS_E_NOTFOUND : rc;
    }
    // Guards later reads of one channel per level. An address of depth 3 with channelCount 2 gives
    // MMS_E_NOTFOUND, while depth 2 with channelCount 3 passes. With null channels the count is
    // not looked at, so callers without channels can pass 0.
    return channels != nullptr && out->depth > channelCount ? MMS_E_NOTFOUND : MMS_OK;
}

// The common dispatch, then the string address resolved by that root.
template <class F>
uint32 onAddress(Base const& field, char const* root, char const* address, uint32 length,
                 uint32 const* channels, uint32 channelCount, F&& f) {
    // Nesting inside onRoot means the state and root errors come before any address error, and the
    // same root that resolved the address also runs the callback.
    return onRoot(field, root, [&](Root& r) {
        // The resolved address lives on this stack frame. The callback may pass at.indexes down to
        // calls that finish before it returns, but a pointer to it must not be kept afterwards.
        Resolved at;
        uint32 const rc = resolve(r, &at, address, length, channels, channelCount);
        return mmsFailed(rc) ? rc : f(r, at);
    });
}

// Two bits of the result decide, 0x80000000 and 0x100, and together they must equal MMS_S_CHANGED.
// The other bits are masked off, so further status in them does not hide a change, and a code that
// differs in the top bit is not taken for one.
bool changed(uint32 rc) {
    return (rc & 0x80000100u) == MMS_S_CHANGED;
}

} // namespace

// The single-value, array and reset writers call this straight after the root's call and before
// they return, so the notification comes after the write has finished. Results that changed
// nothing, and failures, pass without a notification. The result code itself is left alone; the
// writers return it themselves.
void Base::fireOnChange(Root* root, uint32 rc, uint8 includeSetter, uint32 setterId) {
    if (changed(rc)) {
        fire(root, includeSetter, setterId);
    }
}

// Common end of the four imports. It differs from fireOnChange in two ways: the option can silence
// the notification, and the success code is flattened before it goes back to the caller.
uint32 Base::afterImport(Root* root, uint32 rc, uint8 notifySetter, uint8 option, uint32 setterId) {
    // Failures leave first with their code intact and without a notification. That is why the test
    // below can look at the changed bits alone, without the top-bit check that changed() makes.
    if (mmsFailed(rc)) {
        return rc;
    }
    // Bit 0x02 of option suppresses the notification: options 0x02 and 0x03 stay silent, while
    // 0x00 and 0x01 fire if the import changed something.
    if ((rc & MMS_S_CHANGED) != 0 && (option & 0x02u) == 0) {
        fire(root, notifySetter, setterId);
    }
    // Success is reported as plain MMS_OK whether or not values changed, so an importing caller
    // cannot learn from the return code that there was a change. The set methods, in contrast,
    // return the root's code with that status.
    return MMS_OK;
}

// ---- writes -----------------------------------------------------------------------------------

uint32 Base::setPrmFast(HVariant const& value, char const* root, uint32 const* fast, uint32 const* channels,
                        uint32 depth, uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 option,
                        uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                        ExternalSetArg const* external) {
    // The root's method takes an option argument as well, but this layer passes a literal 0 there.
    // The caller's option reaches the root only through setOption2notifyMode, which combines it
    // with notifyMode.
    return onRoot(*this, root, [&](Root& r) {
        uint32 const rc = r.setPrmFast(value, fast, channels, depth, factor, notifySetter, checkMode, 0,
                                       setterId, checker, setOption2notifyMode(option, notifyMode), external);
        // notifySetter is used twice: the root receives it as part of the write, and here it
        // becomes includeSetter for the field's own notification.
        fireOnChange(&r, rc, notifySetter, setterId);
        return rc;
    });
}

// The string address goes to the root unresolved, since the root has its own setPrm for strings.
// The checks in resolve therefore do not apply, and address errors come back exactly as the root
// reports them.
uint32 Base::setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                    uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                    uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                    uint32 notifyMode, ExternalSetArg const* external) {
    return onRoot(*this, root, [&](Root& r) {
        uint32 const rc =
            r.setPrm(value, address, length, channels, channelCount, factor, notifySetter, checkMode, 0,
                     setterId, checker, setOption2notifyMode(option, notifyMode), external);
        // Same step as in setPrmFast: the notification depends on the root's code, and that code
        // is then returned with its change status.
        fireOnChange(&r, rc, notifySetter, setterId);
        return rc;
    });
}

// One factor for the whole array is the special case of the factor-array call: the address of the
// by-value parameter is passed with singleFactor 1. The pointer is valid only until this call
// returns, so nothing below may keep it.
uint32 Base::setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                             uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                             uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                             uint32 setterId, ISetChecker const* checker, uint32 linkOption,
                             uint32 notifyMode, ExternalSetArg const* external) {
    return setPrmAndFactorArrayFast(values, root, fast, firstChannels, lastChannels, depth, &factor, repeat,
                                    1, notifySetter, checkMode, option, setterId, checker, linkOption,
                                    notifyMode, external);
}

// The string counterpart of setPrmArrayFast, with the same one-element factor array. The 1 after
// repeat is singleFactor; without it the callee would be told that factors holds more than this
// one value.
uint32 Base::setPrmArray(HVariantArray const& values, char const* root, char const* address, uint32 length,
                         uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                         uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode, uint8 option,
                         uint32 setterId, ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                         ExternalSetArg const* external) {
    return setPrmAndFactorArray(values, root, address, length, firstChannels, lastChannels, channelCount,
                                &factor, repeat, 1, notifySetter, checkMode, option, setterId, checker,
                                linkOption, notifyMode, external);
}

// All array writes by fast address end here, including those with one factor, so a change to the
// notification or option handling belongs in this method and not in setPrmArrayFast.
uint32 Base::setPrmAndFactorArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                      uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                      uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                      uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                                      ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                                      ExternalSetArg const* external) {
    return onRoot(*this, root, [&](Root& r) {
        uint32 const rc = r.setPrmArrayFast(values, fast, firstChannels, lastChannels, depth, factors, repeat,
                                            singleFactor, notifySetter, checkMode, 0, setterId, checker,
                                            linkOption, setOption2notifyMode(option, notifyMode), external);
        // One call covers the whole array: the field is notified at most once per array write from
        // here, however many elements changed.
        fireOnChange(&r, rc, notifySetter, setterId);
        return rc;
    });
}

// The string version hands the address to the root's own setPrmArray and does not go through
// setPrmAndFactorArrayFast. The two bodies must therefore be kept in step by hand.
uint32 Base::setPrmAndFactorArray(HVariantArray const& values, char const* root, char const* address,
                                  uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                                  uint32 channelCount, uint8 const* factors, uint8 repeat, uint8 singleFactor,
                                  uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                                  ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                                  ExternalSetArg const* external) {
    return onRoot(*this, root, [&](Root& r) {
        uint32 const rc =
            r.setPrmArray(values, address, length, firstChannels, lastChannels, channelCount, factors, repeat,
                          singleFactor, notifySetter, checkMode, 0, setterId, checker, linkOption,
                          setOption2notifyMode(option, notifyMode), external);
        fireOnChange(&r, rc, notifySetter, setterId);
        return rc;
    });
}

// Both resetPrm and setDefaultPrms come through here, so they share its notification and its
// treatment of parameters without a default.
uint32 Base::resetPrmFast(char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                          uint8 wholeCollection, uint8 resetOption, uint8 notifySetter, uint32 setterId) {
    return onRoot(*this, root, [&](Root& r) {
        uint32 const rc =
            r.resetPrmFast(fast, channels, depth, wholeCollection, resetOption, notifySetter, setterId);
        // The notification looks at the root's original code, before the line below can turn it
        // into MMS_OK.
        fireOnChange(&r, rc, notifySetter, setterId);
        // Having no default to go back to counts as success. Only the low byte is compared with
        // MMS_E_NODEFAULT, so a failure that differs from it in the higher bits is accepted as
        // well; other failures and all success codes are returned as they are.
        return mmsFailed(rc) && (rc & 0xFFu) == (MMS_E_NODEFAULT & 0xFFu) ? MMS_OK : rc;
    });
}

uint32 Base::resetPrm(char const* root, char const* address, uint32 length, uint32 const* channels,
                      uint32 channelCount, uint8 wholeCollection, uint8 resetOption, uint8 notifySetter,
                      uint32 setterId) {
    // The root found here serves only to resolve the address. resetPrmFast looks the same name up
    // again, and going through it, not through the root directly, is what brings in the
    // notification and the no-default rule.
    return onAddress(*this, root, address, length, channels, channelCount, [&](Root&, Resolved const& at) {
        return resetPrmFast(root, at.indexes, channels, at.depth, wholeCollection, resetOption, notifySetter,
                            setterId);
    });
}

uint32 Base::setDefaultPrms(char const* root, uint8 resetOption, uint8 notifySetter, uint32 setterId) {
    // Null fast address, null channels and depth 0 stand for an address without levels, and the 1
    // is wholeCollection. The reset thus starts at the top of the root, under the same result
    // rules as any other reset.
    return resetPrmFast(root, nullptr, nullptr, 0, 1, resetOption, notifySetter, setterId);
}

uint32 Base::checkPrmFast(HVariant* value, char const* root, uint32 const* fast, uint32 depth,
                          uint16 checkMode) {
    // A check goes to the root without fireOnChange or a setter id, so this path sends no change
    // notification from the field.
    return onRoot(*this, root, [&](Root& r) { return r.checkPrmFast(value, fast, depth, checkMode); });
}

uint32 Base::checkPrm(HVariant* value, char const* root, char const* address, uint32 length,
                      uint16 checkMode) {
    // No channels take part in a check, so null and 0 are passed and resolve skips its depth
    // comparison. An address of any depth up to kMaxAddressLevels is accepted.
    return onAddress(*this, root, address, length, nullptr, 0, [&](Root& r, Resolved const& at) {
        return r.checkPrmFast(value, at.indexes, at.depth, checkMode);
    });
}

// ---- flags ------------------------------------------------------------------------------------

uint32 Base::isChangedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                           uint32 depth, uint8 clear, uint32 subscriberId) {
    // The answer depends on subscriberId, and clear is passed on with it, so this query may also
    // alter the flags it reads. Callers that only want to look must leave clear at 0.
    return onRoot(*this, root,
                  [&](Root& r) { return r.isChangedFast(out, fast, channels, depth, clear, subscriberId); });
}

uint32 Base::isChanged(uint8* out, char const* root, char const* address, uint32 length,
                       uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) {
    // Resolving here lets the string form use the root's fast query, so both forms share one
    // implementation. The channels go along untouched, and the resolved depth, not channelCount,
    // says how many of them count.
    return onAddress(*this, root, address, length, channels, channelCount, [&](Root& r, Resolved const& at) {
        return r.isChangedFast(out, at.indexes, channels, at.depth, clear, subscriberId);
    });
}

uint32 Base::isImportedFast(uint8* out, char const* root, uint32 const* fast, uint32 const* channels,
                            uint32 depth, uint8 clear, uint32 subscriberId) {
    return onRoot(*this, root,
                  [&](Root& r) { return r.isImportedFast(out, fast, channels, depth, clear, subscriberId); });
}

uint32 Base::isImported(uint8* out, char const* root, char const* address, uint32 length,
                        uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) {
    // Works like isChanged but ends in the root's import query, so a parameter address and its
    // channels are checked against each other before any import flag is read or cleared.
    return onAddress(*this, root, address, length, channels, channelCount, [&](Root& r, Resolved const& at) {
        return r.isImportedFast(out, at.indexes, channels, at.depth, clear, subscriberId);
    });
}

uint32 Base::getTransactionDirty(uint8* out, char const* root, uint32 subscriberId) {
    return onRoot(*this, root, [&](Root& r) { return r.getTransactionDirty(out, subscriberId); });
}

uint32 Base::clearDirtyFlag(char const* root, uint32 subscriberId) {
    return onRoot(*this, root, [&](Root& r) { return r.clearDirtyFlag(subscriberId); });
}

// Moves one subscriber on to its next dirty area and tells every root in the list. It does not use
// onRoot, because the new index is per subscriber and applies to all roots, not to a named one.
uint32 Base::exchangeDirtyArea(uint32 subscriberId, bool setting) {
    if (!isReady()) {
        return MMS_E_STATE;
    }
    // A ready field without a root list is answered with its own code, MMS_E_MISSING, before the
    // subscriber is looked up. The loop below relies on this check.
    if (rootList() == nullptr) {
        return MMS_E_MISSING;
    }
    T_SUBSCRIBE_LIST* record = nullptr;
    // Any result other than MMS_OK, including other success codes, is treated as an unknown
    // subscriber and reported as MMS_E_NOMORE. Past this point record is dereferenced without a
    // further check.
    if (searchedSubscribeInfo(&record, subscriberId) != MMS_OK) {
        return MMS_E_NOMORE;
    }
    // With fewer than two areas there is nothing to switch to, so the call succeeds without
    // touching any root. This also keeps the modulo below from dividing by a count of 0.
    if (record->dirtyAreaCount < 2) {
        return MMS_OK;
    }
    // A reference, so the new position is stored in the subscriber's record. The setting and
    // getting positions are separate counters: advancing one leaves the other where it was.
    uint32& index = setting ? record->settingIndex : record->gettingIndex;
    // Steps round in a ring. With two areas the index goes 0, 1, 0; with three, index 2 wraps to 0
    // because (2 + 1) % 3 is 0.
    index = (index + 1) % record->dirtyAreaCount;
    // The record is already updated when the roots are told, so each of them receives the same
    // index. Advancing inside the loop instead would send different roots to different areas.
    for (RootList::T_ROOT_INFO* item = rootList()->head(); item != nullptr; item = item->next) {
        // List entries may have no root attached and are passed over. The result of each root is
        // deliberately discarded by the void cast, so a root that refuses the index neither stops
        // the loop nor changes the MMS_OK returned below.
        if (item->root != nullptr) {
            (void)(setting ? item->root->setSettingDirtyArea(subscriberId, index)
                           : item->root->setGettingDirtyArea(subscriberId, index));
        }
    }
    return MMS_OK;
}

// The true selects settingIndex and setSettingDirtyArea; the getting side stays as it is. A
// subscriber that needs both sides moved must make both calls.
uint32 Base::exchangeSettingDirtyArea(uint32 subscriberId) {
    return exchangeDirtyArea(subscriberId, true);
}

uint32 Base::exchangeGettingDirtyArea(uint32 subscriberId) {
    return exchangeDirtyArea(subscriberId, false);
}

// ---- reads ------------------------------------------------------------------------------------

uint32 Base::getPrmFast(HVariant* value, uint8* factor, char const* root, uint32 const* fast,
                        uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriberId) {
    // Reading can alter state too: clear and subscriberId travel with the request, so two reads
    // with clear set need not find the same flags.
    return onRoot(*this, root, [&](Root& r) {
        return r.getPrmFast(value, factor, fast, channels, depth, clear, subscriberId);
    });
}

uint32 Base::getPrm(HVariant* value, uint8* factor, char const* root, char const* address, uint32 length,
                    uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) {
    // The root resolves the string itself here, as in setPrm, so a malformed address is not
    // translated to MMS_E_NOTFOUND by this layer.
    return onRoot(*this, root, [&](Root& r) {
        return r.getPrm(value, factor, address, length, channels, channelCount, clear, subscriberId);
    });
}

uint32 Base::getPrmArrayFast(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                             uint32 const* fast, uint32 const* firstChannels, uint32 const* lastChannels,
                             uint32 depth, uint8 clear, uint32 subscriberId) {
    // A plain array read is the combined read with a null dirty array. The null after count is
    // that argument; leaving it out would shift the pointers that follow.
    return getPrmAndDirtyArrayFast(values, factors, count, nullptr, root, fast, firstChannels, lastChannels,
                                   depth, clear, subscriberId);
}

uint32 Base::getPrmArray(HVariantArray* values, uint8* factors, uint32 count, char const* root,
                         char const* address, uint32 length, uint32 const* firstChannels,
                         uint32 const* lastChannels, uint32 channelCount, uint8 clear, uint32 subscriberId) {
    // Goes through the combined string read, so it takes over that method's address check,
    // including the error codes of resolve.
    return getPrmAndDirtyArray(values, factors, count, nullptr, root, address, length, firstChannels,
                               lastChannels, channelCount, clear, subscriberId);
}

uint32 Base::getPrmAndDirtyArrayFast(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                     char const* root, uint32 const* fast, uint32 const* firstChannels,
                                     uint32 const* lastChannels, uint32 depth, uint8 clear,
                                     uint32 subscriberId) {
    // The end point of all four array reads. count is passed next to the factors array, ahead of
    // dirty, although the channel ranges set how the address is walked; keep this order when
    // adding arguments.
    return onRoot(*this, root, [&](Root& r) {
        return r.getPrmArrayFast(values, factors, count, dirty, fast, firstChannels, lastChannels, depth,
                                 clear, subscriberId);
    });
}

uint32 Base::getPrmAndDirtyArray(HVariantArray* values, uint8* factors, uint32 count, uint8* dirty,
                                 char const* root, char const* address, uint32 length,
                                 uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                                 uint8 clear, uint32 subscriberId) {
    // The depth limit is tied to firstChannels: if that pointer is null, channelCount is not
    // compared. Both range arrays are then read by the root with the resolved depth, so each needs
    // an entry for every level.
    return onAddress(*this, root, address, length, firstChannels, channelCount,
                     [&](Root& r, Resolved const& at) {
                         return r.getPrmArrayFast(values, factors, count, dirty, at.indexes, firstChannels,
                                                  lastChannels, at.depth, clear, subscriberId);
                     });
}

// ---- change iteration -------------------------------------------------------------------------

uint32 Base::getChangedPrmAddrFast(HVariant* value, uint8* factor, uint32* fastOut, uint32* channelsOut,
                                   uint32* depthOut, uint32 capacity, char const* root, uint32 const* fast,
                                   uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriberId) {
    return onRoot(*this, root, [&](Root& r) {
        // The root is given real objects for value and factor even when the caller wants only the
        // address. What lands in the scratch variables is dropped when the lambda ends.
        HVariant scratchValue;
        uint8 scratchFactor = 0;
        // The root expects depthOut before fastOut, whereas this method takes them the other way
        // round. Both are uint32 pointers, so the compiler would not notice if they were swapped.
        return r.getChangedPrmAddrFast(value != nullptr ? value : &scratchValue,
                                       factor != nullptr ? factor : &scratchFactor, depthOut, fastOut,
                                       channelsOut, capacity, fast, channels, depth, clear, subscriberId);
    });
}

uint32 Base::getChangedPrmAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                   char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                                   uint8 clear, uint32 subscriberId) {
    // Address-only form: the two leading nulls are value and factor, which the overload above
    // replaces with scratch variables. Their presence is also what selects that overload.
    return getChangedPrmAddrFast(nullptr, nullptr, fastOut, channelsOut, depthOut, capacity, root, fast,
                                 channels, depth, clear, subscriberId);
}

uint32 Base::getChangedPrmAddr(HVariant* value, uint8* factor, char* addressOut, uint32 addressSize,
                               uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                               char const* address, uint32 length, uint32 const* channels,
                               uint32 channelCount, uint8 clear, uint32 subscriberId, uint8 withRootName) {
    // The start address arrives as a string and is resolved here, but the address found is written
    // as a string by the root itself, into addressOut with its size. In this root call channelsOut
    // comes before depthOut.
    return onAddress(*this, root, address, length, channels, channelCount, [&](Root& r, Resolved const& at) {
        HVariant scratchValue;
        uint8 scratchFactor = 0;
        return r.getChangedPrmAddr(value != nullptr ? value : &scratchValue,
                                   factor != nullptr ? factor : &scratchFactor, addressOut, addressSize,
                                   channelsOut, depthOut, capacity, at.indexes, channels, at.depth, clear,
                                   subscriberId, withRootName);
    });
}

uint32 Base::getChangedPrmAddr(char* addressOut, uint32 addressSize, uint32* channelsOut, uint32* depthOut,
                               uint32 capacity, char const* root, char const* address, uint32 length,
                               uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId,
                               uint8 withRootName) {
    // Same pattern as the fast pair: the nulls ask for the address without value and factor, and
    // everything else is passed on in order.
    return getChangedPrmAddr(nullptr, nullptr, addressOut, addressSize, channelsOut, depthOut, capacity, root,
                             address, length, channels, channelCount, clear, subscriberId, withRootName);
}

// Iterates over the channels of one fixed address. The root returns only a single channel number,
// so this method builds the full channel list from the caller's input plus that number.
uint32 Base::getChangedPrmChFast(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                                 uint32 capacity, char const* root, uint32 const* fast,
                                 uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriberId) {
    // The capacity is checked before any root is looked up.
    if (capacity < depth) {
        // The result has exactly depth entries, so a smaller output array cannot hold it: capacity
        // 2 with depth 3 is refused, capacity 3 is enough. This answer comes even when the field
        // is not ready.
        return MMS_E_BADARG;
    }
    // Unlike value and factor, these two outputs have no scratch replacement; they are written
    // directly below and must be given.
    if (channelsOut == nullptr || depthOut == nullptr) {
        return MMS_E_BADARG;
    }
    return onRoot(*this, root, [&](Root& r) {
        HVariant scratchValue;
        uint8 scratchFactor = 0;
        // Receives the last-level channel only. It is kept apart from channelsOut so that a failed
        // search leaves the caller's arrays as they were.
        uint32 channel = 0;
        uint32 const rc = r.getChangedPrmChFast(value != nullptr ? value : &scratchValue,
                                                factor != nullptr ? factor : &scratchFactor, &channel, fast,
                                                channels, depth, clear, subscriberId);
        // Any failure of the search leaves here, before channelsOut and depthOut are written.
        if (mmsFailed(rc)) {
            return rc;
        }
        // The upper levels are copied from the input and the last one is replaced by the channel
        // found. With depth 3, channels {2, 0, 5} and a found channel of 7, the output is {2, 0,
        // 7} and depthOut is 3. The copy must come first, or it would overwrite the found channel.
        std::memcpy(channelsOut, channels, depth * sizeof(uint32));
        channelsOut[depth - 1] = channel;
        *depthOut = depth;
        // The root's own success code is returned, not MMS_OK, so any status it carries survives.
        return rc;
    });
}

uint32 Base::getChangedPrmChFast(uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                                 uint32 const* fast, uint32 const* channels, uint32 depth, uint8 clear,
                                 uint32 subscriberId) {
    return getChangedPrmChFast(nullptr, nullptr, channelsOut, depthOut, capacity, root, fast, channels, depth,
                               clear, subscriberId);
}

uint32 Base::getChangedPrmCh(HVariant* value, uint8* factor, uint32* channelsOut, uint32* depthOut,
                             uint32 capacity, char const* root, char const* address, uint32 length,
                             uint32 const* channels, uint32 channelCount, uint8 clear, uint32 subscriberId) {
    // Resolves and then calls the fast method by root name, because the channel list is assembled
    // there. The capacity and null checks also sit there, so in this form a wrong root or address
    // is reported before a capacity that is too small.
    return onAddress(*this, root, address, length, channels, channelCount, [&](Root&, Resolved const& at) {
        return getChangedPrmChFast(value, factor, channelsOut, depthOut, capacity, root, at.indexes, channels,
                                   at.depth, clear, subscriberId);
    });
}

uint32 Base::getChangedPrmCh(uint32* channelsOut, uint32* depthOut, uint32 capacity, char const* root,
                             char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                             uint8 clear, uint32 subscriberId) {
    // Chains through the string form with value and factor null; the scratch variables are finally
    // supplied in getChangedPrmChFast.
    return getChangedPrmCh(nullptr, nullptr, channelsOut, depthOut, capacity, root, address, length, channels,
                           channelCount, clear, subscriberId);
}

uint32 Base::getImportedCollectionAddrFast(uint32* fastOut, uint32* channelsOut, uint32* depthOut,
                                           uint32 capacity, char const* root, uint32 const* fast,
                                           uint32 const* channels, uint32 depth, uint8 clear,
                                           uint32 subscriberId) {
    // As with the changed-parameter search, depthOut precedes fastOut in the root's argument list
    // but follows it in this method's own.
    return onRoot(*this, root, [&](Root& r) {
        return r.getImportedCollectionAddrFast(depthOut, fastOut, channelsOut, capacity, fast, channels,
                                               depth, clear, subscriberId);
    });
}

// Built from two root calls: search for an imported collection by fast address, then convert the
// address found into text.
uint32 Base::getImportedCollectionAddr(char* addressOut, uint32 addressSize, uint32* channelsOut,
                                       uint32* depthOut, uint32 capacity, char const* root,
                                       char const* address, uint32 length, uint32 const* channels,
                                       uint32 channelCount, uint8 clear, uint32 subscriberId,
                                       uint8 withRootName) {
    // depthOut is not optional, since the conversion step reads the depth back from it. Both
    // pointers are checked before the root lookup, so MMS_E_BADARG takes precedence over
    // MMS_E_STATE and MMS_E_NOTFOUND.
    if (addressOut == nullptr || depthOut == nullptr) {
        return MMS_E_BADARG;
    }
    return onAddress(*this, root, address, length, channels, channelCount, [&](Root& r, Resolved const& at) {
        // Holds the address found between the two calls; the caller gets only its text form and
        // the channels.
        uint32 found[kMaxAddressLevels] = {};
        uint32 const rc = r.getImportedCollectionAddrFast(depthOut, found, channelsOut, capacity, at.indexes,
                                                          channels, at.depth, clear, subscriberId);
        // Without a successful search neither found nor depthOut can be relied on, so the
        // conversion must not run.
        if (mmsFailed(rc)) {
            return rc;
        }
        // The conversion's code is what the caller sees, replacing the search's success code. If
        // the text cannot be written, the call fails although depthOut was already set by the
        // search.
        return r.cnvFastToStrAddr(addressOut, addressSize, found, *depthOut, withRootName);
    });
}

// ---- imports ----------------------------------------------------------------------------------

uint32 Base::importDataUsingMuchMemoryFast(void const* blob, uint32 size, void const* filter,
                                           uint32 filterSize, char const* root, uint32 const* fast,
                                           uint32 const* channels, uint32 depth, uint8 factor,
                                           uint8 notifySetter, uint8 option, uint32 setterId,
                                           ISetChecker const* checker, uint32 notifyMode,
                                           ExternalSetArg const* external) {
    // Imports hand the raw option to the root and also fold it into the notify mode, unlike the
    // set methods, which pass a literal 0 in its place. The same option is then read a third time
    // by afterImport.
    return onRoot(*this, root, [&](Root& r) {
        uint32 const rc = r.importDataUsingMuchMemoryFast(
            blob, size, filter, filterSize, fast, channels, depth, factor, notifySetter, option, setterId,
            checker, setOption2notifyMode(option, notifyMode), external);
        // Passing the code through afterImport gives one notification at most for the whole blob,
        // sent after the root has finished, and removes the change status from the result.
        return afterImport(&r, rc, notifySetter, option, setterId);
    });
}

uint32 Base::importDataUsingMuchMemory(void const* blob, uint32 size, void const* filter, uint32 filterSize,
                                       char const* root, char const* address, uint32 length,
                                       uint32 const* channels, uint32 channelCount, uint8 factor,
                                       uint8 notifySetter, uint8 option, uint32 setterId,
                                       ISetChecker const* checker, uint32 notifyMode,
                                       ExternalSetArg const* external) {
    // The string address is left to the root's own import method, so no depth check against
    // channelCount is made in this layer; the count is passed down instead.
    return onRoot(*this, root, [&](Root& r) {
        uint32 const rc = r.importDataUsingMuchMemory(
            blob, size, filter, filterSize, address, length, channels, channelCount, factor, notifySetter,
            option, setterId, checker, setOption2notifyMode(option, notifyMode), external);
        return afterImport(&r, rc, notifySetter, option, setterId);
    });
}

uint32 Base::importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                            uint32 const* fast, uint32 const* channels, uint32 depth, uint8 factor,
                            uint8 notifySetter, uint8 option, uint32 setterId, ISetChecker const* checker,
                            uint32 notifyMode, ExternalSetArg const* external) {
    // blob is a pointer to non-const data here, whereas importDataUsingMuchMemoryFast takes it as
    // const. Callers holding read-only data can use the other method without a cast. The
    // notification rules of both are the same.
    return onRoot(*this, root, [&](Root& r) {
        uint32 const rc =
            r.importDataFast(blob, size, filter, filterSize, fast, channels, depth, factor, notifySetter,
                             option, setterId, checker, setOption2notifyMode(option, notifyMode), external);
        return afterImport(&r, rc, notifySetter, option, setterId);
    });
}

uint32 Base::importData(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                        char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                        uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                        ISetChecker const* checker, uint32 notifyMode, ExternalSetArg const* external) {
    // The fourth import follows the same sequence. Since each of the four repeats it for its own
    // root method, a new argument or option rule has to be added in all of them.
    return onRoot(*this, root, [&](Root& r) {
        uint32 const rc = r.importData(blob, size, filter, filterSize, address, length, channels,
                                       channelCount, factor, notifySetter, option, setterId, checker,
                                       setOption2notifyMode(option, notifyMode), external);
        return afterImport(&r, rc, notifySetter, option, setterId);
    });
}

// ---- exports ----------------------------------------------------------------------------------

uint32 Base::getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                   uint8 wholeLastLevel) {
    // Takes no channels: the size depends on the address, its depth and wholeLastLevel. An export
    // that uses channel ranges is measured with getExportArraySizeFast.
    return onRoot(*this, root,
                  [&](Root& r) { return r.getExportDataSizeFast(size, fast, depth, wholeLastLevel); });
}

uint32 Base::getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                    uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                    uint8 rangesOnAllLevels) {
    // To size a buffer for exportArrayFast, pass the same ranges, depth and rangesOnAllLevels in
    // both calls, as those are the arguments the two have in common.
    return onRoot(*this, root, [&](Root& r) {
        return r.getExportArraySizeFast(size, fast, firstChannels, lastChannels, depth, rangesOnAllLevels);
    });
}

uint32 Base::getExportDataSize(uint32* size, char const* root, char const* address, uint32 length,
                               uint8 wholeLastLevel) {
    return onRoot(*this, root,
                  [&](Root& r) { return r.getExportDataSize(size, address, length, wholeLastLevel); });
}

uint32 Base::getExportArraySize(uint32* size, char const* root, char const* address, uint32 length,
                                uint32 const* firstChannels, uint32 const* lastChannels, uint32 channelCount,
                                uint8 rangesOnAllLevels) {
    // Here the depth limit is tied to lastChannels, not to firstChannels as in
    // getPrmAndDirtyArray. A null lastChannels switches the comparison off.
    return onAddress(*this, root, address, length, lastChannels, channelCount,
                     [&](Root& r, Resolved const& at) {
                         return r.getExportArraySizeFast(size, at.indexes, firstChannels, lastChannels,
                                                         at.depth, rangesOnAllLevels);
                     });
}

// Chooses between two exports of the root: one without channels, and the range export with a range
// built from the single channels given.
uint32 Base::exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                            uint32 const* fast, uint32 const* channels, uint32 depth, uint8 wholeLastLevel,
                            uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                            uint8* factorsOut) {
    return onRoot(*this, root, [&](Root& r) {
        // Without channels, or with a zero-level address, there is no range to build, so the
        // root's plain export is used. Taking this branch for depth 0 also keeps depth - 1 below
        // from wrapping round.
        if (channels == nullptr || depth == 0) {
            return r.exportDataFast(buffer, written, factorsOut, bufferSize, fast, depth, wholeLastLevel,
                                    clearDirty, clearImport, byteOrder, subscriberId);
        }
        // last has kMaxAddressLevels entries, so a deeper address must be refused before the copy
        // writes into it. Only the range branch makes this check; the branch above leaves the
        // depth to the root.
        if (depth > kMaxAddressLevels) {
            return MMS_E_NOTFOUND;
        }
        // One channel per level; with wholeLastLevel the last level runs to its last channel.
        uint32 last[kMaxAddressLevels] = {};
        // Starting with last equal to channels gives ranges of exactly one channel on each level.
        std::memcpy(last, channels, depth * sizeof(uint32));
        // Opens only the last level. For channels {1, 4} the range runs from {1, 4} to {1,
        // 0xFFFFFFFF}: channel 1 on the first level stays fixed, and the second starts at channel
        // 4, not at 0. With the flag at 0 the end stays {1, 4}.
        if (wholeLastLevel != 0) {
            last[depth - 1] = 0xFFFFFFFFu;
        }
        // The 1 or 0 tells the root whether factors are wanted, derived from the pointer so that
        // the two cannot disagree. The 0 after depth is rangesOnAllLevels. clearDirty and
        // clearImport go to the root side by side, although byteOrder and subscriberId stand
        // between them in this method.
        return r.exportArrayFast(buffer, written, factorsOut, factorsOut != nullptr ? 1 : 0, bufferSize, fast,
                                 channels, last, depth, 0, clearDirty, clearImport, byteOrder, subscriberId);
    });
}

uint32 Base::exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                             uint32 const* fast, uint32 const* firstChannels, uint32 const* lastChannels,
                             uint32 depth, uint8 rangesOnAllLevels, uint8 clearDirty, uint8 byteOrder,
                             uint32 subscriberId, uint8 clearImport, uint8* factorsOut, uint32 factorsCount) {
    // The caller supplies both ends of the range, so no local copy or depth check is needed here.
    // factorsCount is the last argument for the root, and unlike exportDataFast this method passes
    // it explicitly.
    return onRoot(*this, root, [&](Root& r) {
        return r.exportArrayFast(buffer, written, factorsOut, factorsOut != nullptr ? 1 : 0, bufferSize, fast,
                                 firstChannels, lastChannels, depth, rangesOnAllLevels, clearDirty,
                                 clearImport, byteOrder, subscriberId, factorsCount);
    });
}

uint32 Base::exportData(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                        char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                        uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder, uint32 subscriberId,
                        uint8 clearImport, uint8* factorsOut) {
    // Going through exportDataFast keeps the choice between plain and range export in one place.
    // With null channels the depth comparison is skipped and the plain export follows.
    return onAddress(*this, root, address, length, channels, channelCount, [&](Root&, Resolved const& at) {
        return exportDataFast(buffer, written, bufferSize, root, at.indexes, channels, at.depth,
                              wholeLastLevel, clearDirty, byteOrder, subscriberId, clearImport, factorsOut);
    });
}

uint32 Base::exportArray(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                         char const* address, uint32 length, uint32 const* firstChannels,
                         uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels,
                         uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                         uint8* factorsOut, uint32 factorsCount) {
    return onAddress(
        *this, root, address, length, lastChannels, channelCount, [&](Root&, Resolved const& at) {
            // The resolved depth replaces channelCount from here on. Both range arrays are passed
            // as given, and the factor flag is worked out in exportArrayFast.
            return exportArrayFast(buffer, written, bufferSize, root, at.indexes, firstChannels, lastChannels,
                                   at.depth, rangesOnAllLevels, clearDirty, byteOrder, subscriberId,
                                   clearImport, factorsOut, factorsCount);
        });
}

// ---- root information, conversions, sharing ---------------------------------------------------

uint32 Base::getNodeAddrNum(uint32* collections, uint32* parameters, char const* root) {
    // Delivers both counts in one call. The two methods below each need only one of them and build
    // on this.
    return onRoot(*this, root, [&](Root& r) { return r.getNodeAddrNum(collections, parameters); });
}

// The root wants both outputs; the other one goes to scratch.
uint32 Base::getColAddrNum(uint32* out, char const* root) {
    uint32 other = 0;
    // The null test comes before the dispatch, so a missing output gives MMS_E_BADARG even if the
    // field is not ready or the root is unknown.
    return out == nullptr ? MMS_E_BADARG : getNodeAddrNum(out, &other, root);
}

uint32 Base::getPrmAddrNum(uint32* out, char const* root) {
    uint32 other = 0;
    // Mirror image of getColAddrNum: the parameter count is the second output, so the scratch
    // variable moves to the first place. Swapping the two would silently return the collection
    // count.
    return out == nullptr ? MMS_E_BADARG : getNodeAddrNum(&other, out, root);
}

uint32 Base::getDescName(char* out, char const* root) {
    // No buffer size is passed for this text, nor for getDescVersion and getUuid, so the caller
    // must provide enough room for what the root writes.
    return onRoot(*this, root, [&](Root& r) { return r.getDescName(out); });
}

uint32 Base::getDescVersion(char* out, char const* root) {
    return onRoot(*this, root, [&](Root& r) { return r.getDescVersion(out); });
}

uint32 Base::getDepth(uint32* out, char const* root) {
    return onRoot(*this, root, [&](Root& r) { return r.getDepth(out); });
}

uint32 Base::getUuid(char* out, char const* root) {
    return onRoot(*this, root, [&](Root& r) { return r.getUuid(out); });
}

uint32 Base::isSameUuid(void const* blob, uint32 size, char const* root) {
    // The comparison result is the return code itself; there is no separate output argument.
    return onRoot(*this, root, [&](Root& r) { return r.isSameUuid(blob, size); });
}

uint32 Base::getPrmNum(uint32* out, char const* root) {
    return onRoot(*this, root, [&](Root& r) { return r.getPrmNum(out); });
}

uint32 Base::getStrAddrMaxSize(uint32* out, char const* root, uint8 withRootName) {
    // Pass the same withRootName here as in the later conversion, because the flag is handed to
    // the root in both cases and the two answers have to refer to the same form of address.
    return onRoot(*this, root, [&](Root& r) { return r.getStrAddrMaxSize(out, withRootName); });
}

uint32 Base::getStrAddrSize(uint32* out, char const* root, uint32 const* fast, uint32 depth,
                            uint8 withRootName) {
    // Asks for the size of one given address, where getStrAddrMaxSize takes no address at all and
    // so can be asked once for a whole root.
    return onRoot(*this, root, [&](Root& r) { return r.getStrAddrSize(out, fast, depth, withRootName); });
}

uint32 Base::cnvStrToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                              char const* address, uint32 length) {
    // The caller's own capacity is used, not kMaxAddressLevels, and the root's error codes are not
    // translated. The internal string methods use resolve instead, which does both.
    return onRoot(*this, root,
                  [&](Root& r) { return r.cnvStrToFastAddr(fastOut, depthOut, capacity, address, length); });
}

uint32 Base::cnvFastToStrAddr(char* out, uint32 outSize, char const* root, uint32 const* fast, uint32 depth,
                              uint8 withRootName) {
    return onRoot(*this, root,
                  [&](Root& r) { return r.cnvFastToStrAddr(out, outSize, fast, depth, withRootName); });
}

uint32 Base::cnvScalarToFastAddr(uint32* fastOut, uint32* depthOut, uint32 capacity, char const* root,
                                 uint32 scalarIndex) {
    return onRoot(*this, root,
                  [&](Root& r) { return r.cnvScalarToFastAddr(fastOut, depthOut, capacity, scalarIndex); });
}

uint32 Base::cnvFastToScalarAddr(uint32* scalarOut, char const* root, uint32 const* fast, uint32 depth) {
    return onRoot(*this, root, [&](Root& r) { return r.cnvFastToScalarAddr(scalarOut, fast, depth); });
}

uint32 Base::cnvPrmIndexToFastAddr(uint32* fastOut, uint32* channelsOut, uint32* depthOut, uint32 capacity,
                                   char const* root, uint32 parameterIndex) {
    // A parameter index leads to an address and channels, so there are two output arrays with a
    // single capacity. Both must have room for that many entries.
    return onRoot(*this, root, [&](Root& r) {
        return r.cnvPrmIndexToFastAddr(fastOut, channelsOut, depthOut, capacity, parameterIndex);
    });
}

uint32 Base::cnvPrmIndexToStrAddr(char* out, uint32 outSize, uint32* channelsOut, uint32* depthOut,
                                  uint32 capacity, char const* root, uint32 parameterIndex,
                                  uint8 withRootName) {
    // outSize limits the text and capacity the channel array; they are independent and must not be
    // exchanged, though both are plain uint32 values.
    return onRoot(*this, root, [&](Root& r) {
        return r.cnvPrmIndexToStrAddr(out, outSize, channelsOut, depthOut, capacity, parameterIndex,
                                      withRootName);
    });
}

uint32 Base::shareRootFast(sharedRootInfo* out, char const* root, uint32 const* fast, uint32 const* channels,
                           uint32 depth) {
    return onRoot(*this, root, [&](Root& r) { return r.shareRootFast(out, fast, channels, depth); });
}

uint32 Base::shareRoot(sharedRootInfo* out, char const* root, char const* address, uint32 length,
                       uint32 const* channels, uint32 channelCount) {
    // Resolves first and then uses the root's fast sharing call, which means the address is
    // subject to the depth limit against channelCount.
    return onAddress(*this, root, address, length, channels, channelCount, [&](Root& r, Resolved const& at) {
        return r.shareRootFast(out, at.indexes, channels, at.depth);
    });
}

uint32 Base::setChannelLinker(char const* root, IChannelLinker* linker) {
    // The raw pointer is handed to the root named here, and this method takes no ownership of it.
    // Other roots of the field are not touched, so a linker meant for several roots must be set on
    // each.
    return onRoot(*this, root, [&](Root& r) { return r.setChannelLinker(linker); });
}

// ---- node and attribute queries ---------------------------------------------------------------

uint32 Base::getNumOfChildNodesFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return onRoot(*this, root, [&](Root& r) { return r.getNumOfChildNodesFast(out, fast, depth); });
}

uint32 Base::getNumOfChildNodes(uint32* out, char const* root, char const* address, uint32 length) {
    // Left to the root's string method, so address errors are not translated. This differs from
    // the queries that go through onAddress, and callers comparing codes should expect that.
    return onRoot(*this, root, [&](Root& r) { return r.getNumOfChildNodes(out, address, length); });
}

uint32 Base::getNodeNameFast(char* out, char const* root, uint32 const* fast, uint32 depth) {
    return onRoot(*this, root, [&](Root& r) { return r.getNodeNameFast(out, fast, depth); });
}

uint32 Base::getChildNodeName(char* out, char const* root, char const* address, uint32 length,
                              uint32 childIndex) {
    // The address names the parent and childIndex selects among its children, while
    // getNodeNameFast takes the address of the node itself.
    return onRoot(*this, root, [&](Root& r) { return r.getChildNodeName(out, address, length, childIndex); });
}

uint32 Base::getNodeArraySizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    // The single-value node queries reuse the info call and pass null for what they do not want.
    // The position selects the answer: category is first, dataSize third and arraySize fourth.
    // Also note that depth comes before fast in this call.
    return getNodeInfoFast(nullptr, nullptr, nullptr, out, nullptr, nullptr, root, depth, fast);
}

uint32 Base::getNodeArraySize(uint32* out, char const* root, char const* address, uint32 length) {
    return getNodeInfo(nullptr, nullptr, nullptr, out, nullptr, nullptr, root, address, length);
}

uint32 Base::getNodeCategoryFast(uint8* out, char const* root, uint32 const* fast, uint32 depth) {
    // The category is the one output with a different width, so this query depends on the
    // narrowing done in getNodeInfoFast; calling the root directly with a uint8 pointer would not
    // compile.
    return getNodeInfoFast(out, nullptr, nullptr, nullptr, nullptr, nullptr, root, depth, fast);
}

uint32 Base::getNodeCategory(uint8* out, char const* root, char const* address, uint32 length) {
    return getNodeInfo(out, nullptr, nullptr, nullptr, nullptr, nullptr, root, address, length);
}

uint32 Base::getNodePrmNumFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return onRoot(*this, root, [&](Root& r) { return r.getNodePrmNumFast(out, fast, depth); });
}

uint32 Base::getNodePrmNum(uint32* out, char const* root, char const* address, uint32 length) {
    return onRoot(*this, root, [&](Root& r) { return r.getNodePrmNum(out, address, length); });
}

uint32 Base::getNodeDirtyBitNumFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    return onRoot(*this, root, [&](Root& r) { return r.getNodeDirtyBitNumFast(out, fast, depth); });
}

uint32 Base::getNodeDirtyBitNum(uint32* out, char const* root, char const* address, uint32 length) {
    return onRoot(*this, root, [&](Root& r) { return r.getNodeDirtyBitNum(out, address, length); });
}

uint32 Base::getNodeDataSizeFast(uint32* out, char const* root, uint32 const* fast, uint32 depth) {
    // dataSize is the third output. It and arraySize have the same type, so a slip of one position
    // would compile and return the wrong quantity.
    return getNodeInfoFast(nullptr, nullptr, out, nullptr, nullptr, nullptr, root, depth, fast);
}

uint32 Base::getNodeDataSize(uint32* out, char const* root, char const* address, uint32 length) {
    return getNodeInfo(nullptr, nullptr, out, nullptr, nullptr, nullptr, root, address, length);
}

// Every output may be left out by passing null; the nulls go through to the root. Only category
// needs work here, because the root writes it as uint32 and this interface offers uint8.
uint32 Base::getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                             uint32* channelMaxima, uint32* levels, char const* root, uint32 depth,
                             uint32 const* fast) {
    return onRoot(*this, root, [&](Root& r) {
        uint32 wide = 0;
        // The root gets the address of wide only if a category was asked for, so an unwanted
        // category stays null for it like the other outputs.
        uint32 const rc = r.getNodeInfoFast(category != nullptr ? &wide : nullptr, type, dataSize, arraySize,
                                            channelMaxima, levels, depth, fast);
        // The category is copied only after success, so on failure the caller's byte keeps its old
        // value. The cast keeps the low 8 bits.
        if (!mmsFailed(rc) && category != nullptr) {
            *category = uint8(wide);
        }
        return rc;
    });
}

uint32 Base::getNodeInfo(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                         uint32* channelMaxima, uint32* levels, char const* root, char const* address,
                         uint32 length) {
    return onRoot(*this, root, [&](Root& r) {
        uint32 wide = 0;
        // Same widening as in getNodeInfoFast, repeated because the root has a separate method for
        // string addresses. A change to one of the two must be made in the other.
        uint32 const rc = r.getNodeInfo(category != nullptr ? &wide : nullptr, type, dataSize, arraySize,
                                        channelMaxima, levels, address, length);
        if (!mmsFailed(rc) && category != nullptr) {
            *category = uint8(wide);
        }
        return rc;
    });
}

// Generates a pair of methods for attributes that need no channels: one by fast address, one by
// string. NAME must exist on the root in both forms, and both must be declared in Base. For
// getPrmMin with HVariant it yields getPrmMinFast and getPrmMin, each writing to an HVariant
// pointer.
#define MMS_BASE_QUERY(NAME, OUT)                                                                            \
    uint32 Base::NAME##Fast(OUT* out, char const* root, uint32 const* fast, uint32 depth) {                  \
        return onRoot(*this, root, [&](Root& r) { return r.NAME##Fast(out, fast, depth); });                 \
    }                                                                                                        \
    uint32 Base::NAME(OUT* out, char const* root, char const* address, uint32 length) {                      \
        return onRoot(*this, root, [&](Root& r) { return r.NAME(out, address, length); });                   \
    }

// The uses carry no semicolon because each expands to complete function bodies. Where OUT is char,
// as for getPrmUnit and getPrmNameFormat, out is a text buffer passed without a size, so the
// caller must make it large enough.
MMS_BASE_QUERY(getPrmAttrib, T_PRM_ATTRIB)
MMS_BASE_QUERY(getPrmType, uint32)
MMS_BASE_QUERY(getPrmMin, HVariant)
MMS_BASE_QUERY(getPrmMax, HVariant)
MMS_BASE_QUERY(getPrmStep, HVariant)
MMS_BASE_QUERY(getPrmNominal, HVariant)
MMS_BASE_QUERY(getPrmUnitSize, uint32)
MMS_BASE_QUERY(getPrmUnit, char)
MMS_BASE_QUERY(getPrmScaling, uint32)
MMS_BASE_QUERY(getPrmKind, uint32)
MMS_BASE_QUERY(getPrmNameFormatSize, uint32)
MMS_BASE_QUERY(getPrmNameFormat, char)

#undef MMS_BASE_QUERY

uint32 Base::getPrmDefFast(HVariant* out, char const* root, uint32 const* fast, uint32 const* channels,
                           uint32 depth) {
    // The default is looked up with channels, which the macro's signatures have no place for, so
    // this pair is written out by hand.
    return onRoot(*this, root, [&](Root& r) { return r.getPrmDefFast(out, fast, channels, depth); });
}

uint32 Base::getPrmDef(HVariant* out, char const* root, char const* address, uint32 length,
                       uint32 const* channels, uint32 channelCount) {
    // The string goes to the root together with channelCount, so checking the address against the
    // channels is left to the root and not done by resolve.
    return onRoot(*this, root,
                  [&](Root& r) { return r.getPrmDef(out, address, length, channels, channelCount); });
}

} // namespace MMS
