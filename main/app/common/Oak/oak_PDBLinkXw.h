// The link set of the object component: its handler objects and the 77-entry table that binds each
// parameter to the handlers that keep positions, pairs, solos, recall-safe summaries, zones, the
// 3D reverb and the network interface consistent.
#ifndef OAK_PDBLINKXW_H
#define OAK_PDBLINKXW_H

#include "hlib_defs.h"
#include "oak_PDBLink.h"
#include "oak_PDBLinkXwCategory.h"

namespace OAK {

class PDBLinkConverterList;
class PDBLinkPair;
class PDBLinkSolo;
class PDBLinkCoordinateTransformation;
class PDBLinkSpeakerZone;
class PDBLink3DRevPattern;
class PDBLink3DRevFadeInTime;
class PDBLinkRecallSafeAll;
class PDBLinkStaticObject;
class PDBLinkNIC;

// The handler objects, in the order they are made.
enum class XwHandler : uint32 {
    ConverterList,
    Pair,
    Solo,
    CoordinateTransformation,
    SpeakerZone,
    RevPattern,
    RevFadeInTime,
    RecallSafeAll,
    StaticObject,
    NIC,
    None,
};

class PDBLinkXw : public PDBLink {
public:
    // Entries of a handler object that could not be made refuse every write and take no update.
    PDBLinkXw();
    ~PDBLinkXw() override;
    PDBLinkXw(PDBLinkXw const&) = delete;
    PDBLinkXw& operator=(PDBLinkXw const&) = delete;

    // Tests: the next construction fails to make this handler object (None: all are made).
    static void failAllocationForTest(XwHandler which);

    PDBLinkConverterList* converterList = nullptr;
    PDBLinkPair* pairLink = nullptr;
    PDBLinkSolo* soloLink = nullptr;
    PDBLinkCoordinateTransformation* coordinateTransformation = nullptr;
    PDBLinkSpeakerZone* speakerZoneLink = nullptr;
    PDBLink3DRevPattern* revPatternLink = nullptr;
    PDBLink3DRevFadeInTime* revFadeInTimeLink = nullptr;
    PDBLinkRecallSafeAll* recallSafeAllLink = nullptr;
    PDBLinkStaticObject* staticObjectLink = nullptr;
    PDBLinkNIC* nicLink = nullptr;
};

}  // namespace OAK

#endif  // OAK_PDBLINKXW_H
