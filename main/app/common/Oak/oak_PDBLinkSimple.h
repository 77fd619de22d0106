// The small link handlers of the object component: speaker-zone layer masks, the static-object
// position lock, the 3D-reverb room (impulse-response numbers and automatic fade-in time), the chosen
// network interface's name and address; and the pair-value functions.
#ifndef OAK_PDBLINKSIMPLE_H
#define OAK_PDBLINKSIMPLE_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "oak_PDBLink.h"
#include "pdb_AddressId.h"

#include <functional>
#include <string>
#include <vector>

namespace OAK {

// Pair value: 128 on the first object of a pair, 1 on the second.
HLIB_NODISCARD bool isPair(uint32 pairValue);
// The partner channel (unsigned arithmetic), 0 when not paired.
HLIB_NODISCARD uint32 getPairCh(uint32 channel, uint32 pairValue);
// The pair value the partner carries.
HLIB_NODISCARD uint32 getPairRelation(uint32 pairValue);
// True also when the pair value cannot be read.
HLIB_NODISCARD bool isPairCh(LinkPrmMap const& links, uint32 channel);

class PDBLinkSpeakerZone {
public:
    PDBLinkSpeakerZone() = default;
    virtual ~PDBLinkSpeakerZone() = default;

    uint32 linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written, uint32 x,
                   uint32 y, std::vector<HVariant> const& values, uint8 factor);
    uint32 update(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                  CATEGORY_OF_LinkUpdateFactor factor);
    // The 16-bit mask of zone elements firstElement..+15 of a speaker into the layer entry.
    uint32 linkPrmInternal(LinkPrmMap const& links, PDB::AddressId const& zone, uint32 speaker, uint32 firstElement,
                           CATEGORY_OF_LinkPrm layer, uint8 unused);
    uint32 linkPrmToLayer1(LinkPrmMap const& links, PDB::AddressId const& zone, uint32 speaker, uint8 unused);
    uint32 linkPrmToLayer2(LinkPrmMap const& links, PDB::AddressId const& zone, uint32 speaker, uint8 unused);
};

class PDBLinkStaticObject {
public:
    PDBLinkStaticObject() = default;
    virtual ~PDBLinkStaticObject() = default;

    // Refuses a position write to an object labelled "Static".
    uint32 linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written, uint32 x,
                   uint32 y, std::vector<HVariant> const& values, uint8 factor);
    uint32 update(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                  CATEGORY_OF_LinkUpdateFactor factor);
};

namespace Rev {
constexpr uint32 kRoomNum = 6;
constexpr uint32 kIRNoNum = 8;
extern float const Coef[kRoomNum];
extern int32 const IRNo[kRoomNum][kIRNoNum];
}  // namespace Rev
namespace FIR {
constexpr uint32 kIRNoNum = 7;
extern int32 const IRNo[Rev::kRoomNum][kIRNoNum];
}  // namespace FIR

class PDBLink3DRevPattern {
public:
    PDBLink3DRevPattern() = default;
    virtual ~PDBLink3DRevPattern() = default;

    uint32 linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written, uint32 x,
                   uint32 y, std::vector<HVariant> const& values, uint8 factor);
    // Every factor: the impulse-response numbers of the stored room.
    uint32 update(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                  CATEGORY_OF_LinkUpdateFactor factor);
    uint32 linkPrmInternal(LinkPrmMap const& links, HVariant const& pattern);
};

class PDBLink3DRevFadeInTime {
public:
    PDBLink3DRevFadeInTime() = default;
    virtual ~PDBLink3DRevFadeInTime() = default;

    // While automatic fade-in is on the time follows room and room size and a direct write is refused.
    uint32 linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written, uint32 x,
                   uint32 y, std::vector<HVariant> const& values, uint8 factor);
    uint32 update(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                  CATEGORY_OF_LinkUpdateFactor factor);
};

// room size / 10 * room coefficient * 1000, every step in single precision, truncated.
HLIB_NODISCARD uint32 fadeInTimeOf(uint32 room, int32 roomSize);

// One host interface with its IPv4 address as dotted text.
struct NicAddress {
    std::string name;
    std::string address;
};
// The host's interfaces; an empty list when they cannot be read.
typedef std::function<std::vector<NicAddress>()> NicListSource;
// Replaces the host listing (tests); an empty source restores it.
void setNicListSource(NicListSource source);
std::vector<NicAddress> listNics();

// The IPv4 text of the first interface of that name; empty when none.
HLIB_NODISCARD std::string getIPAddress(std::string const& name);
// The name of the first interface with that IPv4 text; empty when none.
HLIB_NODISCARD std::string getNICName(std::string const& address);

class PDBLinkNIC {
public:
    PDBLinkNIC() = default;
    virtual ~PDBLinkNIC() = default;

    uint32 linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written, uint32 x,
                   uint32 y, std::vector<HVariant> const& values, uint8 factor);
    // Refresh: the address of the stored name.
    uint32 update(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                  CATEGORY_OF_LinkUpdateFactor factor);
    uint32 updateAddress(LinkPrmMap const& links, HVariant const& name);
    uint32 updateName(LinkPrmMap const& links, HVariant const& address);
};

}  // namespace OAK

#endif  // OAK_PDBLINKSIMPLE_H
