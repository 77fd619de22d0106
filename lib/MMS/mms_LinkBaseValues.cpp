// The link layer's value operations: writes and partial imports that carry a member's change to
// the other members of its link, and the exports and imports of a whole root that carry its links
// as link data.
#include "hlib_HVariant.h"
#include "mms_CollectionTagInfo.h"
#include "mms_CommonFunction.h"
#include "mms_LinkBase.h"
#include "mms_LinkHeaderInfo.h"
#include "mms_Result.h"
#include "mms_Root.h"

#include <cstring>

namespace MMS {

namespace {

// Compares just the low byte of the code, so a result that differs from MMS_E_NOMORE in its upper
// bits still ends the search quietly. Other failures go back to the caller.
bool endOfChanges(uint32 rc) {
    return (rc & 0xFFu) == (MMS_E_NOMORE & 0xFFu);
}

// A cell as a 64-bit number, the way the link's members read it.
int64 cellValue(LinkInfoPrivate cell, bool unsignedValues) {
    // The same 32 bits give two different numbers: 0xFFFFFFFF becomes 4294967295 when unsigned and
    // -1 when signed. Widening after the choice keeps that meaning in the 64-bit sums and
    // differences built on it.
    return unsignedValues ? int64(cell.bits) : int64(cell.asInt());
}

// Counterpart of cellValue for a freshly read value. Both sides of a difference must be read with
// the same signedness, or a change across 0x80000000 would come out wrong by 4294967296.
int64 variantValue(HVariant const& value, bool unsignedValues) {
    return unsignedValues ? int64(value.toUInt32()) : int64(value.toInt32());
}

} // namespace

// ---- propagation ------------------------------------------------------------------------------

uint32 LinkBase::execChangedPrmLink(char const* root, PropagationFlags const& flags) {
    // Most writes leave no mark of the link layer's behind: a search would find nothing.
    if (!hasLinkMarks(root)) {
        // Leaving here spares unlinked writes the parameter search, which is the costlier way to
        // learn that there is nothing to do.
        return MMS_OK;
    }
    // The loop keeps no position of its own. It advances because execParameterLink reads the found
    // parameter, and that read takes the parameter's mark; a read that left the mark would make
    // the search return the same parameter forever.
    for (;;) {
        uint32 fast[kMaxAddressLevels] = {};
        uint32 channels[kMaxAddressLevels] = {};
        uint32 depth = 0;
        uint32 rc = Base::getChangedPrmAddrFast(fast, channels, &depth, kMaxAddressLevels, root, nullptr,
                                                nullptr, 0, 1, MMS_LINK_SUBSCRIBER);
        // Running out of changed parameters is the normal way out and counts as success.
        if (mmsFailed(rc)) {
            return endOfChanges(rc) ? MMS_OK : rc;
        }
        rc = execParameterLink(root, fast, channels, depth, flags);
        // Stopping on a failure also keeps the loop from spinning: if the read failed, its mark
        // may still be there and would be found again.
        if (mmsFailed(rc)) {
            return rc;
        }
    }
}

// Quick test over the raw mark bytes of the link layer's subscriber. It may answer true without
// cause but must not answer false while a mark is set, because callers then skip the search and
// the per-member checks altogether.
bool LinkBase::hasLinkMarks(char const* root) {
    Root const* r = isReady() ? searchedRootCollection(root) : nullptr;
    uint8 const* marks = r == nullptr ? nullptr : r->getTaskDirtyMem(MMS_LINK_SUBSCRIBER);
    uint32 bits = 0;
    // When the marks or their count can't be had, the answer is true, so the full search decides.
    // A missing root gives null marks, and the short circuit then keeps r from being dereferenced.
    if (marks == nullptr || mmsFailed(r->getNodeDirtyBitNumFast(&bits, nullptr, 0))) {
        return true;
    }
    // Rounds up to whole bytes: 9 bits need (9 + 7) / 8 = 2 bytes, and plain division would miss
    // the ninth. The sum is made in 64 bits because bits + 7 could wrap for a count near the
    // 32-bit limit.
    return CommonFunction::anyByteSet(marks, (uint64(bits) + 7) / 8);
}

// Carries one parameter's change to the rest of its link. Each member's cell holds the value last
// known to the link layer; the new value minus that cell is the change, and setLinkPrmSub applies
// it to the others. A parameter without an active link is a success with nothing to do.
uint32 LinkBase::execParameterLink(char const* root, uint32 const* fastAddress, uint32 const* channels,
                                   uint32 depth, PropagationFlags const& flags) {
    HVariant value;
    // Read before the link lookup, because reading also takes the link layer's mark. A marked
    // parameter that belongs to no link has to lose its mark too, or execChangedPrmLink would
    // never get past it.
    uint32 rc = readElement(&value, root, fastAddress, channels, depth, 1);
    if (mmsFailed(rc)) {
        return rc;
    }
    T_LINK_TREE_LIST* entries = nullptr;
    // No tree entry for this address simply means the parameter is not linked, so the failure is
    // not passed on.
    if (mmsFailed(getSearchTreeList(&entries, root, fastAddress, depth))) {
        return MMS_OK;
    }
    T_LINK_TREE_LIST const* entry = srchChannelAddr(entries, channels, depth);
    T_LINK_COLLECTION* link = entry == nullptr ? nullptr : entry->link;
    // For a link that is switched off the return comes before the member's cell is touched, so the
    // cell keeps its earlier value.
    if (link == nullptr || link->onOff == 0) {
        return MMS_OK;
    }
    T_LINK_ITEM* member = srchLinkItem(link, fastAddress, channels, depth);
    // The tree led to this link but the link doesn't hold the parameter. The two structures
    // disagree, which is reported as an error, unlike the unlinked cases above.
    if (member == nullptr) {
        return MMS_E_MISSING;
    }
    // In 64 bits: the difference of two full-range 32-bit values does not fit 32.
    int64 intDifference = 0;
    // Just one of the two differences is filled in, according to the link's kind; the other stays
    // zero and getNewValue ignores it.
    float floatDifference = 0.0f;
    bool none = false;
    if (link->kind == MMS_LINK_KIND_INT) {
        bool const unsignedValues = link->unsignedValues != 0;
        // The difference must be taken before the next line overwrites the cell. A member going
        // from 10 to 14 yields 4, and its cell then holds 14 as the reference for the next change.
        // From -2147483648 to 2147483647 the result is 4294967295, which needs the 64-bit type.
        intDifference = variantValue(value, unsignedValues) - cellValue(member->value, unsignedValues);
        member->value = LinkInfoPrivate::ofInt(value.toInt32());
        none = intDifference == 0;
    } else {
        // The new value is read once and used both for the difference and as the new reference, so
        // the two can't drift apart.
        float const now = value.toFloat();
        floatDifference = now - member->value.asFloat();
        member->value = LinkInfoPrivate::ofFloat(now);
        // Tested on the cell's bits and not with a float comparison. An unchanged finite value
        // gives +0.0 and stops here, while a NaN difference does not count as unchanged and is
        // carried on.
        none = LinkInfoPrivate::ofFloat(floatDifference).bits == 0;
    }
    // Writing the value a member already had moves nothing. This matters most for toggle links,
    // whose members would flip on any call that got past this point.
    if (none) {
        return MMS_OK;
    }
    // The writes below mark the link layer only when their writer is told too; without any mark
    // now, no member needs to be asked whether it was changed.
    PropagationFlags members = flags;
    members.marks = flags.notifySetter != 0 || hasLinkMarks(root);
    // The changed member is skipped because its cell is already up to date. If a write fails
    // midway, members handled earlier in the list keep their new values and the changed member
    // keeps its new reference; nothing is rolled back.
    for (T_LINK_ITEM* other = link->first; other != nullptr; other = other->next) {
        if (other == member) {
            continue;
        }
        rc = setLinkPrmSub(root, link, other, intDifference, floatDifference, members);
        if (mmsFailed(rc)) {
            return rc;
        }
    }
    return MMS_OK;
}

// Brings one other member in line, or accepts its own value if the same call wrote it. In an array
// write that takes A from 10 to 14 and B from 20 to 30, with C at 5 and A found first, C becomes
// 9, while B stays at 30 and gets no extra 4.
uint32 LinkBase::setLinkPrmSub(char const* root, T_LINK_COLLECTION const* link, T_LINK_ITEM* member,
                               int64 intDifference, float floatDifference, PropagationFlags const& flags) {
    // Stays 0 when flags.marks is off, which sends the member down the propagation path without
    // asking the engine.
    uint8 changed = 0;
    uint32 rc = flags.marks ? Base::isChangedFast(&changed, root, member->fastAddress, member->channel,
                                                  member->depth, 1, MMS_LINK_SUBSCRIBER)
                            : MMS_OK;
    if (mmsFailed(rc)) {
        return rc;
    }
    HVariant value;
    if (changed != 0) {
        // Written in the same call: it keeps its own value and becomes the new reference.
        if (!mmsFailed(readElement(&value, root, member->fastAddress, member->channel, member->depth, 1))) {
            member->value = link->kind == MMS_LINK_KIND_INT ? LinkInfoPrivate::ofInt(value.toInt32())
                                                            : LinkInfoPrivate::ofFloat(value.toFloat());
        }
        return MMS_OK;
    }
    // The result goes to a local cell first. The member's reference is replaced at the very end,
    // so a failed calculation or write leaves it as it was.
    LinkInfoPrivate cell{0};
    rc = getNewValue(&value, &cell, link, member, intDifference, floatDifference);
    if (mmsFailed(rc)) {
        return rc;
    }
    // Calls the engine's version by name. This class's own setPrmFast would start another
    // propagation from this member, which would move the other members again. The link layer signs
    // as setter, and notifySetter decides whether it gets a mark for its own write.
    rc = Base::setPrmFast(value, root, member->fastAddress, member->channel, member->depth, flags.factor,
                          flags.notifySetter, 0, flags.option, MMS_LINK_SUBSCRIBER, nullptr, flags.notifyMode,
                          flags.external);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The read takes the mark the write made, so the changed-parameter loop does not come back;
    // a write whose writer is not told leaves none.
    if (flags.notifySetter != 0) {
        // The read is done for its effect on the mark; the value itself is not used or compared
        // with the cell.
        HVariant stored;
        if (mmsFailed(readElement(&stored, root, member->fastAddress, member->channel, member->depth, 1))) {
            return MMS_OK;
        }
    }
    // Stores the calculated value, not what the engine kept after clamping, so the distance
    // between members survives a limit. A parameter with maximum 100 at 95 and a change of +10 is
    // stored as 100 while the cell holds 105; a later -10 brings both back to 95.
    member->value = cell;
    return MMS_OK;
}

// Works from the member's cell, not from the parameter's current value in the engine, and delivers
// the result twice: as the cell to remember and as the variant to write. On MMS_E_MISSING neither
// output is set.
uint32 LinkBase::getNewValue(HVariant* out, LinkInfoPrivate* cell, T_LINK_COLLECTION const* link,
                             T_LINK_ITEM const* member, int64 intDifference, float floatDifference) {
    if (link->kind == MMS_LINK_KIND_FLOAT) {
        // Float links add the difference whatever their type says, with no bounds applied here.
        float const next = member->value.asFloat() + floatDifference;
        *cell = LinkInfoPrivate::ofFloat(next);
        *out = next;
        return MMS_OK;
    }
    if (link->kind != MMS_LINK_KIND_INT) {
        return MMS_E_MISSING;
    }
    bool const unsignedValues = link->unsignedValues != 0;
    int64 next = 0;
    // A toggle ignores the size of the difference and flips the member's own state: any nonzero
    // cell becomes 0 and 0 becomes 1. Members that started out opposite to each other therefore
    // stay opposite.
    if (link->type == MMS_LINK_TOGGLE) {
        next = member->value.bits != 0 ? 0 : 1;
    } else if (link->type == MMS_LINK_RELATIVE) {
        // Bound to the 32-bit cell; the engine clamps to the parameter's own range.
        next = cellValue(member->value, unsignedValues) + intDifference;
        // With unsigned values a cell of 3 and a difference of -5 gives -2, which is held at 0.
        // With signed values 2147483600 + 100 is held at 2147483647. Without the bounds the
        // conversion to 32 bits below would wrap to the far end of the range.
        int64 const low = unsignedValues ? 0 : int64(INT32_MIN);
        int64 const high = unsignedValues ? int64(UINT32_MAX) : int64(INT32_MAX);
        next = next < low ? low : (next > high ? high : next);
    } else {
        return MMS_E_MISSING;
    }
    // The conversion keeps the two's complement pattern, so -5 is stored as 0xFFFFFFFB and reads
    // back as -5 through asInt.
    cell->bits = uint32(next);
    // The variant has to carry the matching type: a value above 2147483647 handed over as int
    // would reach the engine as a negative number.
    if (unsignedValues) {
        *out = static_cast<unsigned int>(cell->bits);
    } else {
        *out = int(cell->asInt());
    }
    return MMS_OK;
}

// Shared first step of the string-addressed calls. The fast array needs room for kMaxAddressLevels
// entries, and depth is valid only on success.
uint32 LinkBase::fastOfString(uint32* fast, uint32* depth, char const* root, char const* address,
                              uint32 length, uint32 const* channels, uint32 channelCount) {
    uint32 const rc = cnvStrToFastAddr(fast, depth, kMaxAddressLevels, root, address, length);
    if (mmsFailed(rc)) {
        return rc;
    }
    // Channels are given per address level, so an address that resolves to 3 levels with 2
    // channels is refused before anyone reads past the shorter array. Without a channel array the
    // count is not looked at.
    return channels != nullptr && *depth != channelCount ? MMS_E_BADARG : MMS_OK;
}

// ---- writes -----------------------------------------------------------------------------------

uint32 LinkBase::setPrmFast(HVariant const& value, char const* root, uint32 const* fast,
                            uint32 const* channels, uint32 depth, uint8 factor, uint8 notifySetter,
                            uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                            uint32 notifyMode, ExternalSetArg const* external) {
    return _setPrmFast(value, root, fast, channels, depth, factor, notifySetter, checkMode, option, setterId,
                       checker, notifyMode, external);
}

// Meeting point of the single writes, by fast address and by string. The engine stores the value
// first, since propagation reads it back from there to find the difference. A propagation error is
// returned even though the caller's own value is already in place.
uint32 LinkBase::_setPrmFast(HVariant const& value, char const* root, uint32 const* fast,
                             uint32 const* channels, uint32 depth, uint8 factor, uint8 notifySetter,
                             uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                             uint32 notifyMode, ExternalSetArg const* external) {
    uint32 const rc = Base::setPrmFast(value, root, fast, channels, depth, factor, notifySetter, checkMode,
                                       option, setterId, checker, notifyMode, external);
    if (mmsFailed(rc)) {
        return rc;
    }
    // Buffer handed to rootNameOf for the name; it is kept in this scope so that it outlives the
    // last use of the resolved pointer.
    char name[kNodeNameSize + 1];
    char const* resolved = rootNameOf(root, name);
    // The caller's option applies to its own write, while the writes to other members get 0. The
    // marks field is not set here because execParameterLink fills it in on its own copy before any
    // member is written.
    PropagationFlags const flags{factor, notifySetter, 0, notifyMode, external};
    // The written parameter is handled directly, so its link works even if the write left no mark
    // for the link layer. The search that follows picks up further parameters the write marked.
    uint32 linked = execParameterLink(resolved, fast, channels, depth, flags);
    if (!mmsFailed(linked)) {
        linked = execChangedPrmLink(resolved, flags);
    }
    // On success the engine's own result is returned, not a plain MMS_OK, so any code it uses
    // besides failure reaches the caller.
    return mmsFailed(linked) ? linked : rc;
}

// Resolves the address once and joins the fast path, so both forms of a write propagate in the
// same way.
uint32 LinkBase::setPrm(HVariant const& value, char const* root, char const* address, uint32 length,
                        uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                        uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                        uint32 notifyMode, ExternalSetArg const* external) {
    uint32 fast[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = fastOfString(fast, &depth, root, address, length, channels, channelCount);
    if (mmsFailed(rc)) {
        return rc;
    }
    return _setPrmFast(value, root, fast, channels, depth, factor, notifySetter, checkMode, option, setterId,
                       checker, notifyMode, external);
}

// An array write can touch many parameters, so there is no single address to start from as in
// _setPrmFast. Propagation depends entirely on the marks left for the link layer. After a failed
// write nothing is propagated.
uint32 LinkBase::afterArrayWrite(uint32 rc, char const* root, PropagationFlags const& flags) {
    if (mmsFailed(rc)) {
        return rc;
    }
    char name[kNodeNameSize + 1];
    uint32 const linked = execChangedPrmLink(rootNameOf(root, name), flags);
    return mmsFailed(linked) ? linked : rc;
}

uint32 LinkBase::setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                 uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                 uint8 factor, uint8 repeat, uint8 notifySetter, uint16 checkMode,
                                 uint8 option, uint32 setterId, ISetChecker const* checker, uint32 linkOption,
                                 uint32 notifyMode, ExternalSetArg const* external) {
    // One factor is passed as an array of length one with singleFactor set to 1. The pointer
    // refers to this function's own parameter, which lives until the call returns.
    return _setPrmArrayFast(values, root, fast, firstChannels, lastChannels, depth, &factor, repeat, 1,
                            notifySetter, checkMode, option, setterId, checker, linkOption, notifyMode,
                            external, factor);
}

uint32 LinkBase::setPrmAndFactorArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                          uint32 const* firstChannels, uint32 const* lastChannels,
                                          uint32 depth, uint8 const* factors, uint8 repeat,
                                          uint8 singleFactor, uint8 notifySetter, uint16 checkMode,
                                          uint8 option, uint32 setterId, ISetChecker const* checker,
                                          uint32 linkOption, uint32 notifyMode,
                                          ExternalSetArg const* external) {
    // Propagated writes take a single factor, and the first entry stands in for the array: with
    // factors 10, 20, 30 the other members are written with 10. A null array gives 0 and is itself
    // handed on to the engine.
    return _setPrmArrayFast(values, root, fast, firstChannels, lastChannels, depth, factors, repeat,
                            singleFactor, notifySetter, checkMode, option, setterId, checker, linkOption,
                            notifyMode, external, factors == nullptr ? 0 : factors[0]);
}

