/*
 * Counts an object's stored switches to derive its summary, and sets them all alike when the
 * summary itself is written. A summary write goes from linkPrm to linkPrmInternal, which reads the
 * status, writes the switches and counts again; other entries lead straight to the recount. The
 * count uses stored values, so a switch has to be in the database before updateRecallSafeAll runs.
 */
#include "oak_PDBLinkRecallSafeAll.h"

#include "oak_OakPDB.h"
#include "oak_PDBLinkCoordinateTransformation.h"
#include "oak_PDBLinkXwCategory.h"
#include "oak_PDBLinkSimple.h"
#include "pdb_IParameterDB.h"

namespace OAK {

namespace {

namespace X = XwCategory;

constexpr char const* kSummary = "OBA/Object/RecallSafe/All";

}  // namespace

// getRecallSafeStatus compares its count with kRecallSafeParamNum, so names and constant have to
// change together. If the constant alone grew, the extra entries would be null pointers.
char const* const gl_RecallSafeParams[kRecallSafeParamNum] = {
    "OBA/Object/RecallSafe/Name",    "OBA/Object/RecallSafe/Type",    "OBA/Object/RecallSafe/Fader/Level",
    "OBA/Object/RecallSafe/Fader/On", "OBA/Object/RecallSafe/Visible", "OBA/Object/RecallSafe/Zone",
    "OBA/Object/RecallSafe/XYmode",  "OBA/Object/RecallSafe/SubSend", "OBA/Object/RecallSafe/Size",
    "OBA/Object/RecallSafe/AuxSend", "OBA/Object/RecallSafe/RevSend", "OBA/Object/RecallSafe/Position",
};

uint32 getRecallSafeStatus(uint32 componentId, uint32 channel, RecallSafeStatus& status) {
    PDB::IParameterDB& db = getOakPDB();
    uint32 on = 0;
    uint32 r = 0;
    HVariant v;
    for (char const* name : gl_RecallSafeParams) {
        PDB::AddressId const a = db.getAddressId(PDB::UniqId(componentId), name);
        r = db.getVariant(v, a.componentIndex(), a.addressIndex(), channel, 0, nullptr, 0);
        if (HLIB_FAILED(r)) {
            return r;
        }
        if (v.toUInt32() != 0) {
            ++on;
        }
    }
    // Twelve on gives AllOn, none gives AllOff, and a count between, such as 5, gives Partial.
    status = on == kRecallSafeParamNum ? AllOn : on == 0 ? AllOff : Partial;
    return r;
}

// A partly set object is first switched fully on; the next summary write then switches it off.
bool getNewRecallSafeOnOff(RecallSafeStatus status) { return status != AllOn; }

uint32 setRecallSafeOnOff(uint32 componentId, uint32 channel, bool on) {
    PDB::IParameterDB& db = getOakPDB();
    HVariant const value(static_cast<uint32>(on ? 1 : 0));
    uint32 r = 0;
    for (char const* name : gl_RecallSafeParams) {
        r = db.setVariant(db.getAddressId(PDB::UniqId(componentId), name), channel, 0, value, kInternalFactor);
        // Switches written before the failure keep their new value; nothing is rolled back.
        if (HLIB_FAILED(r)) {
            break;
        }
    }
    return r;
}

uint32 updateRecallSafeAll(uint32 componentId, uint32 channel) {
    RecallSafeStatus status = AllOff;
    uint32 r = getRecallSafeStatus(componentId, channel, status);
    if (HLIB_FAILED(r)) {
        return r;
    }
    PDB::IParameterDB& db = getOakPDB();
    r = db.setVariant(db.getAddressId(PDB::UniqId(componentId), kSummary), channel, 0,
                      HVariant(static_cast<uint32>(status)), kInternalFactor);
    return HLIB_FAILED(r) ? r : 0;
}

uint32 PDBLinkRecallSafeAll::linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry,
                                     PDB::AddressId const& written, uint32 x, uint32, std::vector<HVariant> const& values,
                                     uint8 factor) {
    if (values.empty()) {
        return kLinkFail;
    }
    uint32 const component = written.uniqId().value();
    uint32 r = 0;
    // Of the switches, only the name is stored here; the other entries reach the recount without a
    // write in this method.
    if (entry.first == X::RecallSafeName) {
        r = oakpdb_setVariantWithAtomic(written, x, 0, values[0], factor);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    // The written value is not used: the direction of the toggle comes from the switches, so
    // writing 0 or 2 has the same effect.
    if (entry.first == X::RecallSafeAll) {
        return linkPrmInternal(component, links, written, x);
    }
    r = updateRecallSafeAll(component, x);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // The pair link may have copied the switch to the partner; its summary follows the switches too.
    if (inRange(entry.first, X::RecallSafeSwitchFirst, X::RecallSafeSwitchLast)) {
        HVariant pair(0);
        // An unreadable pair value skips the partner without an error. Otherwise 128 on channel 4
        // refreshes channel 5, and 1 on channel 5 refreshes channel 4.
        if (!HLIB_FAILED(getVariant(links, X::Pair, x, 0, pair)) && isPair(pair.toUInt32())) {
            r = updateRecallSafeAll(component, getPairCh(x, pair.toUInt32()));
            if (HLIB_FAILED(r)) {
                return r;
            }
        }
    }
    return 1;
}

uint32 PDBLinkRecallSafeAll::update(LinkPrmMap const&, LinkPrmEntry const&, PDB::AddressId const&,
                                    CATEGORY_OF_LinkUpdateFactor) {
    return 0;
}

uint32 PDBLinkRecallSafeAll::linkPrmInternal(uint32 componentId, LinkPrmMap const&, PDB::AddressId const&,
                                             uint32 channel) {
    RecallSafeStatus status = AllOff;
    uint32 r = getRecallSafeStatus(componentId, channel, status);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = setRecallSafeOnOff(componentId, channel, getNewRecallSafeOnOff(status));
    if (HLIB_FAILED(r)) {
        return r;
    }
    // Counted again rather than assumed from the toggle, so the summary shows what the database
    // holds.
    r = updateRecallSafeAll(componentId, channel);
    return HLIB_FAILED(r) ? r : 1;
}

}  // namespace OAK
