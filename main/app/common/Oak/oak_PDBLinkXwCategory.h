// Entry numbers of the object component's link table; handlers find other entries by them, so the
// numbers are fixed.
#ifndef OAK_PDBLINKXWCATEGORY_H
#define OAK_PDBLINKXWCATEGORY_H

#include "oak_PDBLink.h"

namespace OAK {

namespace XwCategory {
// Entries 0 and 1 name the same parameters as PhysicalPosition (21) and LogicalPosition (22), but
// are bound to the static-object link instead of the pair link.
constexpr CATEGORY_OF_LinkPrm StaticPhysicalPosition = CATEGORY_OF_LinkPrm(0);
constexpr CATEGORY_OF_LinkPrm StaticLogicalPosition = CATEGORY_OF_LinkPrm(1);
// Parameters locked in show mode.
constexpr CATEGORY_OF_LinkPrm ShowLockFirst = CATEGORY_OF_LinkPrm(2);
// Inclusive, as inRange expects: 9 is locked and 10 is not. Entries 3 to 5 in this range are the
// solo switches, which occur again as 54, 56 and 58.
constexpr CATEGORY_OF_LinkPrm ShowLockLast = CATEGORY_OF_LinkPrm(9);
// The only pair entry that also has an update handler.
constexpr CATEGORY_OF_LinkPrm Pair = CATEGORY_OF_LinkPrm(10);
constexpr CATEGORY_OF_LinkPrm PairSolo = CATEGORY_OF_LinkPrm(11);
constexpr CATEGORY_OF_LinkPrm PairFaderLevel = CATEGORY_OF_LinkPrm(12);
constexpr CATEGORY_OF_LinkPrm PairFaderOn = CATEGORY_OF_LinkPrm(13);
constexpr CATEGORY_OF_LinkPrm PairVisible = CATEGORY_OF_LinkPrm(14);
constexpr CATEGORY_OF_LinkPrm PairAuxSendOn = CATEGORY_OF_LinkPrm(15);
constexpr CATEGORY_OF_LinkPrm PairAuxSendLevel = CATEGORY_OF_LinkPrm(16);
constexpr CATEGORY_OF_LinkPrm PairRevSendOn = CATEGORY_OF_LinkPrm(17);
constexpr CATEGORY_OF_LinkPrm PairRevSendLevel = CATEGORY_OF_LinkPrm(18);
constexpr CATEGORY_OF_LinkPrm PairXYmode = CATEGORY_OF_LinkPrm(19);
constexpr CATEGORY_OF_LinkPrm PairZone = CATEGORY_OF_LinkPrm(20);
constexpr CATEGORY_OF_LinkPrm PhysicalPosition = CATEGORY_OF_LinkPrm(21);
constexpr CATEGORY_OF_LinkPrm LogicalPosition = CATEGORY_OF_LinkPrm(22);
// Lies among the pair entries but is target-only and has no handler, so a range test from 10 to 40
// would take it in as well.
constexpr CATEGORY_OF_LinkPrm LogicalPositionInternal = CATEGORY_OF_LinkPrm(23);
constexpr CATEGORY_OF_LinkPrm PairSizeH = CATEGORY_OF_LinkPrm(24);
constexpr CATEGORY_OF_LinkPrm PairSizeV = CATEGORY_OF_LinkPrm(25);
constexpr CATEGORY_OF_LinkPrm PairSubSendLevel = CATEGORY_OF_LinkPrm(26);
constexpr CATEGORY_OF_LinkPrm PairSubSendOn = CATEGORY_OF_LinkPrm(27);
// Entries 28 to 39 name recall-safe switches for the pair link. Most occur again from 43 on for
// the summary link, but without a fixed offset: Fader/Level is 28 and 44, Size is 35 and 50, Type
// is 39 and 43. One number cannot be computed from the other.
constexpr CATEGORY_OF_LinkPrm PairRecallSafeFirst = CATEGORY_OF_LinkPrm(28);
constexpr CATEGORY_OF_LinkPrm PairRecallSafeOn = CATEGORY_OF_LinkPrm(34);
constexpr CATEGORY_OF_LinkPrm PairRecallSafeLast = CATEGORY_OF_LinkPrm(39);
constexpr CATEGORY_OF_LinkPrm LabelType = CATEGORY_OF_LinkPrm(40);
constexpr CATEGORY_OF_LinkPrm RecallSafeAll = CATEGORY_OF_LinkPrm(41);
constexpr CATEGORY_OF_LinkPrm RecallSafeName = CATEGORY_OF_LinkPrm(42);
// The range 43 to 53 leaves out RecallSafeAll (41) and RecallSafeName (42), which use the same
// link handler.
constexpr CATEGORY_OF_LinkPrm RecallSafeSwitchFirst = CATEGORY_OF_LinkPrm(43);
constexpr CATEGORY_OF_LinkPrm RecallSafeSwitchLast = CATEGORY_OF_LinkPrm(53);
// Each switch is followed by its partner, 54 by 55 for example. The table's related column repeats
// these numbers and has to change with them.
constexpr CATEGORY_OF_LinkPrm ObjectSolo = CATEGORY_OF_LinkPrm(54);
constexpr CATEGORY_OF_LinkPrm ObjectSoloInternal = CATEGORY_OF_LinkPrm(55);
constexpr CATEGORY_OF_LinkPrm SpeakerSolo = CATEGORY_OF_LinkPrm(56);
constexpr CATEGORY_OF_LinkPrm SpeakerSoloInternal = CATEGORY_OF_LinkPrm(57);
constexpr CATEGORY_OF_LinkPrm SubwooferSolo = CATEGORY_OF_LinkPrm(58);
constexpr CATEGORY_OF_LinkPrm SubwooferSoloInternal = CATEGORY_OF_LinkPrm(59);
// PDBLinkSolo::linkPrm reads this entry before it decides on any write.
constexpr CATEGORY_OF_LinkPrm Show = CATEGORY_OF_LinkPrm(60);
constexpr CATEGORY_OF_LinkPrm SpacePosition = CATEGORY_OF_LinkPrm(61);
constexpr CATEGORY_OF_LinkPrm SpaceCenter = CATEGORY_OF_LinkPrm(62);
constexpr CATEGORY_OF_LinkPrm SpaceHeight = CATEGORY_OF_LinkPrm(63);
constexpr CATEGORY_OF_LinkPrm ObjectZone = CATEGORY_OF_LinkPrm(64);
constexpr CATEGORY_OF_LinkPrm SpeakerZone = CATEGORY_OF_LinkPrm(65);
constexpr CATEGORY_OF_LinkPrm SpeakerZoneLayer1 = CATEGORY_OF_LinkPrm(66);
constexpr CATEGORY_OF_LinkPrm SpeakerZoneLayer2 = CATEGORY_OF_LinkPrm(67);
constexpr CATEGORY_OF_LinkPrm RevPattern = CATEGORY_OF_LinkPrm(68);
constexpr CATEGORY_OF_LinkPrm RevFirIRNo = CATEGORY_OF_LinkPrm(69);
constexpr CATEGORY_OF_LinkPrm RevSrevIRNo = CATEGORY_OF_LinkPrm(70);
// Names the same parameter as RevPattern (68), here bound to the fade-in-time link.
constexpr CATEGORY_OF_LinkPrm FadeInPattern = CATEGORY_OF_LinkPrm(71);
constexpr CATEGORY_OF_LinkPrm FadeInTimeAuto = CATEGORY_OF_LinkPrm(72);
constexpr CATEGORY_OF_LinkPrm RoomSize = CATEGORY_OF_LinkPrm(73);
constexpr CATEGORY_OF_LinkPrm FadeInTime = CATEGORY_OF_LinkPrm(74);
constexpr CATEGORY_OF_LinkPrm NicName = CATEGORY_OF_LinkPrm(75);
constexpr CATEGORY_OF_LinkPrm NicAddress = CATEGORY_OF_LinkPrm(76);
// One more than the highest entry number; a static_assert compares it with the number of table
// rows.
constexpr uint32 Count = 77;
}  // namespace XwCategory

// Only the top bit is set, so the results 0 and 1 that the solo link also returns cannot be
// mistaken for it.
constexpr uint32 kLinkFail = 0x80000000u;

// The entry of a category; null when the map has none.
inline T_LINK_PRM const* findLink(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category) {
    // find leaves the map unchanged when the category is absent. The returned pointer refers into
    // the map and is valid only while that entry exists.
    auto const it = links.find(category);
    return it == links.end() ? nullptr : &it->second;
}

// first <= c <= last.
inline bool inRange(CATEGORY_OF_LinkPrm c, CATEGORY_OF_LinkPrm first, CATEGORY_OF_LinkPrm last) {
    // Both ends count, and a first above last matches nothing.
    return c >= first && c <= last;
}

}  // namespace OAK

#endif  // OAK_PDBLINKXWCATEGORY_H
