// Pair links: two neighbouring objects paired as a stereo pair; a write to one object's settings
// can be applied to its partner (same value, kept difference, or moved position), and pairing copies
// the first object's settings to the second.
#ifndef OAK_PDBLINKPAIR_H
#define OAK_PDBLINKPAIR_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "oak_PDBLink.h"
#include "pdb_AddressId.h"

#include <vector>

namespace OAK {

class PDBLinkConverterList;

enum CategoryOfLinkPrmLogicalToPysicalType : uint32 {
    LogicalToPhysicalTypeA = 0,  // the partner keeps its logical offset
    LogicalToPhysicalTypeB = 1,  // the partner keeps its physical offset
};

class PDBLinkPair {
public:
    explicit PDBLinkPair(PDBLinkConverterList* list) : converterList(list) {}
    virtual ~PDBLinkPair() = default;

    // Entries 10 to 22 and 24 to 40. Never 0: a write it accepts is carried out here.
    uint32 linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written, uint32 x,
                   uint32 y, std::vector<HVariant> const& values, uint8 factor);
    uint32 update(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                  CATEGORY_OF_LinkUpdateFactor factor);
    // Pairing (not paired -> 1 or 128) with the initial copy, or unpairing (paired -> not).
    uint32 linkPrmPair(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch, HVariant const& oldValue,
                       HVariant const& newValue, uint8 factor);
    // Failed reads and writes are skipped; 0 unless a partner's positions cannot be recomputed.
    uint32 copyParam(LinkPrmMap const& links, uint32 ch, uint32 pairCh, uint8 factor);
    uint32 setSameValueToPairCh(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch, uint32 pairCh,
                                HVariant const& value, uint8 factor);
    uint32 setDifferenceValuesToPairCh(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch, uint32 y,
                                       HVariant const& pairValue, std::vector<HVariant> const& values, uint8 factor);
    // The new value on ch and the partner moved by the same amount, the pair shifted back into range.
    uint32 setDifferenceValueToPairCh(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch,
                                      uint32 pairCh, uint32 element, HVariant const& current, HVariant const& value,
                                      uint8 factor);

    PDBLinkConverterList* converterList;
};

// Writes the pair value of ch and its relation on pairCh; refuses to pair an object already paired.
uint32 setPairInfo(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch, uint32 pairCh,
                   HVariant const& value, uint8 factor);
uint32 setSameValueToPairChFor1Ch(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category,
                                  PDB::AddressId const& written, uint32 ch, HVariant const& value, uint8 factor);
// b = limit - (a - b), a = limit.
uint32 clipValue(HVariant const& limit, HVariant& a, HVariant& b);
uint32 linkPrmLogicalToPhysicalWithPair(PDBLinkConverterList* list, LinkPrmMap const& links,
                                        std::vector<HVariant> const& logical, uint32 ch, uint32 pairCh, bool withPair,
                                        uint8 factor);
// Type A for 0, type B for 1, 0 for any other type.
uint32 linkPrmLogicalToPhysicalWithPairInternal(uint32 type, PDBLinkConverterList* list, LinkPrmMap const& links,
                                                std::vector<HVariant> const& logical, uint32 ch, uint32 pairCh,
                                                bool withPair, uint8 factor);
uint32 linkPrmLogicalToPhysicalWithPairTypeA(PDBLinkConverterList* list, LinkPrmMap const& links,
                                             std::vector<HVariant> const& logical, uint32 ch, uint32 pairCh,
                                             bool withPair, uint8 factor);
uint32 linkPrmLogicalToPhysicalWithPairTypeB(PDBLinkConverterList* list, LinkPrmMap const& links,
                                             std::vector<HVariant> const& logical, uint32 ch, uint32 pairCh,
                                             bool withPair, uint8 factor);
// Both logical positions, then the physical one, of one object.
uint32 linkPrmLogicalToPhysicalWithPairTypeAInternal(PDBLinkConverterList* list, LinkPrmMap const& links,
                                                     std::vector<HVariant> const& logical, uint32 ch, uint8 factor);
// position = the stored physical position in metres + offset.
uint32 movePhysicalPosition(LinkPrmMap const& links, uint32 ch, std::vector<HVariant>& position,
                            std::vector<HVariant> const& offset);
uint32 updateBothPhysicalAndLogical(PDBLinkConverterList* list, LinkPrmMap const& links, uint32 ch,
                                    std::vector<HVariant> const& offset, uint8 factor);
// Writes the present position back (the atomic setter skips equal values).
uint32 linkToBinauralControlPositionWithPair(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 ch,
                                             uint32 pairCh, uint8 factor);
uint32 linkToBinauralControlPositionWithPairFor1Ch(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category,
                                                   uint32 ch, uint32 y, uint8 factor);

}  // namespace OAK

#endif  // OAK_PDBLINKPAIR_H