uint32 LinkBase::_setPrmArrayFast(HVariantArray const& values, char const* root, uint32 const* fast,
                                  uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                  uint8 const* factors, uint8 repeat, uint8 singleFactor, uint8 notifySetter,
                                  uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                                  uint32 linkOption, uint32 notifyMode, ExternalSetArg const* external,
                                  uint8 propagatedFactor) {
    uint32 const rc = Base::setPrmAndFactorArrayFast(
        values, root, fast, firstChannels, lastChannels, depth, factors, repeat, singleFactor, notifySetter,
        checkMode, option, setterId, checker, linkOption, notifyMode, external);
    // Unlike single writes, array writes pass the caller's option on to the writes of the other
    // members.
    return afterArrayWrite(rc, root,
                           PropagationFlags{propagatedFactor, notifySetter, option, notifyMode, external});
}

uint32 LinkBase::setPrmArray(HVariantArray const& values, char const* root, char const* address,
                             uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                             uint32 channelCount, uint8 factor, uint8 repeat, uint8 notifySetter,
                             uint16 checkMode, uint8 option, uint32 setterId, ISetChecker const* checker,
                             uint32 linkOption, uint32 notifyMode, ExternalSetArg const* external) {
    return _setPrmArray(values, root, address, length, firstChannels, lastChannels, channelCount, &factor,
                        repeat, 1, notifySetter, checkMode, option, setterId, checker, linkOption, notifyMode,
                        external, factor);
}

