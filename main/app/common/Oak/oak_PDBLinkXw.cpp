/*
 * Builds the link map of the object component from a constant table. The constructor makes the
 * handler objects, logs those it could not make, then turns each table row into a map entry whose
 * link and update handlers call a member function of one of these objects, and passes the finished
 * map to setLinks. The bound handlers hold plain pointers to the objects, which the destructor
 * deletes. Failure to make one object does not stop construction: the rows bound to it get a
 * refusing link handler and an empty update handler.
 */
#include "oak_PDBLinkXw.h"

#include "hlib_cfg.h"
#include "oak_PDBLinkCoordinateTransformation.h"
#include "oak_PDBLinkPair.h"
#include "oak_PDBLinkRecallSafeAll.h"
#include "oak_PDBLinkSimple.h"
#include "oak_PDBLinkSolo.h"

#include <atomic>
#include <new>

namespace OAK {

namespace {

// Both constants go to the log head call in reportMissing. They are fixed values, so they do not
// follow edits to this file.
constexpr char const* kFile = "main/app/common/Oak/PDBLinkXw";
constexpr unsigned kLineNoHandler = 120;

// Shared by every PDBLinkXw in the process and atomic, so one armed failure is consumed by exactly
// one make call.
std::atomic<XwHandler> gl_failAllocation{XwHandler::None};

// Selects the object and member function that handle a write to a row. Space and Zone go to the
// same object, coordinateTransformation, but to different functions of it. A new value also needs
// a case in the constructor's first switch.
enum class Link { None, StaticObject, Solo, Pair, RecallSafeAll, Space, Zone, SpeakerZone, RevPattern, FadeIn, NIC };
// Selects the update function of a row independently of its link handler: rows 12 and 54 both
// handle writes, but only row 54 also has an update.
enum class Update { None, Pair, Solo, Space, SpeakerZone, RevPattern, NIC };

// One line of the table in compact form; the constructor expands it into a T_LINK_PRM.
struct Row {
    uint32 number;
    char const* name;
    Link link;
    Update update;
    // Set on exactly the rows with Link::None, such as 55: other entries' handlers may write them,
    // but they have no handler of their own.
    bool targetOnly;
    // Set on rows 61 to 64, the ones bound to the coordinate transformation.
    bool partialUpdate;
    int related;  // -1: none
};

// The number, not the position, is the map key, and it has to agree with the constant in
// XwCategory. Numbers must be unique: two rows with the same one would share a map entry, the
// later name and flags would replace the earlier, and their related entries would add up.
// Parameter names may repeat: OBA/Solo/On is row 3 for the show lock, row 11 for pairs and row 54
// for its solo partner.
constexpr Row kTable[] = {
    {0, "OBA/Object/PhysicalPosition@xyz@x", Link::StaticObject, Update::None, false, false, -1},
    {1, "OBA/Object/LogicalPosition@xyz@x", Link::StaticObject, Update::None, false, false, -1},
    {2, "OBA/MainFader/On", Link::Solo, Update::None, false, false, -1},
    {3, "OBA/Solo/On", Link::Solo, Update::None, false, false, -1},
    {4, "SpeakerOut/Solo/On", Link::Solo, Update::None, false, false, -1},
    {5, "SubwooferOut/Solo/On", Link::Solo, Update::None, false, false, -1},
    {6, "OBA/Object/Zone", Link::Solo, Update::None, false, false, -1},
    {7, "3DRev/Zone", Link::Solo, Update::None, false, false, -1},
    {8, "OBA/Object/DistanceAttenuation", Link::Solo, Update::None, false, false, -1},
    {9, "OBA/Object/Precision", Link::Solo, Update::None, false, false, -1},
    {10, "OBA/Object/Pair", Link::Pair, Update::Pair, false, false, -1},
    {11, "OBA/Solo/On", Link::Pair, Update::None, false, false, -1},
    {12, "OBA/Object/Fader/Level", Link::Pair, Update::None, false, false, -1},
    {13, "OBA/Object/Fader/On", Link::Pair, Update::None, false, false, -1},
    {14, "OBA/Object/Visible", Link::Pair, Update::None, false, false, -1},
    {15, "OBA/Object/AuxSend/On", Link::Pair, Update::None, false, false, -1},
    {16, "OBA/Object/AuxSend/Level", Link::Pair, Update::None, false, false, -1},
    {17, "OBA/Object/RevSend/On", Link::Pair, Update::None, false, false, -1},
    {18, "OBA/Object/RevSend/Level", Link::Pair, Update::None, false, false, -1},
    {19, "OBA/Object/XYmode", Link::Pair, Update::None, false, false, -1},
    {20, "OBA/Object/Zone", Link::Pair, Update::None, false, false, -1},
    {21, "OBA/Object/PhysicalPosition@xyz@x", Link::Pair, Update::None, false, false, -1},
    {22, "OBA/Object/LogicalPosition@xyz@x", Link::Pair, Update::None, false, false, -1},
    {23, "OBA/Object/LogicalPosition_Internal@xyz@x", Link::None, Update::None, true, false, -1},
    {24, "OBA/Object/SizeH", Link::Pair, Update::None, false, false, -1},
    {25, "OBA/Object/SizeV", Link::Pair, Update::None, false, false, -1},
    {26, "OBA/Object/SubSend/Level", Link::Pair, Update::None, false, false, -1},
    {27, "OBA/Object/SubSend/On", Link::Pair, Update::None, false, false, -1},
    {28, "OBA/Object/RecallSafe/Fader/Level", Link::Pair, Update::None, false, false, -1},
    {29, "OBA/Object/RecallSafe/Fader/On", Link::Pair, Update::None, false, false, -1},
    {30, "OBA/Object/RecallSafe/Visible", Link::Pair, Update::None, false, false, -1},
    {31, "OBA/Object/RecallSafe/Zone", Link::Pair, Update::None, false, false, -1},
    {32, "OBA/Object/RecallSafe/XYmode", Link::Pair, Update::None, false, false, -1},
    {33, "OBA/Object/RecallSafe/SubSend", Link::Pair, Update::None, false, false, -1},
    {34, "OBA/Object/RecallSafe/On", Link::Pair, Update::None, false, false, -1},
    {35, "OBA/Object/RecallSafe/Size", Link::Pair, Update::None, false, false, -1},
    {36, "OBA/Object/RecallSafe/AuxSend", Link::Pair, Update::None, false, false, -1},
    {37, "OBA/Object/RecallSafe/RevSend", Link::Pair, Update::None, false, false, -1},
    {38, "OBA/Object/RecallSafe/Position", Link::Pair, Update::None, false, false, -1},
    {39, "OBA/Object/RecallSafe/Type", Link::Pair, Update::None, false, false, -1},
    {40, "OBA/Label/Type", Link::Pair, Update::None, false, false, -1},
    {41, "OBA/Object/RecallSafe/All", Link::RecallSafeAll, Update::None, false, false, -1},
    {42, "OBA/Object/RecallSafe/Name", Link::RecallSafeAll, Update::None, false, false, -1},
    {43, "OBA/Object/RecallSafe/Type", Link::RecallSafeAll, Update::None, false, false, -1},
    {44, "OBA/Object/RecallSafe/Fader/Level", Link::RecallSafeAll, Update::None, false, false, -1},
    {45, "OBA/Object/RecallSafe/Fader/On", Link::RecallSafeAll, Update::None, false, false, -1},
    {46, "OBA/Object/RecallSafe/Visible", Link::RecallSafeAll, Update::None, false, false, -1},
    {47, "OBA/Object/RecallSafe/Zone", Link::RecallSafeAll, Update::None, false, false, -1},
    {48, "OBA/Object/RecallSafe/XYmode", Link::RecallSafeAll, Update::None, false, false, -1},
    {49, "OBA/Object/RecallSafe/SubSend", Link::RecallSafeAll, Update::None, false, false, -1},
    {50, "OBA/Object/RecallSafe/Size", Link::RecallSafeAll, Update::None, false, false, -1},
    {51, "OBA/Object/RecallSafe/AuxSend", Link::RecallSafeAll, Update::None, false, false, -1},
    {52, "OBA/Object/RecallSafe/RevSend", Link::RecallSafeAll, Update::None, false, false, -1},
    {53, "OBA/Object/RecallSafe/Position", Link::RecallSafeAll, Update::None, false, false, -1},
    {54, "OBA/Solo/On", Link::Solo, Update::Solo, false, false, 55},
    {55, "OBA/Solo/On_Internal", Link::None, Update::None, true, false, -1},
    {56, "SpeakerOut/Solo/On", Link::Solo, Update::Solo, false, false, 57},
    {57, "SpeakerOut/Solo/On_Internal", Link::None, Update::None, true, false, -1},
    {58, "SubwooferOut/Solo/On", Link::Solo, Update::Solo, false, false, 59},
    {59, "SubwooferOut/Solo/On_Internal", Link::None, Update::None, true, false, -1},
    {60, "Show/On", Link::Solo, Update::None, false, false, -1},
    {61, "OBA/Space/Position@xy@x", Link::Space, Update::Space, false, true, -1},
    {62, "OBA/Space/Center@xy@x", Link::Space, Update::None, false, true, -1},
    {63, "OBA/Space/Height@LMH@L", Link::Space, Update::None, false, true, -1},
    {64, "OBA/Object/Zone", Link::Zone, Update::None, false, true, -1},
    {65, "OBA/Speaker/Zone", Link::SpeakerZone, Update::SpeakerZone, false, false, -1},
    {66, "OBA/Speaker/Zone/Layer1", Link::None, Update::None, true, false, -1},
    {67, "OBA/Speaker/Zone/Layer2", Link::None, Update::None, true, false, -1},
    {68, "3DRev/Pattern", Link::RevPattern, Update::RevPattern, false, false, -1},
    {69, "3DRev/FIR16x4/IRNo", Link::None, Update::None, true, false, -1},
    {70, "3DRev/SREV/IRNo", Link::None, Update::None, true, false, -1},
    {71, "3DRev/Pattern", Link::FadeIn, Update::None, false, false, -1},
    {72, "3DRev/FadeInTimeAuto", Link::FadeIn, Update::None, false, false, -1},
    {73, "3DRev/RoomSize", Link::FadeIn, Update::None, false, false, -1},
    {74, "3DRev/FadeInTime", Link::FadeIn, Update::None, false, false, -1},
    {75, "Network/NIC/Name", Link::NIC, Update::NIC, false, false, -1},
    {76, "Network/NIC/Address", Link::NIC, Update::NIC, false, false, -1},
};
// Compares only the number of rows. A new row also needs Count raised and a constant with the
// row's number in the category header.
static_assert(sizeof kTable / sizeof kTable[0] == XwCategory::Count, "one row per entry");

// Returns null either when this handler is armed to fail or when the allocation itself fails;
// std::nothrow turns the latter into null instead of an exception. Callers therefore treat both
// cases alike.
template <class T, class... Args>
T* make(XwHandler which, Args&&... args) {
    // compare_exchange_strong overwrites its first argument when the values differ, so it gets a
    // local copy. On a match it resets the flag to None, and later calls allocate normally.
    XwHandler expected = which;
    if (gl_failAllocation.compare_exchange_strong(expected, XwHandler::None)) {
        return nullptr;
    }
    return new (std::nothrow) T(static_cast<Args&&>(args)...);
}


// Has the same signature as a bound link handler, so it can stand in for one. It writes nothing
// and ignores its arguments.
uint32 refuse(LinkPrmMap const&, LinkPrmEntry const&, PDB::AddressId const&, uint32, uint32,
              std::vector<HVariant> const&, uint8) {
    return kLinkFail;
}

// bindLink deduces T from both the object and the function, so the function has to be a non-const
// member declared in the object's own class with exactly this signature.
template <class T>
using LinkMember = uint32 (T::*)(LinkPrmMap const&, LinkPrmEntry const&, PDB::AddressId const&, uint32, uint32,
                                 std::vector<HVariant> const&, uint8);
template <class T>
using UpdateMember = uint32 (T::*)(LinkPrmMap const&, LinkPrmEntry const&, PDB::AddressId const&,
                                   CATEGORY_OF_LinkUpdateFactor);

// A missing object's entries refuse the write: calling into it is impossible.
template <class T>
LinkHandler bindLink(T* object, LinkMember<T> fn) {
    // If soloLink is null, for example, entries 2 to 9, 54, 56, 58 and 60 all refuse writes.
    if (object == nullptr) {
        return LinkHandler(&refuse);
    }
    // Captures the pointer and not the object, so the object has to outlive every copy of this
    // handler.
    return [object, fn](LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written, uint32 x,
                        uint32 y, std::vector<HVariant> const& values, uint8 factor) {
        return (object->*fn)(links, entry, written, x, y, values, factor);
    };
}

// Unlike bindLink, a null object gives an empty handler, not a refusing one: there is no write to
// reject in an update.
template <class T>
UpdateHandler bindUpdate(T* object, UpdateMember<T> fn) {
    if (object == nullptr) {
        return UpdateHandler();
    }
    return [object, fn](LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                        CATEGORY_OF_LinkUpdateFactor factor) { return (object->*fn)(links, entry, address, factor); };
}

// Takes void const* so that one function serves all the handler types. It only logs; the refusal
// itself comes from bindLink.
void reportMissing(void const* object, char const* what) {
    if (object != nullptr) {
        return;
    }
    (void)hlib_cfg_devicelog_head(kFile, kLineNoHandler);
    (void)hlib_cfg_devicelog_msg("[E] PDBLinkXw::PDBLinkXw - cannot create the %s; its entries refuse every write\n",
                                 what);
}

}  // namespace

// The setting stays armed until a make call for that handler consumes it. Storing None disarms it,
// because the constructor never calls make with None.
void PDBLinkXw::failAllocationForTest(XwHandler which) { gl_failAllocation.store(which); }

PDBLinkXw::PDBLinkXw() {
    // Made first because the pair link and the coordinate transformation receive this pointer in
    // their constructors. If it could not be made, they receive null.
    converterList = make<PDBLinkConverterList>(XwHandler::ConverterList);
    pairLink = make<PDBLinkPair>(XwHandler::Pair, converterList);
    soloLink = make<PDBLinkSolo>(XwHandler::Solo);
    coordinateTransformation = make<PDBLinkCoordinateTransformation>(XwHandler::CoordinateTransformation, converterList);
    speakerZoneLink = make<PDBLinkSpeakerZone>(XwHandler::SpeakerZone);
    revPatternLink = make<PDBLink3DRevPattern>(XwHandler::RevPattern);
    revFadeInTimeLink = make<PDBLink3DRevFadeInTime>(XwHandler::RevFadeInTime);
    recallSafeAllLink = make<PDBLinkRecallSafeAll>(XwHandler::RecallSafeAll);
    staticObjectLink = make<PDBLinkStaticObject>(XwHandler::StaticObject);
    nicLink = make<PDBLinkNIC>(XwHandler::NIC);

    // Reported only after all objects have been attempted, so a single construction logs every
    // missing one.
    reportMissing(converterList, "converter list");
    reportMissing(pairLink, "pair link");
    reportMissing(soloLink, "solo link");
    reportMissing(coordinateTransformation, "coordinate transformation");
    reportMissing(speakerZoneLink, "speaker-zone link");
    reportMissing(revPatternLink, "3D-reverb pattern link");
    reportMissing(revFadeInTimeLink, "3D-reverb fade-in-time link");
    reportMissing(recallSafeAllLink, "recall-safe summary link");
    reportMissing(staticObjectLink, "static-object link");
    reportMissing(nicLink, "network-interface link");

    // Filled completely before setLinks is called, so no half-built table is handed over.
    LinkPrmMap map;
    for (Row const& row : kTable) {
        // operator[] creates the entry on first use of the number.
        T_LINK_PRM& e = map[CATEGORY_OF_LinkPrm(row.number)];
        e.name = row.name;
        e.targetOnly = row.targetOnly ? 1 : 0;
        e.partialUpdate = row.partialUpdate;
        // Only rows 54, 56 and 58 have a related entry: 55, 57 and 59. PDBLinkSolo::linkPrm
        // refuses a switch whose list does not hold exactly one.
        if (row.related >= 0) {
            e.relatedCategories.push_back(CATEGORY_OF_LinkPrm(row.related));
        }
        // There is no default case, so a compiler that checks enum switches can point out an
        // enumerator without a case.
        switch (row.link) {
        case Link::None:
            break;
        case Link::StaticObject:
            e.linkHandler = bindLink(staticObjectLink, &PDBLinkStaticObject::linkPrm);
            break;
        // All solo rows share one function, which tells the lock entries, the switches and Show
        // apart by the entry number it is passed.
        case Link::Solo:
            e.linkHandler = bindLink(soloLink, &PDBLinkSolo::linkPrm);
            break;
        case Link::Pair:
            e.linkHandler = bindLink(pairLink, &PDBLinkPair::linkPrm);
            break;
        case Link::RecallSafeAll:
            e.linkHandler = bindLink(recallSafeAllLink, &PDBLinkRecallSafeAll::linkPrm);
            break;
        // Rows 61 to 63 use linkPrmSpace, while row 64 uses linkPrmZone on the same object.
        case Link::Space:
            e.linkHandler = bindLink(coordinateTransformation, &PDBLinkCoordinateTransformation::linkPrmSpace);
            break;
        case Link::Zone:
            e.linkHandler = bindLink(coordinateTransformation, &PDBLinkCoordinateTransformation::linkPrmZone);
            break;
        case Link::SpeakerZone:
            e.linkHandler = bindLink(speakerZoneLink, &PDBLinkSpeakerZone::linkPrm);
            break;
        case Link::RevPattern:
            e.linkHandler = bindLink(revPatternLink, &PDBLink3DRevPattern::linkPrm);
            break;
        case Link::FadeIn:
            e.linkHandler = bindLink(revFadeInTimeLink, &PDBLink3DRevFadeInTime::linkPrm);
            break;
        case Link::NIC:
            e.linkHandler = bindLink(nicLink, &PDBLinkNIC::linkPrm);
            break;
        }
        // Independent of the switch above: row 10 gets both a link and an update handler, row 11
        // only a link handler.
        switch (row.update) {
        case Update::None:
            break;
        case Update::Pair:
            e.updateHandler = bindUpdate(pairLink, &PDBLinkPair::update);
            break;
        // Used by the three switch rows, whose related entry tells update which partner to
        // recompute.
        case Update::Solo:
            e.updateHandler = bindUpdate(soloLink, &PDBLinkSolo::update);
            break;
        // Of the four rows bound to the coordinate transformation, only row 61 gets an update
        // handler.
        case Update::Space:
            e.updateHandler = bindUpdate(coordinateTransformation, &PDBLinkCoordinateTransformation::update);
            break;
        case Update::SpeakerZone:
            e.updateHandler = bindUpdate(speakerZoneLink, &PDBLinkSpeakerZone::update);
            break;
        case Update::RevPattern:
            e.updateHandler = bindUpdate(revPatternLink, &PDBLink3DRevPattern::update);
            break;
        case Update::NIC:
            e.updateHandler = bindUpdate(nicLink, &PDBLinkNIC::update);
            break;
        }
    }
    (void)setLinks(map);
}

// The bound handlers still hold these pointers, so none of them may be called once destruction has
// begun. Deleting a null pointer does nothing, which covers objects that could not be made.
PDBLinkXw::~PDBLinkXw() {
    delete coordinateTransformation;
    delete soloLink;
    delete pairLink;
    // Deleted after the coordinate transformation and the pair link, which were both given this
    // pointer.
    delete converterList;
    delete speakerZoneLink;
    delete revPatternLink;
    delete revFadeInTimeLink;
    delete recallSafeAllLink;
    delete staticObjectLink;
    delete nicLink;
}

}  // namespace OAK
