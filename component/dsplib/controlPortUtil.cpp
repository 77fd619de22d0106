/*
 * Holds constant label and room-pair tables and the bounds-checked lookups that read them, plus
 * two small integer helpers. A pair index means the same pair in the label table and in the number
 * table of one room count, so roomPairLabel and roomPair can be called with the same arguments.
 * Both take their upper bound from roomPairCount, which is 0 for unsupported room counts. The
 * tables are never modified, so the lookups keep no state between calls.
 */
#include "controlPortUtil.h"

#include <cerrno>
#include <cstdlib>

namespace KESTREL {
namespace Velum_1 {

const char* const dcaChStr[8] = {"A", "B", "C", "D", "E", "F", "G", "H"};
const char* const autoMixGroupStr[8] = {"a", "b", "c", "d", "e", "f", "g", "h"};
// Band labels of 1-, 2-, 3- and 4-way speakers, one group after another.
const char* const spWayStr[10] = {"", "LF", "HF", "LF", "MF", "HF", "LF", "LMF", "HMF", "HF"};
// Labels number the rooms from 1 and run by first room, then second. The number tables below
// follow the same order but count from 0, so an entry moved in one must move in the other.
const char* const roomCombineRoom2_Str[1] = {"1+2"};
const char* const roomCombineRoom3_Str[3] = {"1+2", "1+3", "2+3"};
const char* const roomCombineRoom4_Str[6] = {"1+2", "1+3", "1+4", "2+3", "2+4", "3+4"};
const char* const roomCombineRoom5_Str[10] = {"1+2", "1+3", "1+4", "1+5", "2+3",
                                              "2+4", "2+5", "3+4", "3+5", "4+5"};
const char* const roomCombineRoom6_Str[15] = {"1+2", "1+3", "1+4", "1+5", "1+6", "2+3", "2+4", "2+5",
                                              "2+6", "3+4", "3+5", "3+6", "4+5", "4+6", "5+6"};
const char* const roomCombineRoom7_Str[21] = {"1+2", "1+3", "1+4", "1+5", "1+6", "1+7", "2+3",
                                              "2+4", "2+5", "2+6", "2+7", "3+4", "3+5", "3+6",
                                              "3+7", "4+5", "4+6", "4+7", "5+6", "5+7", "6+7"};
const char* const roomCombineRoom8_Str[28] = {"1+2", "1+3", "1+4", "1+5", "1+6", "1+7", "1+8",
                                              "2+3", "2+4", "2+5", "2+6", "2+7", "2+8", "3+4",
                                              "3+5", "3+6", "3+7", "3+8", "4+5", "4+6", "4+7",
                                              "4+8", "5+6", "5+7", "5+8", "6+7", "6+8", "7+8"};
// Same contents and order as the 8-room labels.
const char* const roomCombineStr[28] = {"1+2", "1+3", "1+4", "1+5", "1+6", "1+7", "1+8", "2+3", "2+4", "2+5",
                                        "2+6", "2+7", "2+8", "3+4", "3+5", "3+6", "3+7", "3+8", "4+5", "4+6",
                                        "4+7", "4+8", "5+6", "5+7", "5+8", "6+7", "6+8", "7+8"};

const uint8 roomCombineRoom3_PBdIxTbl[3][2] = {{0, 1}, {0, 2}, {1, 2}};
const uint8 roomCombineRoom4_PBdIxTbl[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
const uint8 roomCombineRoom5_PBdIxTbl[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                                {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
const uint8 roomCombineRoom6_PBdIxTbl[15][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3}, {1, 4},
                                                {1, 5}, {2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}};
const uint8 roomCombineRoom7_PBdIxTbl[21][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {1, 2},
                                                {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 3}, {2, 4}, {2, 5},
                                                {2, 6}, {3, 4}, {3, 5}, {3, 6}, {4, 5}, {4, 6}, {5, 6}};
const uint8 roomCombineRoom8_PBdIxTbl[28][2] = {
    {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 3},
    {2, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {4, 5}, {4, 6}, {4, 7}, {5, 6}, {5, 7}, {6, 7}};

namespace {

// n rooms form n·(n − 1)/2 pairs, for example 5·4/2 = 10 for five rooms. These counts must equal
// the table lengths, since they are the only bound on the index.
constexpr uint32 kPairCounts[7] = {1, 3, 6, 10, 15, 21, 28}; // 2..8 rooms
// Each group in spWayStr starts after the shorter ones: entry 0 for one way, 1-2 for two ways, 3-5
// for three and 6-9 for four.
constexpr uint32 kWayOffsets[3] = {1, 3, 6};                 // 2..4 ways

// Returns a pointer to rows of two numbers, which hides the different table lengths; the caller
// has to bound the row index itself.
const uint8 (*pairTable(uint32 rooms))[2] {
    switch (rooms) {
    case 3:
        return roomCombineRoom3_PBdIxTbl;
    case 4:
        return roomCombineRoom4_PBdIxTbl;
    case 5:
        return roomCombineRoom5_PBdIxTbl;
    case 6:
        return roomCombineRoom6_PBdIxTbl;
    case 7:
        return roomCombineRoom7_PBdIxTbl;
    case 8:
        return roomCombineRoom8_PBdIxTbl;
    default:
        return nullptr;
    }
}

} // namespace

uint32 roomPairCount(uint32 rooms) {
    // Testing the range first keeps rooms − 2 from wrapping for 0 or 1 room.
    return rooms >= 2 && rooms <= 8 ? kPairCounts[rooms - 2] : 0;
}

bool roomPair(uint32 rooms, uint32 index, uint32& first, uint32& second) {
    const uint8(*table)[2] = pairTable(rooms);
    // The null test is not covered by the count: two rooms count one pair but have no number
    // table, so they fail here although roomPairLabel answers "1+2". On failure first and second
    // stay untouched.
    if (table == nullptr || index >= roomPairCount(rooms))
        return false;
    first = table[index][0];
    second = table[index][1];
    return true;
}

const char* roomPairLabel(uint32 rooms, uint32 index) {
    static const char* const* const kLabels[7] = {roomCombineRoom2_Str, roomCombineRoom3_Str, roomCombineRoom4_Str,
                                                  roomCombineRoom5_Str, roomCombineRoom6_Str, roomCombineRoom7_Str,
                                                  roomCombineRoom8_Str};
    // A count of 0 rejects every index, so this one test also keeps rooms − 2 inside kLabels. With
    // 4 rooms, index 3 gives "2+3", where roomPair gives 1 and 2.
    if (index >= roomPairCount(rooms))
        return nullptr;
    return kLabels[rooms - 2][index];
}

uint32 spWayOffset(uint32 ways) {
    return ways >= 2 && ways <= 4 ? kWayOffsets[ways - 2] : 0;
}

uint32 stringToInt(int32& out, const char* text) {
    if (text == nullptr) {
        out = 0;
        return HLIB_E_FAIL;
    }
    char* end = nullptr;
    errno = 0;
    long const value = std::strtol(text, &end, 10);
    // strtol skips leading white space and accepts a sign, then leaves end at the first character
    // it can't use. " -12" is accepted; "12dB" and "12 " are refused.
    if (*end != '\0') {
        out = 0;
        return HLIB_E_FAIL;
    }
    out = static_cast<int32>(value);
    return HLIB_OK;
}

uint32 calcPortIndex(uint32& index, const cptParInfo* table, uint32, uint32 a, uint32 b) {
    // A null table leaves index as it was, unlike stringToInt, which clears its output on failure.
    if (table == nullptr)
        return HLIB_E_FAIL;
    index = a * b;
    return HLIB_OK;
}

} // namespace Velum_1
} // namespace KESTREL