uint32 LinkBase::setPrmAndFactorArray(HVariantArray const& values, char const* root, char const* address,
                                      uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                                      uint32 channelCount, uint8 const* factors, uint8 repeat,
                                      uint8 singleFactor, uint8 notifySetter, uint16 checkMode, uint8 option,
                                      uint32 setterId, ISetChecker const* checker, uint32 linkOption,
                                      uint32 notifyMode, ExternalSetArg const* external) {
    return _setPrmArray(values, root, address, length, firstChannels, lastChannels, channelCount, factors,
                        repeat, singleFactor, notifySetter, checkMode, option, setterId, checker, linkOption,
                        notifyMode, external, factors == nullptr ? 0 : factors[0]);
}

// The string address goes to the engine unresolved. It isn't needed here, because the propagation
// afterwards works from the root's marks and not from the address.
uint32 LinkBase::_setPrmArray(HVariantArray const& values, char const* root, char const* address,
                              uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                              uint32 channelCount, uint8 const* factors, uint8 repeat, uint8 singleFactor,
                              uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                              ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                              ExternalSetArg const* external, uint8 propagatedFactor) {
    uint32 const rc = Base::setPrmAndFactorArray(
        values, root, address, length, firstChannels, lastChannels, channelCount, factors, repeat,
        singleFactor, notifySetter, checkMode, option, setterId, checker, linkOption, notifyMode, external);
    return afterArrayWrite(rc, root,
                           PropagationFlags{propagatedFactor, notifySetter, option, notifyMode, external});
}

