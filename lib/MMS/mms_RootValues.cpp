// The root's value operations: sets, resets, checks, reads, change queries, the plug-in drivers
// and the channel linker.
#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_DirtyFlagHolder.h"
#include "mms_HVariantWrapper.h"
#include "mms_Parameter.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_Utility.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace MMS {

namespace {

// The collection calls below all start from this all-zero position, paired with level 0 of the
// address.
constexpr T_NODE_POSITION kTopPosition{0, 0, 0, 0};

// A fast address over the caller's vectors copied into room the collection may index.
struct AddressCopy {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 channels[kMaxAddressLevels] = {};
    // The address points into this object's own two arrays. A plain copy of the struct therefore
    // still points at the source's arrays, so anyone who copies one must bind fast to the copy's
    // arrays before changing it, as the two range and value setters do with pass.
    T_FAST_ADDRESS fast{indexes, channels, 0};

    // False for more levels than an address holds.
    bool set(uint32 const* idx, uint32 const* ch, uint32 depth) {
        // Tested before anything is copied, so a refused address leaves the arrays and the level
        // count as they were. Callers that ignore the result pass a depth that has already been
        // through this test or is otherwise bounded by kMaxAddressLevels.
        if (depth > kMaxAddressLevels) {
            return false;
        }
        for (uint32 l = 0; l < depth; ++l) {
            indexes[l] = idx[l];
            // A null channel vector means channel 0 at each level. The check relies on this,
            // because it has indexes but no channels, and so do the searches when they are given
            // start indexes without start channels.
            channels[l] = ch == nullptr ? 0 : ch[l];
        }
        fast.levels = depth;
        return true;
    }
};

// Without an external object the caller's factor passes through unchanged, so callers need no test
// of their own. They hand in the original factor rather than one already mapped, which keeps the
// mapping from being applied twice.
uint8 mapFactor(ExternalSetArg const* external, uint8 factor, uint32 notifyMode) {
    return external != nullptr && external->object != nullptr ? external->object->getFactor(factor, notifyMode)
                                                              : factor;
}

// The variant class and element size of an old-value array for a parameter; false for none.
bool oldArrayShape(Parameter const* prm, int* type, uint32* size) {
    uint32 t = 0;
    if (prm == nullptr || mmsFailed(prm->getPrmType(&t))) {
        return false;
    }
    // For the integer types the low byte of the type code is the element size in bytes. Bits get a
    // whole byte each, and strings take their size from the parameter's maximum, so a string whose
    // maximum reads as 0 has no shape.
    switch (t) {
    case MMS_TYPE_S8:
    case MMS_TYPE_S16:
    case MMS_TYPE_S32:
        *type = HVariant::SINT;
        *size = t & 0xFFu;
        return true;
    case MMS_TYPE_BIT:
        *type = HVariant::UINT;
        *size = 1;
        return true;
    case MMS_TYPE_U8:
    case MMS_TYPE_U16:
    case MMS_TYPE_U32:
        *type = HVariant::UINT;
        *size = t & 0xFFu;
        return true;
    case MMS_TYPE_FLOAT:
        *type = HVariant::FLT;
        *size = 4;
        return true;
    case MMS_TYPE_STRING: {
        HVariant capacity;
        if (mmsFailed(prm->getPrmMax(&capacity)) || capacity.toUInt32() == 0) {
            return false;
        }
        *type = HVariant::STR;
        *size = capacity.toUInt32();
        return true;
    }
    default:
        return false;
    }
}

// Whether an array's element type can take a parameter's values.
bool arrayFits(HVariantArray const& array, uint32 type) {
    int const t = array.getType();
    uint32 const size = array.getSize();
    // Integer elements may be wider than the parameter but not narrower, and the signedness must
    // match: a 4-byte signed array can take 2-byte signed values, while an unsigned one is
    // refused. A bit fits unsigned elements of any width.
    switch (type) {
    case MMS_TYPE_S8:
    case MMS_TYPE_S16:
    case MMS_TYPE_S32:
        return t == HVariant::SINT && size >= (type & 0xFFu);
    case MMS_TYPE_BIT:
        return t == HVariant::UINT;
    case MMS_TYPE_U8:
    case MMS_TYPE_U16:
    case MMS_TYPE_U32:
        return t == HVariant::UINT && size >= (type & 0xFFu);
    case MMS_TYPE_FLOAT:
        return t == HVariant::FLT && size >= 4;
    case MMS_TYPE_STRING:
        return t == HVariant::STR;
    default:
        return false;
    }
}

// The literal element count of a range in 64 bits; MMS_E_NOTFOUND for a last below its first.
uint32 rangeCount(uint64_t* out, uint32 const* first, uint32 const* last, uint32 depth) {
    // Levels multiply, so ranges 0 to 1 and 2 to 4 give 2 * 3 = 6 elements. A last of 0xFFFFFFFF
    // has no special meaning here and is counted literally, unlike in rangeShape.
    uint64_t product = 1;
    for (uint32 l = 0; l < depth; ++l) {
        if (last[l] < first[l]) {
            return MMS_E_NOTFOUND;
        }
        // Widened before the subtraction, since a range from 0 to 0xFFFFFFFF has 2^32 elements and
        // would wrap to 0 in 32 bits. A product that still fits 32 bits times such a count stays
        // below 2^64, so the multiplication can't overflow.
        uint64_t const n = uint64_t(last[l]) - first[l] + 1;
        // Saturates once past 32 bits: only whether it fits matters then.
        product = product > 0xFFFFFFFFu ? product : product * n;
    }
    *out = product;
    return MMS_OK;
}

// A failure of the plug-in pass is not the set's.
uint32 pluginBits(uint32 rc) {
    if (mmsFailed(rc)) {
        return 0;
    }
    // A change made during the plug-in pass is reported under its own bit, so that callers can
    // tell it from the change made by the set itself. All other success bits are dropped.
    uint32 bits = 0;
    if ((rc & MMS_S_PLUGIN_TOOK) != 0) {
        bits |= MMS_S_PLUGIN_TOOK;
    }
    if ((rc & MMS_S_CHANGED) != 0) {
        bits |= MMS_S_PLUGIN_CHANGED;
    }
    return bits;
}

} // namespace

