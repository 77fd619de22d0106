// Control-port descriptions of a component's logic ports, and the label and room-pair tables that
// name them.
#ifndef CONTROLPORTUTIL_H
#define CONTROLPORTUTIL_H

#include "hlib_defs.h"

namespace KESTREL {
namespace Velum_1 {

// The parameter index that stands for the component itself (its numX and numY).
inline constexpr uint32 kComponentParam = 225;

// Group word: bits 28-31 the group type, bits 0-7 the records of the group counted from this one.
inline constexpr uint32 kGroupTypeMask = 0xF0000000u;
inline constexpr uint32 kGroupSingle = 0x00000000u;
inline constexpr uint32 kGroupMatrix = 0x10000000u;
inline constexpr uint32 kGroupSpeaker = 0x20000000u;

// Capability bits.
inline constexpr uint32 kCapIn = 1;
inline constexpr uint32 kCapOut = 2;

// One control-port description.
struct cptParInfo {
    uint32 paramIndex;
    uint32 group;
    uint32 capability;
    uint32 dataType; // 2 unsigned, 3 signed, 7 text
    uint32 xMode;
    uint32 xFactor; // a divisor in mode 2: never 0 in a valid table
    uint32 yMode;
    uint32 yFactor;
    const char* kindName;
    const char* minText;
    const char* maxText; // a number or "COMP_X"
    uint32 resolution;
    const char* nameFormat;
    uint32 nameMode; // 0..9
    const char* const* labels;
};

// Labels of the name modes.
extern const char* const dcaChStr[8];
extern const char* const autoMixGroupStr[8];
extern const char* const spWayStr[10];
extern const char* const roomCombineRoom2_Str[1];
extern const char* const roomCombineRoom3_Str[3];
extern const char* const roomCombineRoom4_Str[6];
extern const char* const roomCombineRoom5_Str[10];
extern const char* const roomCombineRoom6_Str[15];
extern const char* const roomCombineRoom7_Str[21];
extern const char* const roomCombineRoom8_Str[28];
extern const char* const roomCombineStr[28];

// Pairs (first, second) of 0-based rooms, first < second, ascending.
extern const uint8 roomCombineRoom3_PBdIxTbl[3][2];
extern const uint8 roomCombineRoom4_PBdIxTbl[6][2];
extern const uint8 roomCombineRoom5_PBdIxTbl[10][2];
extern const uint8 roomCombineRoom6_PBdIxTbl[15][2];
extern const uint8 roomCombineRoom7_PBdIxTbl[21][2];
extern const uint8 roomCombineRoom8_PBdIxTbl[28][2];

// Pair count for 2..8 rooms, 0 otherwise.
uint32 roomPairCount(uint32 rooms);
// Pair `index` of `rooms` rooms (3..8); false outside the table.
bool roomPair(uint32 rooms, uint32 index, uint32& first, uint32& second);
// Label `index` of the pairs of `rooms` rooms; null outside 2..8 or beyond the pairs.
const char* roomPairLabel(uint32 rooms, uint32 index);
// Offset of the band labels of a `ways`-way speaker in spWayStr; 0 for one way or an unknown count.
uint32 spWayOffset(uint32 ways);

// A whole base-10 integer: 0x80000000 and out 0 when characters follow the number.
uint32 stringToInt(int32& out, const char* text);

// index = a·b; 0x80000000 for a null table.
uint32 calcPortIndex(uint32& index, const cptParInfo* table, uint32 n, uint32 a, uint32 b);

} // namespace Velum_1
} // namespace KESTREL

#endif // CONTROLPORTUTIL_H