// ---- imports ----------------------------------------------------------------------------------

uint32 LinkBase::importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize,
                                char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                                uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                                ISetChecker const* checker, uint32 notifyMode,
                                ExternalSetArg const* external) {
    return _importDataFast(blob, size, filter, filterSize, root, fast, channels, depth, factor, notifySetter,
                           option, setterId, checker, notifyMode, external);
}

// Treats the two import sizes differently. A partial import is a change like any other write and
// moves the linked members; an import of the whole root (depth 0) replaces the state, and with it
// the links stored behind the values.
uint32 LinkBase::_importDataFast(void* blob, uint32 size, void const* filter, uint32 filterSize,
                                 char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                                 uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                                 ISetChecker const* checker, uint32 notifyMode,
                                 ExternalSetArg const* external) {
    // The engine brings a foreign blob to host order in place; the link data behind it keep the
    // order its header named before that.
    uint8 order = MMS_ORDER_HOST;
    // Only a whole-root import goes on to read link data, so a partial one has no use for the
    // order. The result of the header read is ignored because just the byte order is wanted;
    // whether the blob is accepted is decided by the engine's import below.
    if (depth == 0 && blob != nullptr) {
        T_EXPORT_TAG header{};
        (void)CollectionTagInfo::readExportTagHeader(&header, &order, blob, size);
    }
    uint32 const rc =
        Base::importDataFast(blob, size, filter, filterSize, root, fast, channels, depth, factor,
                             notifySetter, option, setterId, checker, notifyMode, external);
    if (mmsFailed(rc)) {
        return rc;
    }
    char name[kNodeNameSize + 1];
    char const* resolved = rootNameOf(root, name);
    // Below this branch the link layer's marks are dropped. If they stayed, the next write's
    // search would find them and push the imported values to other members as if they were fresh
    // changes.
    if (depth != 0) {
        return execChangedPrmLink(resolved, PropagationFlags{factor, notifySetter, 0, notifyMode, external});
    }
    // The imported values are the root's new state, not changes to carry to other members.
    (void)Base::clearDirtyFlag(resolved, MMS_LINK_SUBSCRIBER);
    (void)_importLinkData(blob, size, resolved, notifySetter, setterId, order);
    // The outcome of clearing the marks and of importing the link data is not reported: once the
    // values are in, the import counts as done, even if the link part could not be used.
    return rc;
}

