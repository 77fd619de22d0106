#include "oak_PDBLink.h"

#include "oak_OakPDB.h"
#include "pdb_IParameterDB.h"

namespace OAK {

uint32 PDBLink::setLinks(LinkPrmMap const& map) {
    if (&map != &links) {
        links = map;
    }
    return 0;
}

uint32 PDBLink::initialize(uint32 componentId) { return addComponent(componentId); }

uint32 PDBLink::addComponent(uint32 componentId) {
    PDB::IParameterDB& db = getOakPDB();
    for (auto& entry : links) {
        entry.second.address = db.getAddressId(PDB::UniqId(componentId), entry.second.name);
        uint32 rc = pdb_addressCheck(entry.second.address);
        if (HLIB_FAILED(rc)) {
            return rc;
        }
    }
    return 0;
}

uint32 PDBLink::linkPrm(PDB::AddressId const& written, uint32 x, uint32 y, std::vector<HVariant> const& values,
                        uint8 factor) {
    PDB::IParameterDB& db = getOakPDB();
    uint32 result = 0;
    for (auto const& entry : links) {
        T_LINK_PRM const& prm = entry.second;
        if (prm.targetOnly == 1 || !prm.linkHandler) {
            continue;
        }
        PDB::AddressId const resolved = db.getAddressId(written.uniqId(), prm.name);
        // Only resolved addresses denote a parameter; two unresolved ones share an empty key.
        if (!resolved.isCached() || !written.isCached() || resolved.crc() != written.crc()) {
            continue;
        }
        uint32 r = prm.linkHandler(links, entry, written, x, y, values, factor);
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
        if (prm.updateHandler(links, entry, prm.address, factor) == 1) {
            result = 1;
        }
    }
    return result;
}

}  // namespace OAK
