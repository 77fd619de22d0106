/*
 * Carries a write on one object over to the object it is paired with. linkPrm is the entry point:
 * it pairs or unpairs two objects itself, and for other entries it looks for the pair flag at the
 * end of the values. With the flag set and a partner present, the partner gets the same value, the
 * same change, or, for a logical position, a move that keeps the distance between the two.
 * Otherwise the written object alone is stored. The pairing lives in the database as one value per
 * object, so it is read again for each flagged write. Position writes also recompute the other
 * kind of position through the converters of the object's zone.
 */
#include "oak_PDBLinkPair.h"

#include "oak_OakPDB.h"
#include "oak_OakValueHelpers.h"
#include "oak_PDBLinkCoordinateTransformation.h"
#include "oak_PDBLinkSimple.h"
#include "oak_PDBLinkSolo.h"
#include "oak_PDBLinkXwCategory.h"
#include "pdb_IParameterDB.h"
#include "pdb_Mutex.h"

namespace OAK {

namespace {

namespace X = XwCategory;

// Type A for one object; storedInternal: its unclipped position as just read, or null.
uint32 typeAInternal(PDBLinkConverterList* list, LinkPrmMap const& links, std::vector<HVariant> const& logical,
                     uint32 ch, uint8 factor, HVariant const* storedInternal);

// Entries that a partner takes over when a pair is formed. copyParam walks them in this order and
// copies one value of each, so an entry with several elements would not be copied whole.
constexpr CATEGORY_OF_LinkPrm kCopyList[] = {
    X::PairSolo,        X::PairFaderLevel,  X::PairFaderOn,          X::PairVisible,
    X::PairAuxSendOn,   X::PairRevSendOn,   X::PairSubSendOn,        X::PairXYmode,
    X::PairZone,        CATEGORY_OF_LinkPrm(28), CATEGORY_OF_LinkPrm(29), CATEGORY_OF_LinkPrm(30),
    CATEGORY_OF_LinkPrm(31), CATEGORY_OF_LinkPrm(32), CATEGORY_OF_LinkPrm(33), CATEGORY_OF_LinkPrm(34),
    CATEGORY_OF_LinkPrm(35), CATEGORY_OF_LinkPrm(36), CATEGORY_OF_LinkPrm(37), CATEGORY_OF_LinkPrm(38),
    CATEGORY_OF_LinkPrm(39), X::LabelType,
};

// For these entries the partner receives the change, not the value, so two different settings stay
// as far apart as before. An entry missing here, and not a position, gets the same value on both
// objects.
bool isDifferenceEntry(CATEGORY_OF_LinkPrm c) {
    return c == X::PairAuxSendLevel || c == X::PairRevSendLevel || c == X::PairSizeH || c == X::PairSizeV ||
           c == X::PairSubSendLevel;
}

// Positions have three elements; linkPrm relies on this to tell a trailing pair flag from a
// coordinate.
bool isPosition(CATEGORY_OF_LinkPrm c) { return c == X::PhysicalPosition || c == X::LogicalPosition; }

// Turns any success code, including the 0 of a missing entry, into 1 and passes failures through
// unchanged.
uint32 handled(uint32 r) { return HLIB_FAILED(r) ? r : 1; }

}  // namespace

// Answers 1 for a write that was carried out and a failure code otherwise. The pair entry is dealt
// with first because its single value is never followed by a flag; the remaining entries go by
// flag, then by partner, then by category.
uint32 PDBLinkPair::linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written,
                            uint32 x, uint32 y, std::vector<HVariant> const& values, uint8 factor) {
    CATEGORY_OF_LinkPrm const category = entry.first;
    uint32 const ch = x;
    if (category == X::Pair) {
        if (values.size() != 1) {
            return kLinkFail;
        }
        // The old value must be read before anything is stored: linkPrmPair decides from old and
        // new together whether a pair is being made or dissolved.
        HVariant oldValue;
        uint32 const r = getVariant(links, X::Pair, ch, y, oldValue);
        if (HLIB_FAILED(r)) {
            return r;
        }
        return handled(linkPrmPair(links, X::Pair, ch, oldValue, values[0], factor));
    }
    if (values.empty()) {
        return kLinkFail;
    }
    // Only the memory service appends a pair flag; a list of exactly the parameter's elements (a
    // direct write) carries none.
    size_t const elements = isPosition(category) ? 3 : 1;
    // For a position, three values carry no flag and a fourth is the flag; for other entries the
    // second value is. So (x, y, z, 1) asks for the partner to follow, while (x, y, z) moves the
    // object alone.
    bool const flagged = values.size() > elements && values.back().toInt32() != 0;
    if (flagged) {
        HVariant pairValue;
        uint32 const r = getVariant(links, X::Pair, ch, y, pairValue);
        if (HLIB_FAILED(r)) {
            return r;
        }
        // A flagged write to an object without a partner falls through to the single-object
        // handling below, with the flag still at the end of values.
        if (isPair(pairValue.toUInt32())) {
            // The flag is cut off here, so the pair functions see parameter values only and can
            // check their exact count.
            std::vector<HVariant> const list(values.begin(), values.end() - 1);
            uint32 const pairCh = getPairCh(ch, pairValue.toUInt32());
            if (isDifferenceEntry(category)) {
                if (list.size() != 1) {
                    return kLinkFail;
                }
                return setDifferenceValuesToPairCh(links, category, ch, y, pairValue, list, factor);
            }
            if (category == X::PhysicalPosition) {
                if (list.size() != 3) {
                    return kLinkFail;
                }
                uint32 const r0 = setDifferenceValuesToPairCh(links, category, ch, y, pairValue, list, factor);
                if (HLIB_FAILED(r0)) {
                    return r0;
                }
                // Both physical positions are stored by now, and each object's logical ones are
                // derived from its own. The second recomputation runs even if the first fails;
                // joining the results keeps a failure of either one visible.
                uint32 const r1 = linkPrmPhysicalToLogical(converterList, links, ch);
                uint32 const r2 = linkPrmPhysicalToLogical(converterList, links, pairCh);
                uint32 const all = r0 | r1 | r2;
                return HLIB_FAILED(all) ? all : 1;
            }
            if (category == X::LogicalPosition) {
                return handled(
                    linkPrmLogicalToPhysicalWithPair(converterList, links, list, ch, pairCh, true, factor));
            }
            if (list.empty()) {
                return kLinkFail;
            }
            return setSameValueToPairCh(links, category, ch, pairCh, list[0], factor);
        }
    }
    if (category == X::LogicalPosition) {
        // Passing ch as its own partner, with withPair false, uses the same path for a single
        // object and skips the second write.
        return handled(linkPrmLogicalToPhysicalWithPair(converterList, links, values, ch, ch, false, factor));
    }
    if (category == X::PhysicalPosition) {
        return handled(linkPrmPhysicalToLogicalWithSet(converterList, links, written, ch, y, values, factor));
    }
    return handled(setVariant(links, category, ch, y, values[0], factor));
}