// An address that resolves to depth 0 makes this a whole-root import, links included.
uint32 LinkBase::importData(void* blob, uint32 size, void const* filter, uint32 filterSize, char const* root,
                            char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                            uint8 factor, uint8 notifySetter, uint8 option, uint32 setterId,
                            ISetChecker const* checker, uint32 notifyMode, ExternalSetArg const* external) {
    uint32 fast[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = fastOfString(fast, &depth, root, address, length, channels, channelCount);
    if (mmsFailed(rc)) {
        return rc;
    }
    return _importDataFast(blob, size, filter, filterSize, root, fast, channels, depth, factor, notifySetter,
                           option, setterId, checker, notifyMode, external);
}

// ---- exports ----------------------------------------------------------------------------------

uint32 LinkBase::getLinkDataSize(uint32* size, T_LINK_LIST const* first) {
    uint64 links = 0;
    uint64 members = 0;
    for (T_LINK_LIST const* node = first->next; node != nullptr; node = node->next) {
        // exportLinkData dereferences the links without checking, and relies on this pass having
        // refused a node that has none.
        if (node->link == nullptr) {
            return MMS_E_BADARG;
        }
        ++links;
        for (T_LINK_ITEM const* m = node->link->first; m != nullptr; m = m->next) {
            ++members;
        }
    }
    // Two links with 3 and 2 members need one header, two collection records and five item
    // records. Without links the size is 0, not even a header. The 64-bit total is compared with
    // the 32-bit limit before it is narrowed.
    uint64 const bytes =
        links == 0 ? 0 : kLinkHeaderSize + kLinkCollTagSize * links + kLinkItemTagSize * members;
    if (bytes > 0xFFFFFFFFu) {
        return MMS_E_BADARG;
    }
    *size = uint32(bytes);
    return MMS_OK;
}

uint32 LinkBase::_getExportLinkDataSize(uint32* size, char const* root) {
    // A root without a link list is an error, whereas a list with no links in it is a size of 0.
    T_LINK_LIST const* list = linkListOf(root);
    return list == nullptr ? MMS_E_MISSING : getLinkDataSize(size, list);
}

// Writes the header, then for each link its record followed by its members. The list must not
// change during the call, since the size is taken in one walk and the data are written in another.
uint32 LinkBase::exportLinkData(uint8* buffer, uint32* written, uint32 room, T_LINK_LIST const* first,
                                uint8 byteOrder) {
    if (written == nullptr) {
        return MMS_E_BADARG;
    }
    *written = 0;
    uint32 size = 0;
    uint32 const rc = getLinkDataSize(&size, first);
    // With no links this succeeds with zero bytes written, and the buffer may then be null.
    if (mmsFailed(rc) || size == 0) {
        return rc;
    }
    // The one bounds check for everything below; the writing loops don't test the room again.
    if (buffer == nullptr || size > room) {
        return MMS_E_BADARG;
    }
    // Each link's members first, then its record in front of them, and the header last.
    uint32 at = kLinkHeaderSize;
    for (T_LINK_LIST const* node = first->next; node != nullptr; node = node->next) {
        T_LINK_COLLECTION const* link = node->link;
        // Leaves a gap for the link's record, which states the byte length of the members behind
        // it and is filled in once they are written. For two members, memberAt ends two item
        // records further on, and the length comes out as exactly those two.
        uint32 memberAt = at + kLinkCollTagSize;
        for (T_LINK_ITEM const* m = link->first; m != nullptr; m = m->next) {
            (void)LinkHeaderInfo::writeLinkItemData(buffer + memberAt, m, link->kind, byteOrder);
            memberAt += kLinkItemTagSize;
        }
        (void)LinkHeaderInfo::writeLinkCollectionData(buffer + at, link, memberAt - at - kLinkCollTagSize,
                                                      byteOrder);
        // The next link starts directly behind the last member. After the final link this position
        // is the total size, from which the header's length is derived.
        at = memberAt;
    }
    (void)LinkHeaderInfo::writeLinkHeaderData(buffer, at - kLinkHeaderSize, byteOrder);
    *written = at;
    return MMS_OK;
}

uint32 LinkBase::_exportLinkData(void* buffer, uint32* written, uint32 room, char const* root,
                                 uint8 byteOrder) {
    T_LINK_LIST const* list = linkListOf(root);
    return list == nullptr ? MMS_E_MISSING
                           : exportLinkData(static_cast<uint8*>(buffer), written, room, list, byteOrder);
}

namespace {

// Adds the root's link data size to an export size of a whole root.
template <class F> uint32 withLinkSize(uint32 rc, uint32* size, uint32 depth, F&& linkSize) {
    // Links are stored with the root as a whole, so a size for a deeper address passes through
    // unchanged. The engine's failure is also returned as it is, before size is read.
    if (mmsFailed(rc) || depth != 0) {
        return rc;
    }
    uint32 extra = 0;
    uint32 const linked = linkSize(&extra);
    if (mmsFailed(linked)) {
        return linked;
    }
    // Added in 64 bits, because 4294967000 + 400 would wrap to 104 and the caller would allocate
    // far too little. On this error size still holds the engine's part alone.
    if (uint64(*size) + extra > 0xFFFFFFFFu) {
        return MMS_E_BADARG;
    }
    *size += extra;
    return rc;
}

} // namespace

uint32 LinkBase::getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                       uint8 wholeLastLevel) {
    return _getExportDataSizeFast(size, root, fast, depth, wholeLastLevel);
}

