/*
 * Decides whether writes to the solo switches, the show-locked parameters and Show go through, and
 * derives each switch group's partner values from the switches. linkPrm reads Show first and then
 * branches on the entry number; for a switch, both it and update end in linkPrmSolo. No state is
 * kept here: the switches are reread from the parameter database, so a new switch value has to be
 * stored before its partner is computed.
 */
#include "oak_PDBLinkSolo.h"

#include "oak_OakPDB.h"
#include "oak_OakValueHelpers.h"
#include "oak_PDBLinkCoordinateTransformation.h"
#include "oak_PDBLinkXwCategory.h"
#include "pdb_IParameterDB.h"
#include "pdb_Mutex.h"

namespace OAK {

namespace {

namespace X = XwCategory;

// The X size of an address's parameter, copied under the lock; 0 for a stale or unresolved one.
uint32 channelCount(PDB::AddressId const& address) {
    PDB::IParameterDB& db = getOakPDB();
    PDB::MutexReadLocker const hold(db);
    PDB::ParameterInfo const* info = pdb_currentParamInfo(db, address);
    return info != nullptr ? info->xSize() : 0;
}

bool isOn(HVariant const& v) { return v.toInt32() != 0; }

}  // namespace

uint32 PDBLinkSolo::linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written,
                            uint32 x, uint32 y, std::vector<HVariant> const& values, uint8 factor) {
    // values[0] is read further down, so an empty list is refused first.
    if (values.empty()) {
        return kLinkFail;
    }
    HVariant show(0);
    uint32 const r = getVariant(links, X::Show, 0, 0, show);
    if (HLIB_FAILED(r)) {
        return r;
    }
    bool const showOn = isOn(show);
    CATEGORY_OF_LinkPrm const category = entry.first;
    // Takes entries 54, 56 and 58. The same three parameters are also entries 3 to 5, which fall
    // through to the range test below.
    if (isSoloParameter(category)) {
        std::list<CATEGORY_OF_LinkPrm> const& related = entry.second.relatedCategories;
        if (related.size() != 1 || showOn) {
            return kLinkFail;
        }
        (void)oakpdb_setVariantWithAtomic(written, x, y, values[0], factor);
        // Runs after the write above because linkPrmSolo rereads the switches and has to see the
        // new value.
        return linkPrmSolo(links, related.front(), written);
    }
    if (inRange(category, X::ShowLockFirst, X::ShowLockLast)) {
        return showOn ? kLinkFail : 0;
    }
    if (category == X::Show) {
        // Solos are cleared before Show is stored, whether the new value is on or off.
        if (isAnySolo(links)) {
            (void)soloClear(written.uniqId().value());
        }
        (void)oakpdb_setVariantWithAtomic(written, x, y, values[0], factor);
        return 1;
    }
    return 0;
}

// Needs no written value and no Show check, since the partner follows from the switches as stored.
// The empty test also protects front(), which is undefined on an empty list.
uint32 PDBLinkSolo::update(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                           CATEGORY_OF_LinkUpdateFactor factor) {
    if (factor == SceneRecalled || entry.second.relatedCategories.empty()) {
        return 0;
    }
    return linkPrmSolo(links, entry.second.relatedCategories.front(), address);
}

bool isSoloParameter(CATEGORY_OF_LinkPrm category) {
    return category == X::ObjectSolo || category == X::SpeakerSolo || category == X::SubwooferSolo;
}

uint32 makeChListWhenValueIsNot0(PDB::AddressId const& address, uint32 y, std::vector<uint32>& channels,
                                 bool firstOnly) {
    uint32 const n = channelCount(address);
    channels.clear();
    channels.reserve(n);
    PDB::IParameterDB& db = getOakPDB();
    HVariant v;
    for (uint32 ch = 0; ch < n; ++ch) {
        // The failure test comes first, so a value left in v by an earlier channel is not taken
        // for this one.
        if (HLIB_FAILED(db.getVariant(v, address.componentIndex(), address.addressIndex(), ch, y, nullptr, 0)) ||
            !isOn(v)) {
            continue;
        }
        if (firstOnly) {
            return 1;
        }
        channels.push_back(ch);
    }
    return 0;
}

bool isAnySoloInternal(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category) {
    T_LINK_PRM const* e = findLink(links, category);
    if (e == nullptr) {
        return false;
    }
    std::vector<uint32> channels;
    return makeChListWhenValueIsNot0(e->address, 0, channels, true) == 1;
}

bool isAnySolo(LinkPrmMap const& links) {
    return isAnySoloInternal(links, X::ObjectSolo) || isAnySoloInternal(links, X::SpeakerSolo) ||
           isAnySoloInternal(links, X::SubwooferSolo);
}

uint32 linkPrmSolo(LinkPrmMap const& links, CATEGORY_OF_LinkPrm partner, PDB::AddressId const& switchAddress) {
    uint32 const n = channelCount(switchAddress);
    std::vector<uint32> soloed;
    (void)makeChListWhenValueIsNot0(switchAddress, 0, soloed, false);
    T_LINK_PRM const* target = findLink(links, partner);
    if (target == nullptr || n == 0) {
        return 1;
    }
    // With 4 channels and only channel 1 soloed, state ends as 0 1 0 0; with none soloed it is 1 1
    // 1 1.
    std::vector<int32> state(n, soloed.empty() ? 1 : 0);
    for (uint32 ch : soloed) {
        state[ch] = 1;
    }
    for (uint32 ch = 0; ch < n; ++ch) {
        (void)oakpdb_setVariantWithAtomic(target->address, ch, 0, HVariant(state[ch]), kInternalFactor);
    }
    return 1;
}

}  // namespace OAK