// Pair entries have nothing to recompute on a refresh, whatever the factor.
uint32 PDBLinkPair::update(LinkPrmMap const&, LinkPrmEntry const&, PDB::AddressId const&,
                           CATEGORY_OF_LinkUpdateFactor) {
    return 0;
}

// Only a change of state is accepted: unpaired to paired, or paired to unpaired. Writing a pair
// value over an existing pair, or clearing an object that has none, fails without storing
// anything, so a pair has to be dissolved before another is made.
uint32 PDBLinkPair::linkPrmPair(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch,
                                HVariant const& oldValue, HVariant const& newValue, uint8 factor) {
    bool const wasPaired = isPair(oldValue.toUInt32());
    bool const paired = isPair(newValue.toUInt32());
    if (!wasPaired && paired) {
        uint32 const pairCh = getPairCh(ch, newValue.toUInt32());
        uint32 const r = setPairInfo(links, category, ch, pairCh, newValue, factor);
        if (HLIB_FAILED(r)) {
            return r;
        }
        // The values are copied after the pair is recorded, from ch to its partner, so the object
        // that was written sets the common state.
        uint32 const copied = copyParam(links, ch, pairCh, factor);
        return HLIB_FAILED(copied) ? copied : r;
    }
    if (wasPaired && !paired) {
        // The partner comes from the old value, because the new one no longer names any.
        return setPairInfo(links, category, ch, getPairCh(ch, oldValue.toUInt32()), newValue, factor);
    }
    return kLinkFail;
}