// Has to stay in step with _exportDataFast: both append link data at depth 0 only, so a buffer of
// the size reported here has room for the links too.
uint32 LinkBase::_getExportDataSizeFast(uint32* size, char const* root, uint32 const* fast, uint32 depth,
                                        uint8 wholeLastLevel) {
    uint32 const rc = Base::getExportDataSizeFast(size, root, fast, depth, wholeLastLevel);
    return withLinkSize(rc, size, depth, [&](uint32* extra) { return _getExportLinkDataSize(extra, root); });
}

uint32 LinkBase::getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                        uint32 const* firstChannels, uint32 const* lastChannels, uint32 depth,
                                        uint8 rangesOnAllLevels) {
    return _getExportArraySizeFast(size, root, fast, firstChannels, lastChannels, depth, rangesOnAllLevels);
}

// An array export of depth 0 also covers the root and gets the same addition as the plain export.
uint32 LinkBase::_getExportArraySizeFast(uint32* size, char const* root, uint32 const* fast,
                                         uint32 const* firstChannels, uint32 const* lastChannels,
                                         uint32 depth, uint8 rangesOnAllLevels) {
    uint32 const rc =
        Base::getExportArraySizeFast(size, root, fast, firstChannels, lastChannels, depth, rangesOnAllLevels);
    return withLinkSize(rc, size, depth, [&](uint32* extra) { return _getExportLinkDataSize(extra, root); });
}