// ---- setting ----------------------------------------------------------------------------------

uint32 Root::setPrmFast(HVariant const& value, uint32 const* indexes, uint32 const* channels, uint32 depth,
                        uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 /*option*/, uint32 setterId,
                        ISetChecker const* checker, uint32 notifyMode, ExternalSetArg const* external) {
    // One call writes the requested element and then each element the linker names for it. A pass
    // writes the value and, if that changed something where a plug-in is present, writes it a
    // second time for the plug-ins. The status bits of all passes are combined into the result.
    if (indexes == nullptr || channels == nullptr || depth == 0) {
        return MMS_E_NOTFOUND;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    AddressCopy requested;
    if (!requested.set(indexes, channels, depth)) {
        return MMS_E_NOTFOUND;
    }
    DirtyFlagHolder holder(&m_tasks, notifyMode, notifySetter, setterId);
    AddressCopy pass = requested;
    // The copy made above still points at the arrays in requested. Binding it to its own arrays
    // lets later passes overwrite the address while requested stays intact for the linker.
    pass.fast = {pass.indexes, pass.channels, depth};
    HVariant passValue = value;
    HVariant firstValue;
    bool haveFirstValue = false;
    uint8 passFactor = factor;
    IChannelLinkItem const* firstLink = nullptr;
    IChannelLinkItem const* link = nullptr;
    if (m_linker != nullptr) {
        bool end = false;
        // Looked up before the first write because the first link may replace the value that the
        // requested element itself receives. The requested channels also serve as the last
        // channels, since a single element is a range that starts and ends at the same place.
        firstLink = m_linker->getFirstLink(&requested.fast, requested.channels, &end);
        if (firstLink != nullptr && !mmsFailed(firstLink->getFirstValue(&firstValue, value))) {
            haveFirstValue = true;
            passValue = firstValue;
        }
    }
    uint32 total = MMS_OK;
    for (bool first = true;; first = false) {
        // Built afresh for each pass, because the plug-in write below changes the factor and
        // removes the order notification from it.
        Collection::SetContext set{passFactor, checkMode, checker, m_dataPool, &holder, m_factors, m_plugins, &m_orderNotify};
        uint8 pluginPresent = 0;
        HVariant old;
        uint32 const rc = m_top->setPrm(&pluginPresent, &old, passValue, &pass.fast, 0, set, kTopPosition);
        // A failed pass ends the whole set with its code. Nothing here takes back the writes of
        // earlier passes, so a failure at a linked element leaves the requested element changed.
        if (mmsFailed(rc)) {
            return rc;
        }
        uint32 result = rc;
        // Both conditions matter: an unchanged value needs no second write, and neither does a
        // parameter for which no plug-in was reported. The second write uses the mapped factor and
        // no order notification, and a failure in it adds nothing to the result.
        if ((rc & MMS_S_CHANGED) != 0 && pluginPresent != 0) {
            holder.changeSubscribeMode(1);
            set.factor = mapFactor(external, factor, 1);
            set.orderNotify = nullptr;
            HVariant again;
            result |= pluginBits(m_top->setPrm(nullptr, &again, passValue, &pass.fast, 0, set, kTopPosition));
        }
        total |= result;
        if (m_linker == nullptr) {
            break;
        }
        // The previous link is the cursor for finding the next, and the lookup goes by the
        // requested address, not by the address of the pass just done. The loop ends when the
        // linker returns null.
        link = first ? firstLink : m_linker->getNextLink(&requested.fast, link);
        if (link == nullptr) {
            break;
        }
        uint32 const* linkIndexes = link->getIndexes();
        uint32 const* linkChannels = link->getChannels();
        if (linkIndexes == nullptr || linkChannels == nullptr) {
            break;
        }
        if (link->hasValue()) {
            HVariant converted;
            // Each link converts from the same starting value, either the one the first link
            // supplied or the caller's, so conversions don't build on each other. A failed
            // conversion ends the chain but keeps the success of the passes already made.
            if (mmsFailed(link->convertValue(&converted, haveFirstValue ? firstValue : value))) {
                break;
            }
            passValue = converted;
        } else {
            // A link without a value of its own gets the caller's value, even if the first link
            // supplied another one for the requested element. Without this line it would inherit
            // the converted value of the link before it.
            passValue = value;
        }
        (void)pass.set(linkIndexes, linkChannels, depth);
        holder.changeSubscribeMode(1);
        // From the first link on the factor is the mapped one; only the requested element's own
        // write uses the caller's factor directly.
        passFactor = mapFactor(external, factor, 1);
    }
    return total;
}

// Walks the collection tree along the indexes and gives two lengths per level. The nominal length
// is the range as asked for and sets where a value sits in the caller's array; the existing length
// is the part that really has channels and limits what is visited.
uint32 Root::rangeShape(Parameter** prm, uint32* existing, uint64_t* nominal, uint32 const* indexes,
                        uint32 const* first, uint32 const* last, uint32 depth) const {
    if (depth == 0 || depth > kMaxAddressLevels || m_top == nullptr) {
        return MMS_E_NOTFOUND;
    }
    Collection const* node = m_top;
    for (uint32 l = 0; l < depth; ++l) {
        Parameter* p = nullptr;
        Collection* c = nullptr;
        // The address must end exactly at a parameter. Meeting a parameter before the last level
        // or still holding a collection at the last one both count as not found.
        if (node == nullptr || mmsFailed(node->child(indexes[l], &p, &c)) || (p != nullptr && l + 1 != depth) ||
            (c != nullptr && l + 1 == depth)) {
            return MMS_E_NOTFOUND;
        }
        uint32 count = 0;
        if (p != nullptr) {
            (void)p->getNodeArraySize(&count);
            *prm = p;
        } else {
            count = c->channels();
        }
        // A last of 0xFFFFFFFF means up to the final channel. With 8 channels and a first of 6
        // that gives a nominal length of 2, while a last of 9 gives 4, although only channels 6
        // and 7 exist.
        nominal[l] = last[l] == 0xFFFFFFFFu ? (first[l] < count ? uint64_t(count) - first[l] : 0)
                                            : uint64_t(last[l]) - first[l] + 1;
        // The clipped length: for channels 6 to 9 out of 8 this is min(4, 8 - 6) = 2. A first at
        // or past the count gives 0, which is tested before the subtraction so that it can't wrap.
        existing[l] = first[l] >= count ? 0 : uint32(std::min<uint64_t>(nominal[l], uint64_t(count) - first[l]));
        node = c;
    }
    return MMS_OK;
}

// Writes a whole range with one collection call per pass, then follows the links with further
// range passes. Ranges that the linker can't link as a whole go to setPrmRepeatFast, which sets
// them element by element.
uint32 Root::setPrmArrayFast(HVariantArray const& values, uint32 const* indexes, uint32 const* firstChannels,
                             uint32 const* lastChannels, uint32 depth, uint8 const* factors, uint8 repeat,
                             uint8 singleFactor, uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                             ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                             ExternalSetArg const* external) {
    if (indexes == nullptr || firstChannels == nullptr || lastChannels == nullptr || depth == 0) {
        return MMS_E_NOTFOUND;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    uint64_t count = 0;
    uint32 rc = rangeCount(&count, firstChannels, lastChannels, depth);
    if (mmsFailed(rc)) {
        return rc;
    }
    // A count past 32 bits can never equal an array's length; with repeat the collections stop at
    // their last channels.
    if (repeat != 0 ? values.getLength() == 0 : (count > 0xFFFFFFFFu || values.getLength() != count)) {
        return MMS_E_BADARG;
    }
    AddressCopy requested;
    // This also guards the copies of the last channels further down, which have room for only
    // kMaxAddressLevels entries. It must therefore stay ahead of them.
    if (!requested.set(indexes, firstChannels, depth)) {
        return MMS_E_NOTFOUND;
    }
    uint32 requestedLast[kMaxAddressLevels] = {};
    std::memcpy(requestedLast, lastChannels, depth * sizeof(uint32));
    // Bit 0 of the link option switches linking off, and the range is then written directly
    // whatever the linker would say. Otherwise a range that isn't linkable goes element by
    // element, where setPrmFast looks up the links for each one.
    if ((linkOption & 1u) == 0 && m_linker != nullptr && !m_linker->isArrayLinkable(&requested.fast, requestedLast)) {
        return setPrmRepeatFast(values, indexes, firstChannels, lastChannels, depth, factors, repeat, singleFactor,
                                notifySetter, checkMode, option, setterId, checker, linkOption, notifyMode,
                                external);
    }
    // The old values let the plug-in pass see which elements changed; made before anything is
    // written. A repeat range is driven with the requested value instead.
    std::unique_ptr<uint8[]> oldMemory;
    std::unique_ptr<HVariantArray> old;
    // Without plug-ins nobody would compare old values, so the memory is saved. If the shape can't
    // be found, old stays null as well and the plug-in pass falls back on the requested values.
    if (m_pluginCount != 0 && repeat == 0) {
        Parameter* prm = nullptr;
        uint32 existing[kMaxAddressLevels];
        uint64_t nominal[kMaxAddressLevels];
        int type = 0;
        uint32 size = 0;
        if (!mmsFailed(rangeShape(&prm, existing, nominal, indexes, firstChannels, lastChannels, depth)) &&
            oldArrayShape(prm, &type, &size)) {
            // The count is known to fit 32 bits here because repeat is 0, so the 64-bit product
            // can't overflow. Six float elements need 6 * 4 = 24 bytes; a total beyond 32 bits is
            // treated like a failed allocation, before anything has been written.
            uint64_t const bytes = count * size;
            oldMemory.reset(bytes > 0xFFFFFFFFu ? nullptr : new (std::nothrow) uint8[size_t(bytes)]());
            if (oldMemory == nullptr) {
                return MMS_E_NOMEM;
            }
            // oldMemory is declared ahead of old, so the array object is destroyed first and the
            // block it was given outlives it.
            old = std::make_unique<HVariantArray>(oldMemory.get(), type, size, uint32(count));
        }
    }
    DirtyFlagHolder holder(&m_tasks, notifyMode, notifySetter, setterId);
    uint8 const single = factors == nullptr ? 0 : factors[0];
    uint8 const* passFactors = factors;
    std::unique_ptr<uint8[]> mapped;
    uint8 mappedSingle = 0;
    // Maps the factors at most once and only when a plug-in or link pass needs them, so the
    // requested range is written with the caller's own. It switches passFactors to the mapped set,
    // which then stays in use. False means the memory for the mapped set could not be had.
    auto mapFactors = [&]() -> bool {
        if (external == nullptr || external->object == nullptr) {
            return true;
        }
        // Recognises earlier work by the allocated array or, for a single factor, by passFactors
        // already pointing at mappedSingle.
        if (mapped != nullptr || (singleFactor != 0 && passFactors == &mappedSingle)) {
            return true;
        }
        if (singleFactor != 0 || factors == nullptr) {
            mappedSingle = mapFactor(external, single, 1);
            passFactors = &mappedSingle;
            return true;
        }
        mapped.reset(new (std::nothrow) uint8[size_t(count)]);
        if (mapped == nullptr) {
            return false;
        }
        for (uint64_t i = 0; i < count; ++i) {
            mapped[i] = mapFactor(external, factors[i], 1);
        }
        passFactors = mapped.get();
        return true;
    };
    // Missing factors also count as single. passFactors may later point at mappedSingle, which is
    // one byte, so indexing it by element would read past it.
    uint8 const passSingle = (singleFactor != 0 || factors == nullptr) ? 1 : 0;
    AddressCopy pass = requested;
    pass.fast = {pass.indexes, pass.channels, depth};
    uint32 passLast[kMaxAddressLevels];
    std::memcpy(passLast, requestedLast, sizeof(passLast));
    IChannelLinkItem const* link = nullptr;
    bool const linked = m_linker != nullptr && (linkOption & 1u) == 0;
    uint32 total = MMS_OK;
    for (bool first = true;; first = false) {
        // Read again on every pass, since mapFactors may have moved passFactors in the meantime.
        uint8 const passFactor = passFactors == nullptr ? 0 : passFactors[0];
        Collection::SetContext set{passFactor, checkMode, checker, m_dataPool, &holder, m_factors, m_plugins, &m_orderNotify};
        // Starts again at 0 for each pass, so a linked range takes the same values as the
        // requested one from the beginning.
        uint32 valueIndex = 0;
        Collection::ArrayContext array{&valueIndex, old.get(), &values, passFactors, repeat, passSingle};
        uint8 pluginPresent = 0;
        rc = m_top->setPrmArray(&pluginPresent, array, &pass.fast, passLast, 0, set, kTopPosition);
        if (mmsFailed(rc)) {
            return rc;
        }
        total |= rc;
        // The plug-in pass runs only after a write that changed something where a plug-in is
        // present. Its address and last channels are those of the current pass, so linked ranges
        // are driven too.
        if ((rc & MMS_S_CHANGED) != 0 && pluginPresent != 0) {
            holder.changeSubscribeMode(1);
            holder.changeLocalFlagMode(false);
            // The values are already written at this point, so running out of memory for the
            // factors ends the call with the success gathered so far instead of an error.
            if (!mapFactors()) {
                return total;
            }
            uint32 const driven = pluginDriver(&holder, values, old.get(), pass.indexes, pass.channels, passLast,
                                               depth, passFactors, repeat, passSingle, checkMode, checker);
            if (!mmsFailed(driven)) {
                total |= driven;
            }
        }
        if (!linked) {
            break;
        }
        if (first) {
            bool end = false;
            link = m_linker->getFirstLink(&requested.fast, requestedLast, &end);
        } else {
            link = m_linker->getNextLink(&requested.fast, link);
        }
        // A link that lacks any of the three vectors ends the chain, because the copies below read
        // all of them.
        if (link == nullptr || link->getIndexes() == nullptr || link->getChannels() == nullptr ||
            link->getLastChannels() == nullptr) {
            break;
        }
        (void)pass.set(link->getIndexes(), link->getChannels(), depth);
        std::memcpy(passLast, link->getLastChannels(), depth * sizeof(uint32));
        holder.changeSubscribeMode(1);
        // Needed here as well as before the plug-in pass: if the requested range changed nothing,
        // no plug-in pass ran and the factors are still unmapped when the first linked range is
        // written.
        if (!mapFactors()) {
            return total;
        }
    }
    return total;
}

// Sets a range through one setPrmFast call per element, so each element gets its own link lookup,
// value conversion and plug-in write.
uint32 Root::setPrmRepeatFast(HVariantArray const& values, uint32 const* indexes, uint32 const* firstChannels,
                              uint32 const* lastChannels, uint32 depth, uint8 const* factors, uint8 repeat,
                              uint8 singleFactor, uint8 notifySetter, uint16 checkMode, uint8 option,
                              uint32 setterId, ISetChecker const* checker, uint32 /*linkOption*/,
                              uint32 notifyMode, ExternalSetArg const* external) {
    if (indexes == nullptr || firstChannels == nullptr || lastChannels == nullptr || depth == 0) {
        return MMS_E_NOTFOUND;
    }
    if (depth > kMaxAddressLevels) {
        return MMS_E_BADARG;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    uint64_t count = 0;
    uint32 rc = rangeCount(&count, firstChannels, lastChannels, depth);
    if (mmsFailed(rc)) {
        return rc;
    }
    // With repeat only the first value is used, so any array that isn't empty will do. Otherwise
    // the array must hold exactly one value per requested element, whether that element exists or
    // not.
    if (repeat != 0 ? values.getLength() == 0 : (count > 0xFFFFFFFFu || values.getLength() != count)) {
        return MMS_E_BADARG;
    }
    // Only existing elements are visited; value positions still follow the requested range.
    Parameter* prm = nullptr;
    uint32 existing[kMaxAddressLevels];
    uint64_t nominal[kMaxAddressLevels];
    rc = rangeShape(&prm, existing, nominal, indexes, firstChannels, lastChannels, depth);
    if (mmsFailed(rc)) {
        return rc;
    }
    for (uint32 l = 0; l < depth; ++l) {
        // One level without existing channels leaves no element to visit, which counts as success.
        // Leaving here also keeps the subtraction below from wrapping at 0.
        if (existing[l] == 0) {
            return MMS_OK;
        }
    }
    uint32 offset[kMaxAddressLevels] = {};
    uint32 zero[kMaxAddressLevels] = {};
    uint32 top[kMaxAddressLevels] = {};
    for (uint32 l = 0; l < depth; ++l) {
        top[l] = existing[l] - 1;
    }
    uint32 total = MMS_OK;
    for (;;) {
        uint64_t position = 0;
        uint32 channels[kMaxAddressLevels];
        for (uint32 l = 0; l < depth; ++l) {
            // Positions count through the nominal lengths, the last level running fastest. With
            // nominal lengths 2 and 4, of which 2 and 2 exist, offset 1, 1 gives 1 * 4 + 1 = 5;
            // counting by existing lengths would give 3 and pick another element's value.
            position = position * nominal[l] + offset[l];
            channels[l] = firstChannels[l] + offset[l];
        }
        HVariant value;
        if (mmsFailed(values.getValue(&value, repeat != 0 ? 0 : uint32(position)))) {
            return MMS_E_BADARG;
        }
        uint8 const factor =
            factors == nullptr ? 0 : factors[singleFactor != 0 ? 0 : size_t(position)];
        rc = setPrmFast(value, indexes, channels, depth, factor, notifySetter, checkMode, option, setterId, checker,
                        notifyMode, external);
        // The first failing element stops the range, and the elements set before it keep their new
        // values.
        if (mmsFailed(rc)) {
            return rc;
        }
        total |= rc;
        // Steps the offsets between zero and top, both inclusive. Any result other than MMS_OK
        // means no further combination and ends the loop.
        if (CommonFunction::incrementVector(offset, zero, top, depth) != MMS_OK) {
            break;
        }
    }
    return total;
}

// ---- plug-in drivers --------------------------------------------------------------------------

uint32 Root::pluginDriver(DirtyFlagHolder* holder, uint8 factor, uint8* scanArea) {
    // Drives the plug-ins from a scan area: it finds a changed parameter, sets its stored value
    // again at the same address, and searches on from there. The scan area is used up on the way,
    // so callers must hand in memory whose bits they can lose.
    if (holder == nullptr || scanArea == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_plugins == nullptr) {
        return MMS_E_MISSING;
    }
    if (m_pluginCount == 0 || m_top == nullptr) {
        return MMS_OK;
    }
    uint32 total = MMS_OK;
    AddressCopy found;
    bool haveStart = false;
    // Each pass clears one bit, so a scan area of n bits ends the driver within n passes.
    uint64_t const passes = uint64_t(m_tasks.getDirtyMemSize()) * 8;
    for (uint64_t n = 0; n < passes; ++n) {
        HVariant value;
        uint8 storedFactor = 0;
        uint32 indexes[kMaxAddressLevels] = {};
        uint32 channels[kMaxAddressLevels] = {};
        uint32 levels = 0;
        // The search starts at the top on the first pass and from the last found address
        // afterwards. The 1 before the data pool asks for the found bit to be cleared, which the
        // limit on passes depends on.
        uint32 const rc =
            m_top->getChangedPrmAddr(&value, &storedFactor, indexes, channels, &levels, kMaxAddressLevels,
                                     haveStart ? &found.fast : nullptr, 0, 1, m_dataPool, scanArea, m_factors,
                                     kTopPosition);
        if (mmsFailed(rc) || (rc & MMS_S_FOUND) == 0 || levels == 0) {
            break;
        }
        (void)found.set(indexes, channels, levels);
        haveStart = true;
        // No check mode and no checker are given, because the value was just read from the store
        // and isn't new input.
        Collection::SetContext set{factor, 0, nullptr, m_dataPool, holder, m_factors, m_plugins, nullptr};
        HVariant old;
        total |= pluginBits(m_top->setPrm(nullptr, &old, value, &found.fast, 0, set, kTopPosition));
    }
    return total;
}

// Drives the plug-ins for a range that has just been written. It sets the existing elements again
// one by one, using the old values, where there are any, to leave out those that didn't change.
uint32 Root::pluginDriver(DirtyFlagHolder* holder, HVariantArray const& values, HVariantArray const* old,
                          uint32 const* indexes, uint32 const* firstChannels, uint32 const* lastChannels,
                          uint32 depth, uint8 const* factors, uint8 repeat, uint8 singleFactor, uint16 checkMode,
                          ISetChecker const* checker) {
    if (depth > kMaxAddressLevels || indexes == nullptr || firstChannels == nullptr || lastChannels == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_plugins == nullptr) {
        return MMS_E_MISSING;
    }
    if (m_pluginCount == 0) {
        return MMS_OK;
    }
    Parameter* prm = nullptr;
    uint32 existing[kMaxAddressLevels];
    uint64_t nominal[kMaxAddressLevels];
    if (mmsFailed(rangeShape(&prm, existing, nominal, indexes, firstChannels, lastChannels, depth))) {
        return MMS_E_NOTFOUND;
    }
    for (uint32 l = 0; l < depth; ++l) {
        if (existing[l] == 0) {
            return MMS_OK;
        }
    }
    uint32 offset[kMaxAddressLevels] = {};
    uint32 zero[kMaxAddressLevels] = {};
    uint32 top[kMaxAddressLevels] = {};
    for (uint32 l = 0; l < depth; ++l) {
        top[l] = existing[l] - 1;
    }
    AddressCopy element;
    uint32 total = MMS_OK;
    for (;;) {
        uint64_t position = 0;
        uint32 channels[kMaxAddressLevels];
        for (uint32 l = 0; l < depth; ++l) {
            position = position * nominal[l] + offset[l];
            channels[l] = firstChannels[l] + offset[l];
        }
        (void)element.set(indexes, channels, depth);
        HVariant requested;
        // A value that can't be read ends the drive without an error, and the bits gathered so far
        // are returned.
        if (mmsFailed(values.getValue(&requested, repeat != 0 ? 0 : uint32(position)))) {
            break;
        }
        HVariant toSet = requested;
        bool setAgain = true;
        if (old != nullptr) {
            HVariant before;
            HVariant current;
            HVariantWrapper read(&current, nullptr, 0);
            // An element is set again only if the request differed from the old value and the
            // store now differs from it too. With an old value of 3 and a request of 9, a store
            // still at 3 is skipped, while a store at 7 is set again. The read passes no dirty
            // memory and asks for no clearing.
            if (mmsFailed(old->getValue(&before, uint32(position))) || before == requested ||
                mmsFailed(m_top->getPrm(&read, nullptr, &element.fast, 0, 0, m_dataPool, nullptr, m_factors,
                                        kTopPosition)) ||
                current == before) {
                setAgain = false;
            }
            // What goes out again is the stored value, which can differ from the requested one, as
            // with the 7 above. For a skipped element the assignment has no effect.
            toSet = current;
        }
        if (setAgain) {
            uint8 const factor = factors == nullptr ? 0 : factors[singleFactor != 0 ? 0 : size_t(position)];
            Collection::SetContext set{factor, checkMode, checker, m_dataPool, holder, m_factors, m_plugins, nullptr};
            HVariant previous;
            uint32 const rc = m_top->setPrm(nullptr, &previous, toSet, &element.fast, 0, set, kTopPosition);
            // A failing element is passed over and the rest of the range is still driven, unlike
            // in setPrmRepeatFast.
            if (!mmsFailed(rc)) {
                total |= pluginBits(rc);
            }
        }
        if (CommonFunction::incrementVector(offset, zero, top, depth) != MMS_OK) {
            break;
        }
    }
    return total;
}

// ---- reset, check, read -----------------------------------------------------------------------

uint32 Root::resetPrmFast(uint32 const* indexes, uint32 const* channels, uint32 depth, uint8 wholeCollection,
                          uint8 factor, uint8 notifySetter, uint32 setterId) {
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    DirtyFlagHolder holder(&m_tasks, 0, notifySetter, setterId);
    char const* strings = reinterpret_cast<char const*>(m_strings.getPoolPointer());
    // Any missing part of the address selects a reset of everything under the top collection. A
    // caller that passes a null vector by mistake therefore resets all parameters instead of
    // getting an error.
    bool const all = indexes == nullptr || channels == nullptr || depth == 0;
    Collection::TagView const tags{m_tags.getTagInfoPointer(), m_tags.getTagInfoSize(), 0};
    if (all) {
        return m_top->setDefaultPrms(m_dataPool, strings, factor, &holder, m_factors, kTopPosition, tags);
    }
    AddressCopy address;
    if (!address.set(indexes, channels, depth)) {
        return MMS_E_NOTFOUND;
    }
    return m_top->resetPrm(&address.fast, 0, wholeCollection != 0, m_dataPool, strings, factor, &holder, m_factors,
                           kTopPosition, tags);
}

// Checks a value against the parameter without storing it. The address takes no channels, so
// channel 0 stands in at each level.
uint32 Root::checkPrmFast(HVariant* value, uint32 const* indexes, uint32 depth, uint16 checkMode) const {
    if (indexes == nullptr || depth == 0) {
        return MMS_E_NOTFOUND;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    AddressCopy address;
    if (!address.set(indexes, nullptr, depth)) {
        return MMS_E_NOTFOUND;
    }
    return m_top->checkPrm(value, &address.fast, 0, checkMode);
}

// Reads one element; the subscriber selects the dirty memory that clearDirty applies to.
uint32 Root::getPrmFast(HVariant* value, uint8* factorOut, uint32 const* indexes, uint32 const* channels,
                        uint32 depth, uint8 clearDirty, uint32 subscriber) {
    if (indexes == nullptr || channels == nullptr || depth == 0) {
        return MMS_E_NOTFOUND;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    AddressCopy address;
    if (!address.set(indexes, channels, depth)) {
        return MMS_E_NOTFOUND;
    }
    HVariantWrapper out(value, nullptr, 0);
    return m_top->getPrm(&out, factorOut, &address.fast, 0, clearDirty, m_dataPool,
                         m_tasks.getTaskDirtyMem(subscriber), m_factors, kTopPosition);
}

uint32 Root::getPrmArrayFast(HVariantArray* values, uint8* factorsOut, uint32 capacity, uint8* dirtyBitsOut,
                             uint32 const* indexes, uint32 const* firstChannels, uint32 const* lastChannels,
                             uint32 depth, uint8 clearDirty, uint32 subscriber) {
    if (values == nullptr) {
        return MMS_E_BADARG;
    }
    if (indexes == nullptr || firstChannels == nullptr || lastChannels == nullptr || depth == 0) {
        return MMS_E_NOTFOUND;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    uint64_t count = 0;
    uint32 rc = rangeCount(&count, firstChannels, lastChannels, depth);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The array must match the range exactly, as there is no repeat for reads. A capacity of 0
    // skips the test of the factor room; any other value must equal the count too.
    if (count != values->getLength() || (capacity != 0 && capacity != count)) {
        return MMS_E_BADARG;
    }
    AddressCopy address;
    if (!address.set(indexes, firstChannels, depth)) {
        return MMS_E_NOTFOUND;
    }
    uint32 type = 0;
    rc = m_top->getPrmType(&type, &address.fast, 0);
    if (mmsFailed(rc)) {
        return rc;
    }
    // Done before the collection fills the array, so a mismatch in class or width is refused
    // before any element is written.
    if (!arrayFits(*values, type)) {
        return MMS_E_BADARG;
    }
    uint32 last[kMaxAddressLevels] = {};
    std::memcpy(last, lastChannels, depth * sizeof(uint32));
    uint32 valueIndex = 0;
    return m_top->getPrmArray(&valueIndex, values, factorsOut, dirtyBitsOut, &address.fast, last, 0, clearDirty,
                              m_dataPool, m_tasks.getTaskDirtyMem(subscriber), m_factors, kTopPosition);
}

// ---- change queries ---------------------------------------------------------------------------

uint32 Root::isChangedFast(uint8* changed, uint32 const* indexes, uint32 const* channels, uint32 depth, uint8 clear,
                           uint32 subscriber) {
    // A depth of 0 is allowed here, even with null vectors, and puts the question to the top
    // collection as a whole. Reads and sets refuse it, since they need one parameter.
    if (depth > 0 && (indexes == nullptr || channels == nullptr)) {
        return MMS_E_NOTFOUND;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    uint8* const dirty = m_tasks.getTaskDirtyMem(subscriber);
    if (dirty == nullptr) {
        return MMS_E_BADARG;
    }
    AddressCopy address;
    if (!address.set(indexes, channels, depth)) {
        return MMS_E_NOTFOUND;
    }
    return m_top->isChanged(changed, &address.fast, 0, clear, dirty, kTopPosition);
}

// Works like isChangedFast, but on the subscriber's two import memories, both of which must exist.
uint32 Root::isImportedFast(uint8* imported, uint32 const* indexes, uint32 const* channels, uint32 depth,
                            uint8 clear, uint32 subscriber) {
    if (depth > 0 && (indexes == nullptr || channels == nullptr)) {
        return MMS_E_NOTFOUND;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    uint8* const searcher = m_tasks.getTaskImportSearcherMem(subscriber);
    uint8* const flags = m_tasks.getTaskImportFlagMem(subscriber);
    if (searcher == nullptr || flags == nullptr) {
        return MMS_E_BADARG;
    }
    AddressCopy address;
    if (!address.set(indexes, channels, depth)) {
        return MMS_E_NOTFOUND;
    }
    return m_top->isImported(imported, &address.fast, 0, clear, searcher, flags, kTopPosition);
}

uint32 Root::getChangedPrmAddrFast(HVariant* value, uint8* factorOut, uint32* depthOut, uint32* indexesOut,
                                   uint32* channelsOut, uint32 capacity, uint32 const* fromIndexes,
                                   uint32 const* fromChannels, uint32 fromDepth, uint8 clear, uint32 subscriber) {
    if (value == nullptr || factorOut == nullptr || depthOut == nullptr || indexesOut == nullptr ||
        channelsOut == nullptr) {
        return MMS_E_BADARG;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    uint8* const dirty = m_tasks.getTaskDirtyMem(subscriber);
    if (dirty == nullptr) {
        return MMS_E_BADARG;
    }
    AddressCopy from;
    // Start indexes that are null or have no levels leave from at 0 levels. The call below then
    // passes a null start, which makes the search begin at the top.
    if (fromIndexes != nullptr && fromDepth > 0 && !from.set(fromIndexes, fromChannels, fromDepth)) {
        return MMS_E_NOTFOUND;
    }
    // Found into scratch room so a search that finds nothing leaves the outputs untouched.
    HVariant foundValue;
    uint8 foundFactor = 0;
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 channels[kMaxAddressLevels] = {};
    uint32 levels = 0;
    uint32 const rc = m_top->getChangedPrmAddr(&foundValue, &foundFactor, indexes, channels, &levels,
                                               std::min(capacity, kMaxAddressLevels),
                                               from.fast.levels > 0 ? &from.fast : nullptr, 0, clear, m_dataPool,
                                               dirty, m_factors, kTopPosition);
    if (mmsFailed(rc)) {
        return rc;
    }
    // A search that succeeds without a hit is turned into MMS_E_NOMORE, so a caller can loop until
    // that code and tell it from real failures.
    if ((rc & MMS_S_FOUND) == 0) {
        return MMS_E_NOMORE;
    }
    *value = foundValue;
    *factorOut = foundFactor;
    *depthOut = levels;
    std::copy(indexes, indexes + levels, indexesOut);
    std::copy(channels, channels + levels, channelsOut);
    return MMS_OK;
}

// Searches only under the given address and returns a channel instead of a full address. The
// outputs are again written only on a hit.
uint32 Root::getChangedPrmChFast(HVariant* value, uint8* factorOut, uint32* channelOut, uint32 const* indexes,
                                 uint32 const* channels, uint32 depth, uint8 clear, uint32 subscriber) {
    if (value == nullptr || factorOut == nullptr || channelOut == nullptr) {
        return MMS_E_BADARG;
    }
    if (indexes == nullptr || channels == nullptr || depth == 0) {
        return MMS_E_NOTFOUND;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    uint8* const dirty = m_tasks.getTaskDirtyMem(subscriber);
    if (dirty == nullptr) {
        return MMS_E_BADARG;
    }
    AddressCopy address;
    if (!address.set(indexes, channels, depth)) {
        return MMS_E_NOTFOUND;
    }
    HVariant foundValue;
    uint8 foundFactor = 0;
    uint32 channel = 0;
    uint32 const rc = m_top->getChangedPrmCh(&foundValue, &foundFactor, &channel, &address.fast, 0, clear,
                                             m_dataPool, dirty, m_factors, kTopPosition);
    if (mmsFailed(rc)) {
        return rc;
    }
    if ((rc & MMS_S_FOUND) == 0) {
        return MMS_E_NOMORE;
    }
    *value = foundValue;
    *factorOut = foundFactor;
    *channelOut = channel;
    return MMS_OK;
}

// The import counterpart of getChangedPrmAddrFast: it returns the address of a collection, so
// there is no value or factor to hand out.
uint32 Root::getImportedCollectionAddrFast(uint32* depthOut, uint32* indexesOut, uint32* channelsOut,
                                           uint32 capacity, uint32 const* fromIndexes, uint32 const* fromChannels,
                                           uint32 fromDepth, uint8 clear, uint32 subscriber) {
    if (depthOut == nullptr || indexesOut == nullptr || channelsOut == nullptr) {
        return MMS_E_BADARG;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    uint8* const searcher = m_tasks.getTaskImportSearcherMem(subscriber);
    uint8* const flags = m_tasks.getTaskImportFlagMem(subscriber);
    if (searcher == nullptr || flags == nullptr) {
        return MMS_E_BADARG;
    }
    AddressCopy from;
    if (fromIndexes != nullptr && fromDepth > 0 && !from.set(fromIndexes, fromChannels, fromDepth)) {
        return MMS_E_NOTFOUND;
    }
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 channels[kMaxAddressLevels] = {};
    uint32 levels = 0;
    uint32 const rc = m_top->getImportedCollectionAddr(indexes, channels, &levels,
                                                       std::min(capacity, kMaxAddressLevels),
                                                       from.fast.levels > 0 ? &from.fast : nullptr, 0, clear,
                                                       flags, searcher, kTopPosition);
    if (mmsFailed(rc)) {
        return rc;
    }
    if ((rc & MMS_S_FOUND) == 0) {
        return MMS_E_NOMORE;
    }
    *depthOut = levels;
    std::copy(indexes, indexes + levels, indexesOut);
    std::copy(channels, channels + levels, channelsOut);
    return MMS_OK;
}

// This and the two flag calls below go straight to the task data without the ready check that the
// other calls make.
uint32 Root::getTransactionDirty(uint8* dirty, uint32 subscriber) const {
    return m_tasks.getTransactionDirty(dirty, subscriber);
}

uint32 Root::raiseDirtyFlag(uint32 subscriber) {
    return m_tasks.setDirtyFlag(subscriber);
}

uint32 Root::clearDirtyFlag(uint32 subscriber) {
    return m_tasks.resetDirtyFlag(subscriber);
}

uint32 Root::setChannelLinker(IChannelLinker* linker) {
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    // Only the pointer is kept, and nothing here frees it, so the linker must stay alive as long
    // as sets may use it. Null switches linking off, since both setters test for it.
    m_linker = linker;
    return MMS_OK;
}

} // namespace MMS
