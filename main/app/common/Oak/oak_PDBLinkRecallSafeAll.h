// Recall-safe summary links: "OBA/Object/RecallSafe/All" tells whether none, some or all of an
// object's twelve recall-safe switches are on, and a write of it toggles all twelve.
#ifndef OAK_PDBLINKRECALLSAFEALL_H
#define OAK_PDBLINKRECALLSAFEALL_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "oak_PDBLink.h"
#include "pdb_AddressId.h"

#include <vector>

namespace OAK {

enum RecallSafeStatus : uint32 {
    AllOff = 0,
    Partial = 1,
    AllOn = 2,
};

constexpr uint32 kRecallSafeParamNum = 12;
// The twelve switches, in the order they are read and written.
extern char const* const gl_RecallSafeParams[kRecallSafeParamNum];

class PDBLinkRecallSafeAll {
public:
    PDBLinkRecallSafeAll() = default;
    virtual ~PDBLinkRecallSafeAll() = default;

    // Entries 41 to 53: refreshes the object's summary (and its pair partner's); a write of the summary
    // first toggles all twelve switches.
    uint32 linkPrm(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written, uint32 x,
                   uint32 y, std::vector<HVariant> const& values, uint8 factor);
    uint32 update(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                  CATEGORY_OF_LinkUpdateFactor factor);
    // The toggle of one object's switches followed by its summary refresh.
    uint32 linkPrmInternal(uint32 componentId, LinkPrmMap const& links, PDB::AddressId const& address,
                           uint32 channel);
};

// A failed read is returned with status untouched.
uint32 getRecallSafeStatus(uint32 componentId, uint32 channel, RecallSafeStatus& status);
// false for AllOn, true otherwise.
HLIB_NODISCARD bool getNewRecallSafeOnOff(RecallSafeStatus status);
// The twelve switches straight through the database (no links), stopping at the first failure.
uint32 setRecallSafeOnOff(uint32 componentId, uint32 channel, bool on);
// Writes the summary from the switches.
uint32 updateRecallSafeAll(uint32 componentId, uint32 channel);

}  // namespace OAK

#endif  // OAK_PDBLINKRECALLSAFEALL_H