uint32 LinkBase::getExportDataSize(uint32* size, char const* root, char const* address, uint32 length,
                                   uint8 wholeLastLevel) {
    uint32 fast[kMaxAddressLevels] = {};
    uint32 depth = 0;
    // A size query takes no channels, and the null pointer switches off the count check in
    // fastOfString, so the 0 is not compared with the depth.
    uint32 const rc = fastOfString(fast, &depth, root, address, length, nullptr, 0);
    return mmsFailed(rc) ? rc : _getExportDataSizeFast(size, root, fast, depth, wholeLastLevel);
}

uint32 LinkBase::getExportArraySize(uint32* size, char const* root, char const* address, uint32 length,
                                    uint32 const* firstChannels, uint32 const* lastChannels,
                                    uint32 channelCount, uint8 rangesOnAllLevels) {
    uint32 fast[kMaxAddressLevels] = {};
    uint32 depth = 0;
    // The count is checked against the depth when lastChannels is given; firstChannels plays no
    // part in that check.
    uint32 const rc = fastOfString(fast, &depth, root, address, length, lastChannels, channelCount);
    if (mmsFailed(rc)) {
        return rc;
    }
    return _getExportArraySizeFast(size, root, fast, firstChannels, lastChannels, depth, rangesOnAllLevels);
}

namespace {

// Writes the root's link data behind what an export of a whole root wrote.
template <class F>
uint32 withLinkData(uint32 rc, void* buffer, uint32* written, uint32 bufferSize, uint32 depth,
                    F&& writeLinks) {
    // Same rule as for the sizes: nothing is appended after a failed export or for an address
    // below the root.
    if (mmsFailed(rc) || depth != 0) {
        return rc;
    }
    // The room left is an unsigned difference, so it must be ruled out that more was reported than
    // fits: 100 - 120 would turn into 4294967276 bytes of supposed room.
    if (written == nullptr || *written > bufferSize) {
        return MMS_E_BADARG;
    }
    uint32 extra = 0;
    // Avoids arithmetic on a null buffer. The null goes on to exportLinkData, which accepts it if
    // the root has no links and refuses it otherwise.
    uint8* behind = buffer == nullptr ? nullptr : static_cast<uint8*>(buffer) + *written;
    uint32 const linked = writeLinks(behind, &extra, bufferSize - *written);
    // If the links can't be written, the call fails although the engine's part is already in the
    // buffer, and written still counts that part alone.
    if (mmsFailed(linked)) {
        return linked;
    }
    *written += extra;
    return rc;
}

} // namespace