// Copies the listed entries from ch to pairCh at y 0. An entry that is missing, unreadable or
// cannot be stored is skipped and the rest still go on; only a failed position update after the
// zone ends the loop early.
uint32 PDBLinkPair::copyParam(LinkPrmMap const& links, uint32 ch, uint32 pairCh, uint8) {
    PDB::IParameterDB& db = getOakPDB();
    HVariant value;
    for (CATEGORY_OF_LinkPrm category : kCopyList) {
        T_LINK_PRM const* e = findLink(links, category);
        if (e == nullptr) {
            continue;
        }
        if (HLIB_FAILED(db.getVariant(value, e->address.componentIndex(), e->address.addressIndex(), ch, 0, nullptr,
                                      0)) ||
            HLIB_FAILED(oakpdb_setVariantWithAtomic(e->address, pairCh, 0, value, kInternalFactor))) {
            continue;
        }
        // The partner's physical position stays where it is, but the new zone means another space
        // and another converter, so its logical positions have to be worked out again.
        if (category == X::PairZone) {
            uint32 const r = updateLogicalFromPhysicalForOBA(converterList, links, pairCh);
            if (HLIB_FAILED(r)) {
                return r;
            }
        } else if (category == X::PairSolo) {
            (void)linkPrmSolo(links, X::ObjectSoloInternal, e->address);
        }
    }
    return 0;
}

