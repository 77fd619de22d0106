/*
 * Runs the handlers tied to parameters when one of them is written or when a general update is
 * asked for. The link map is the shared state: addComponent resolves an address into each entry,
 * and linkPrm and update walk the entries and call their handlers. A write goes through
 * LinkResolution, which keeps the map's entries sorted by address crc, so that an unlinked
 * parameter is turned away cheaply. That index points into the map, so it is cleared when the map
 * is replaced or a component is added.
 */
#include "oak_PDBLink.h"

#include "oak_OakPDB.h"
#include "pdb_ComponentInfo.h"
#include "pdb_IParameterDB.h"

#include <algorithm>

namespace OAK {

// Returns a half-open index range into the sorted entries. With crcs 5, 9, 9, 12 a write to 9
// gives {1, 3}; without a match both numbers are equal and the caller's loop does not run.
std::pair<size_t, size_t> LinkResolution::matching(PDB::IParameterDB& db, LinkPrmMap const& links,
                                                   PDB::AddressId const& written) {
    PDB::UniqId const& uid = written.uniqId();
    // One look at the slot resolved in: the same uid, generation and type there. The caller holds
    // the database's lock, so the description is read in place without taking it again.
    bool current = false;
    if (m_valid && m_db == &db && m_uid == uid.value() && m_linkCount == links.size()) {
        PDB::ComponentInfo const& info = db._getComponent(m_componentIndex).componentInfo();
        current = info.uniqId() == uid && info.generation() == m_generation && info.name() == m_type;
    }
    if (!current) {
        uint32 const c = db.getComponentIndex(uid);
        m_entries.clear();
        for (auto const& entry : links) {
            // Target-only entries never react to a write, so they stay out of the index.
            if (entry.second.targetOnly == 1) {
                continue;
            }
            PDB::AddressId const resolved = db.getAddressId(uid, entry.second.name);
            if (resolved.isCached()) {
                m_entries.emplace_back(resolved.crc(), &entry);
            }
        }
        // Stable: entries of one parameter keep their ascending numbers.
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](auto const& a, auto const& b) { return a.first < b.first; });
        m_filter.fill(0);
        for (auto const& e : m_entries) {
            // One bit per crc: bit 130 lands in word 2 as bit 2. A clear bit proves that no entry
            // matches; a set bit may come from another crc with the same remainder, so the search
            // below still decides.
            uint32 const bit = e.first % kFilterBits;
            m_filter[bit / 64] |= uint64{1} << (bit % 64);
        }
        m_db = &db;
        m_uid = uid.value();
        m_componentIndex = c;
        m_linkCount = links.size();
        // A missing component resolves nothing and is looked at afresh on every pass.
        m_valid = c != 0xFFFFFFFFu;
        if (m_valid) {
            PDB::ComponentInfo const& info = db.componentInfo(c);
            m_generation = info.generation();
            m_type = info.name();
        }
    }
    uint32 const key = written.crc();
    uint32 const bit = key % kFilterBits;
    if ((m_filter[bit / 64] & (uint64{1} << (bit % 64))) == 0) {
        return {0, 0};
    }
    auto const lower = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                        [](auto const& e, uint32 k) { return e.first < k; });
    auto upper = lower;
    while (upper != m_entries.end() && upper->first == key) {
        ++upper;
    }
    return {static_cast<size_t>(lower - m_entries.begin()), static_cast<size_t>(upper - m_entries.begin())};
}

uint32 PDBLink::setLinks(LinkPrmMap const& map) {
    if (&map != &links) {
        links = map;
        m_resolution.clear();
    }
    return 0;
}

uint32 PDBLink::initialize(uint32 componentId) { return addComponent(componentId); }

uint32 PDBLink::addComponent(uint32 componentId) {
    m_resolution.clear();
    PDB::IParameterDB& db = getOakPDB();
    for (auto& entry : links) {
        entry.second.address = db.getAddressId(PDB::UniqId(componentId), entry.second.name);
        // The first address that fails the check ends the pass, leaving later entries as they
        // were.
        uint32 rc = pdb_addressCheck(entry.second.address);
        if (HLIB_FAILED(rc)) {
            return rc;
        }
    }
    return 0;
}

uint32 PDBLink::linkPrm(PDB::AddressId const& written, uint32 x, uint32 y, std::vector<HVariant> const& values,
                        uint8 factor) {
    // Only resolved addresses denote a parameter; two unresolved ones share an empty key.
    if (links.empty() || !written.isCached()) {
        return 0;
    }
    uint32 result = 0;
    auto const [first, last] = m_resolution.matching(getOakPDB(), links, written);
    for (size_t i = first; i < last; ++i) {
        LinkPrmEntry const& entry = m_resolution.entry(i);
        T_LINK_PRM const& prm = entry.second;
        if (prm.targetOnly == 1 || !prm.linkHandler) {
            continue;
        }
        uint32 r = prm.linkHandler(links, entry, written, x, y, values, factor);
        // An odd code is remembered and the loop goes on; a later 0 does not erase it. An even
        // failure such as 0x80000000 stops the remaining handlers.
        if ((r & 1u) != 0) {
            result = r;
        } else if (HLIB_FAILED(r)) {
            return r;
        }
    }
    return result;
}

uint32 PDBLink::update(CATEGORY_OF_LinkUpdateFactor factor, bool partialOnly) {
    uint32 result = 0;
    for (auto const& entry : links) {
        T_LINK_PRM const& prm = entry.second;
        if (prm.targetOnly == 1 || (partialOnly && !prm.partialUpdate) || !prm.updateHandler) {
            continue;
        }
        // Only an exact 1 is reported; other codes neither stop the pass nor reach the caller.
        if (prm.updateHandler(links, entry, prm.address, factor) == 1) {
            result = 1;
        }
    }
    return result;
}

}  // namespace OAK