uint32 LinkBase::exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                uint32 const* fast, uint32 const* channels, uint32 depth,
                                uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder, uint32 subscriberId,
                                uint8 clearImport, uint8* factorsOut) {
    return _exportDataFast(buffer, written, bufferSize, root, fast, channels, depth, wholeLastLevel,
                           clearDirty, byteOrder, subscriberId, clearImport, factorsOut);
}

// The fast and the string form both end here, so link data are appended once whichever way the
// caller came in.
uint32 LinkBase::_exportDataFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                 uint32 const* fast, uint32 const* channels, uint32 depth,
                                 uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder, uint32 subscriberId,
                                 uint8 clearImport, uint8* factorsOut) {
    uint32 const rc =
        Base::exportDataFast(buffer, written, bufferSize, root, fast, channels, depth, wholeLastLevel,
                             clearDirty, byteOrder, subscriberId, clearImport, factorsOut);
    // The links are written in the same byte order as the values. The import depends on that,
    // because it takes the order for the link data from the blob's export header. The lambda holds
    // references to the arguments, which is fine since it runs before this call returns.
    return withLinkData(rc, buffer, written, bufferSize, depth, [&](uint8* at, uint32* extra, uint32 room) {
        return _exportLinkData(at, extra, room, root, byteOrder);
    });
}

uint32 LinkBase::exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                 uint32 const* fast, uint32 const* firstChannels, uint32 const* lastChannels,
                                 uint32 depth, uint8 rangesOnAllLevels, uint8 clearDirty, uint8 byteOrder,
                                 uint32 subscriberId, uint8 clearImport, uint8* factorsOut,
                                 uint32 factorsCount) {
    return _exportArrayFast(buffer, written, bufferSize, root, fast, firstChannels, lastChannels, depth,
                            rangesOnAllLevels, clearDirty, byteOrder, subscriberId, clearImport, factorsOut,
                            factorsCount);
}

uint32 LinkBase::_exportArrayFast(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                                  uint32 const* fast, uint32 const* firstChannels, uint32 const* lastChannels,
                                  uint32 depth, uint8 rangesOnAllLevels, uint8 clearDirty, uint8 byteOrder,
                                  uint32 subscriberId, uint8 clearImport, uint8* factorsOut,
                                  uint32 factorsCount) {
    uint32 const rc = Base::exportArrayFast(buffer, written, bufferSize, root, fast, firstChannels,
                                            lastChannels, depth, rangesOnAllLevels, clearDirty, byteOrder,
                                            subscriberId, clearImport, factorsOut, factorsCount);
    // The blob of a whole-root array export ends with the same link data as the plain export,
    // written behind the engine's bytes.
    return withLinkData(rc, buffer, written, bufferSize, depth, [&](uint8* at, uint32* extra, uint32 room) {
        return _exportLinkData(at, extra, room, root, byteOrder);
    });
}

uint32 LinkBase::exportData(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                            char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                            uint8 wholeLastLevel, uint8 clearDirty, uint8 byteOrder, uint32 subscriberId,
                            uint8 clearImport, uint8* factorsOut) {
    uint32 fast[kMaxAddressLevels] = {};
    uint32 depth = 0;
    // If the address can't be resolved or the channel count doesn't match, the return comes before
    // the engine is called, so neither the buffer nor written is touched.
    uint32 const rc = fastOfString(fast, &depth, root, address, length, channels, channelCount);
    if (mmsFailed(rc)) {
        return rc;
    }
    return _exportDataFast(buffer, written, bufferSize, root, fast, channels, depth, wholeLastLevel,
                           clearDirty, byteOrder, subscriberId, clearImport, factorsOut);
}

uint32 LinkBase::exportArray(void* buffer, uint32* written, uint32 bufferSize, char const* root,
                             char const* address, uint32 length, uint32 const* firstChannels,
                             uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels,
                             uint8 clearDirty, uint8 byteOrder, uint32 subscriberId, uint8 clearImport,
                             uint8* factorsOut, uint32 factorsCount) {
    uint32 fast[kMaxAddressLevels] = {};
    uint32 depth = 0;
    // As in getExportArraySize, the count is checked through lastChannels, so a size query and its
    // export accept the same addresses and channel counts.
    uint32 const rc = fastOfString(fast, &depth, root, address, length, lastChannels, channelCount);
    if (mmsFailed(rc)) {
        return rc;
    }
    return _exportArrayFast(buffer, written, bufferSize, root, fast, firstChannels, lastChannels, depth,
                            rangesOnAllLevels, clearDirty, byteOrder, subscriberId, clearImport, factorsOut,
                            factorsCount);
}

} // namespace MMS
