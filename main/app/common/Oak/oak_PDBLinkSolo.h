// Solo links of the object component: each solo switch group keeps its "_Internal" partner (who is
// heard under the solo rule) in step, and show mode locks the solo switches and a set of object,
// zone and reverb parameters.
#ifndef OAK_PDBLINKSOLO_H
#define OAK_PDBLINKSOLO_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "oak_PDBLink.h"
#include "pdb_AddressId.h"

#include <vector>

namespace OAK {

class PDBLinkSolo {
public:
    PDBLinkSolo() = default;
    virtual ~PDBLinkSolo() = default;

    // Show-mode lock (entries 2 to 9), the switches (54, 56, 58) and "Show/On" (60).
    uint32 linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written, uint32 x,
                   uint32 y, std::vector<HVariant> const& values, uint8 factor);
    // Refresh recomputes the switch's partner; a scene recall leaves it.
    uint32 update(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                  CATEGORY_OF_LinkUpdateFactor factor);
};

// True for the switch entries 54, 56 and 58.
HLIB_NODISCARD bool isSoloParameter(CATEGORY_OF_LinkPrm category);
// The channels whose value at (channel, y) is not 0; failed reads count as 0. firstOnly: 1 at the
// first such channel, else 0, list left empty.
uint32 makeChListWhenValueIsNot0(PDB::AddressId const& address, uint32 y, std::vector<uint32>& channels,
                                 bool firstOnly);
HLIB_NODISCARD bool isAnySolo(LinkPrmMap const& links);
HLIB_NODISCARD bool isAnySoloInternal(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category);
// Writes the partner of a switch: every channel 1 while none is soloed, else only the soloed ones.
uint32 linkPrmSolo(LinkPrmMap const& links, CATEGORY_OF_LinkPrm partner, PDB::AddressId const& switchAddress);

}  // namespace OAK

#endif  // OAK_PDBLINKSOLO_H