// The written object is stored with the caller's factor and the partner with kInternalFactor. The
// object comes first, so if its write fails the partner is left as it was. A missing entry counts
// as done.
uint32 PDBLinkPair::setSameValueToPairCh(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch,
                                         uint32 pairCh, HVariant const& value, uint8 factor) {
    T_LINK_PRM const* e = findLink(links, category);
    if (e == nullptr) {
        return 1;
    }
    uint32 r = oakpdb_setVariantWithAtomic(e->address, ch, 0, value, factor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = oakpdb_setVariantWithAtomic(e->address, pairCh, 0, value, kInternalFactor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // A new zone changes the space that the partner's logical positions refer to, so they are
    // derived again from its physical position.
    if (category == X::PairZone) {
        r = updateLogicalFromPhysicalForOBA(converterList, links, pairCh);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    return 1;
}

// Handles each element by itself: the value still stored for ch is read just before it is
// replaced, since the change to pass on is the new value minus that one.
uint32 PDBLinkPair::setDifferenceValuesToPairCh(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch,
                                                uint32 y, HVariant const& pairValue,
                                                std::vector<HVariant> const& values, uint8 factor) {
    uint32 const pairCh = getPairCh(ch, pairValue.toUInt32());
    for (size_t i = 0; i < values.size(); ++i) {
        HVariant present;
        uint32 r = getVariant(links, category, ch, y, present, static_cast<uint32>(i));
        if (HLIB_FAILED(r)) {
            return r;
        }
        r = setDifferenceValueToPairCh(links, category, ch, pairCh, static_cast<uint32>(i), present, values[i], factor);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    if (category == X::PhysicalPosition) {
        uint32 const r = linkToBinauralControlPositionWithPair(links, category, ch, pairCh, factor);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    return 1;
}

// Adds the change of ch to the partner, then shifts both back together if either leaves the
// parameter's range, so their distance survives at the cost of ch not reaching the value asked
// for. An example with range 0 to 100: ch goes from 50 to 90 and the partner stands at 80. The
// change of 40 would take it to 120, so the partner stops at 100 and ch at 70, still 30 apart.
uint32 PDBLinkPair::setDifferenceValueToPairCh(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch,
                                               uint32 pairCh, uint32 element, HVariant const& current,
                                               HVariant const& value, uint8 factor) {
    HVariant const delta = subHVariant(value, current);
    T_LINK_PRM const* e = findLink(links, category);
    if (e == nullptr) {
        return 1;
    }
    PDB::IParameterDB& db = getOakPDB();
    uint32 const c = e->address.componentIndex();
    uint32 const a = e->address.addressIndex() + element;
    HVariant min;
    HVariant max;
    {
        // The limits are copied out inside this block, so the read lock is released before the
        // partner is read and the two values are written.
        PDB::MutexReadLocker const hold(db);
        PDB::ParameterInfo const& info = db.paramInfo(c, a);
        min = info.minValue();
        max = info.maxValue();
    }
    HVariant partner;
    uint32 r = db.getVariant(partner, c, a, pairCh, 0, nullptr, 0);
    if (HLIB_FAILED(r)) {
        return r;
    }
    HVariant A = value;
    HVariant B = addHVariant(partner, delta);
    // In each of the four steps the other object's value is computed before the clipped one is
    // overwritten, because it needs the distance between the unclipped values. With a maximum of
    // 100, A at 110 and B at 90 become 100 and 80.
    if (lessHVariant(max, A)) {
        HVariant const top(max.toInt32());
        B = subHVariant(top, subHVariant(A, B));
        A = top;
    }
    if (lessHVariant(max, B)) {
        A = subHVariant(max, subHVariant(B, A));
        B = max;
    }
    if (lessHVariant(A, min)) {
        B = subHVariant(min, subHVariant(A, B));
        A = min;
    }
    if (lessHVariant(B, min)) {
        A = subHVariant(min, subHVariant(B, A));
        B = min;
    }
    r = oakpdb_setVariantWithAtomic(c, a, ch, 0, A, factor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = oakpdb_setVariantWithAtomic(c, a, pairCh, 0, B, kInternalFactor);
    return HLIB_FAILED(r) ? r : 1;
}

// Stores the pair value for ch and the matching relation for pairCh. A value of 0 dissolves the
// pair and skips the check below.
uint32 setPairInfo(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch, uint32 pairCh,
                   HVariant const& value, uint8 factor) {
    uint32 r = 0;
    if (value.toUInt32() != 0) {
        HVariant mine;
        HVariant theirs;
        r = getVariant(links, category, ch, 0, mine);
        if (HLIB_FAILED(r)) {
            return r;
        }
        r = getVariant(links, category, pairCh, 0, theirs);
        if (HLIB_FAILED(r)) {
            return r;
        }
        // An object can belong to one pair at a time, so both sides must be free before either is
        // written.
        if (isPair(mine.toUInt32()) || isPair(theirs.toUInt32())) {
            return kLinkFail;
        }
    }
    r = setVariant(links, category, ch, 0, value, factor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // The partner does not get the same value but the one getPairRelation derives from it, so that
    // each side leads to the other.
    r = setVariant(links, category, pairCh, 0, HVariant(getPairRelation(value.toUInt32())), kInternalFactor);
    return HLIB_FAILED(r) ? r : 1;
}

// Stores the value for ch alone, at the address given; the link table and the category play no
// part.
uint32 setSameValueToPairChFor1Ch(LinkPrmMap const&, CATEGORY_OF_LinkPrm, PDB::AddressId const& written, uint32 ch,
                                  HVariant const& value, uint8 factor) {
    return oakpdb_setVariantWithAtomic(written, ch, 0, value, factor);
}

// Sets a to the limit and moves b by the same amount. b has to be computed first, while a still
// holds its unclipped value: limit 100, a 110 and b 90 give b 80 and a 100.
uint32 clipValue(HVariant const& limit, HVariant& a, HVariant& b) {
    b = subHVariant(limit, subHVariant(a, b));
    a = limit;
    return 0;
}

uint32 linkPrmLogicalToPhysicalWithPair(PDBLinkConverterList* list, LinkPrmMap const& links,
                                        std::vector<HVariant> const& logical, uint32 ch, uint32 pairCh, bool withPair,
                                        uint8 factor) {
    return linkPrmLogicalToPhysicalWithPairInternal(LogicalToPhysicalTypeA, list, links, logical, ch, pairCh,
                                                    withPair, factor);
}

// Type A keeps the pair's distance in logical coordinates, type B applies one shift in metres to
// both. Any other type stores nothing and answers 0.
uint32 linkPrmLogicalToPhysicalWithPairInternal(uint32 type, PDBLinkConverterList* list, LinkPrmMap const& links,
                                                std::vector<HVariant> const& logical, uint32 ch, uint32 pairCh,
                                                bool withPair, uint8 factor) {
    switch (type) {
    case LogicalToPhysicalTypeA:
        return linkPrmLogicalToPhysicalWithPairTypeA(list, links, logical, ch, pairCh, withPair, factor);
    case LogicalToPhysicalTypeB:
        return linkPrmLogicalToPhysicalWithPairTypeB(list, links, logical, ch, pairCh, withPair, factor);
    default:
        return 0;
    }
}

// The partner's target is the new position plus the old distance from ch to the partner. With ch
// at 0.4, the partner at 0.6 and 0.5 written, the partner goes to 0.7. The distance is taken from
// the unclipped positions, so clipping of the stored logical position does not shrink it over
// repeated moves.
uint32 linkPrmLogicalToPhysicalWithPairTypeA(PDBLinkConverterList* list, LinkPrmMap const& links,
                                             std::vector<HVariant> const& logical, uint32 ch, uint32 pairCh,
                                             bool withPair, uint8 factor) {
    if (list == nullptr || logical.size() < 3) {
        return kLinkFail;
    }
    // The written position as it goes on; a list of exactly three is used as it is.
    std::vector<HVariant> copied;
    // A fourth value, the pair flag, can still be present when the object has no partner; only the
    // three coordinates may go on.
    if (logical.size() != 3) {
        copied.assign(logical.begin(), logical.begin() + 3);
    }
    std::vector<HVariant> const& a = logical.size() == 3 ? logical : copied;
    float partner[3];
    HVariant stored[3];
    HVariant paired[3];
    uint32 mineRead[3];
    uint32 theirsRead[3] = {};
    // Reads change nothing: both objects are read at once, the answers taken in element order.
    getElements(links, X::LogicalPositionInternal, ch, 0, stored, 3, mineRead);
    if (pairCh != ch) {
        getElements(links, X::LogicalPositionInternal, pairCh, 0, paired, 3, theirsRead);
    }
    bool storedAsRead = true;
    for (uint32 i = 0; i < 3; ++i) {
        HVariant const& mine = stored[i];
        if (HLIB_FAILED(mineRead[i])) {
            return mineRead[i];
        }
        // The values may stand in for the write's own read only if every element was read with an
        // answer of exactly 0; another success code makes the write read them itself.
        storedAsRead = storedAsRead && mineRead[i] == 0;
        if (HLIB_FAILED(theirsRead[i])) {
            return theirsRead[i];
        }
        // An object without a partner is its own: its value just read.
        HVariant const& theirs = pairCh == ch ? mine : paired[i];
        // Must be worked out before ch is stored: afterwards its old position is gone, and the
        // distance to the partner with it.
        partner[i] = logical[i].toFloat() + theirs.toFloat() - mine.toFloat();
    }
    // The unclipped position just read is what the write compares with: it is not read again.
    uint32 r = typeAInternal(list, links, a, ch, factor, storedAsRead ? stored : nullptr);
    if (!HLIB_FAILED(r) && withPair) {
        std::vector<HVariant> const b{HVariant(partner[0]), HVariant(partner[1]), HVariant(partner[2])};
        r = linkPrmLogicalToPhysicalWithPairTypeAInternal(list, links, b, pairCh, kInternalFactor);
    }
    return r;
}

uint32 linkPrmLogicalToPhysicalWithPairTypeAInternal(PDBLinkConverterList* list, LinkPrmMap const& links,
                                                     std::vector<HVariant> const& logical, uint32 ch, uint8 factor) {
    return typeAInternal(list, links, logical, ch, factor, nullptr);
}

namespace {

uint32 typeAInternal(PDBLinkConverterList* list, LinkPrmMap const& links, std::vector<HVariant> const& logical,
                     uint32 ch, uint8 factor, HVariant const* storedInternal) {
    if (list == nullptr) {
        return kLinkFail;
    }
    std::vector<HVariant> physical;
    // Converting first means that a position which cannot be converted fails before anything has
    // been stored for this object.
    uint32 r = toPhysical(list, links, logical, physical, ch);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = setPrmLogicalXYZ(links, X::LogicalPositionInternal, ch, 0, logical, factor, storedInternal);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = setPrmLogicalXYZ(links, X::LogicalPosition, ch, 0, logical, factor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // The physical position follows from the logical one here, so it is stored with
    // kInternalFactor while the logical ones carry the caller's factor.
    return setPrmPhysicalXYZ(links, X::PhysicalPosition, ch, 0, physical, kInternalFactor);
}

}  // namespace

// Converts the stored and the new logical position of ch to metres and moves both objects by the
// difference: from 1.0 m to 1.5 m, each one shifts by 0.5 m. Both conversions go through the zone
// of ch; the partner's own zone matters only when its logical position is derived again.
uint32 linkPrmLogicalToPhysicalWithPairTypeB(PDBLinkConverterList* list, LinkPrmMap const& links,
                                             std::vector<HVariant> const& logical, uint32 ch, uint32 pairCh,
                                             bool withPair, uint8 factor) {
    if (list == nullptr || logical.size() < 3) {
        return kLinkFail;
    }
    std::vector<HVariant> present;
    uint32 r = getPrmXYZ(links, X::LogicalPosition, ch, 0, present);
    if (HLIB_FAILED(r)) {
        return r;
    }
    std::vector<HVariant> p0;
    std::vector<HVariant> p1;
    r = toPhysical(list, links, present, p0, ch);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = toPhysical(list, links, logical, p1, ch);
    if (HLIB_FAILED(r)) {
        return r;
    }
    std::vector<HVariant> offset(3);
    for (size_t i = 0; i < 3; ++i) {
        offset[i] = HVariant(p1[i].toFloat() - p0[i].toFloat());
    }
    r = updateBothPhysicalAndLogical(list, links, ch, offset, factor);
    if (!HLIB_FAILED(r) && withPair) {
        r = updateBothPhysicalAndLogical(list, links, pairCh, offset, kInternalFactor);
    }
    return r;
}

// Only computes the moved position in metres, from the stored centimetres plus the offset; storing
// it is left to the caller.
uint32 movePhysicalPosition(LinkPrmMap const& links, uint32 ch, std::vector<HVariant>& position,
                            std::vector<HVariant> const& offset) {
    std::vector<HVariant> stored;
    uint32 const r = getPrmPhysicalXYZ(links, X::PhysicalPosition, ch, 0, stored);
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (stored.size() < 3 || offset.size() < 3) {
        return kLinkFail;
    }
    position.assign(3, HVariant());
    for (size_t i = 0; i < 3; ++i) {
        position[i] = HVariant(stored[i].toFloat() + offset[i].toFloat());
    }
    return r;
}

uint32 updateBothPhysicalAndLogical(PDBLinkConverterList* list, LinkPrmMap const& links, uint32 ch,
                                    std::vector<HVariant> const& offset, uint8 factor) {
    std::vector<HVariant> physical;
    uint32 r = movePhysicalPosition(links, ch, physical, offset);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = setPrmPhysicalXYZ(links, X::PhysicalPosition, ch, 0, physical, kInternalFactor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    std::vector<HVariant> logical;
    // Works from the moved position in metres, not from the stored one, so rounding to whole
    // centimetres does not reach the logical position.
    r = toLogical(list, links, physical, logical, ch);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = setPrmLogicalXYZ(links, X::LogicalPositionInternal, ch, 0, logical, factor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return setPrmLogicalXYZ(links, X::LogicalPosition, ch, 0, logical, factor);
}

uint32 linkToBinauralControlPositionWithPair(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch,
                                             uint32 pairCh, uint8 factor) {
    uint32 r = linkToBinauralControlPositionWithPairFor1Ch(links, category, ch, 0, factor);
    if (!HLIB_FAILED(r)) {
        r = linkToBinauralControlPositionWithPairFor1Ch(links, category, pairCh, 0, factor);
    }
    return r;
}

// Reads the position and writes the same three values back with the given factor. setVariantList
// stores every element, so the write takes place although the values have not changed.
uint32 linkToBinauralControlPositionWithPairFor1Ch(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category,
                                                   uint32 ch, uint32 y, uint8 factor) {
    std::vector<HVariant> position;
    uint32 r = getPrmXYZ(links, category, ch, y, position);
    if (!HLIB_FAILED(r)) {
        r = setVariantList(links, category, ch, y, position, factor);
    }
    return r;
}

}  // namespace OAK
